// bench_link [LIST]: latencies of the device link and the upload, with an
// instant device (bench/ptydevice.h, on a pseudo-terminal) and an instant
// registration server (tools/regserver over HTTPS with a test CA), side by
// side with the time the same bytes need on a real 74880-baud line.
//   - handshake: from the device's last answer byte to the identity being set;
//   - upload of 1 and of LIST's entries: from the upload command to the last
//     byte of the "debug" message at the device, and to "Uploading Done!".

#include "benchlist.h"
#include "benchtable.h"
#include "ptydevice.h"

#include "app/appservices.h"
#include "app/outcometext.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

constexpr double BitsPerByte = 10.0; // start, 8 data, stop
constexpr double Baud = 74880.0;

// Time the bytes take on a real line, for setting beside figures measured without one. 90 bytes
// are 900 bits, and 900 / 74880 s is 12.0 ms.
double wireMs(int bytes)
{
    return bytes * BitsPerByte / Baud * 1000.0;
}

// Runs the event loop until `done` or `timeoutMs`.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Asked once more after the loop, so a condition met in the last pass before the deadline
    // still counts as success.
    return done();
}

// Runs in `dir`, so the bare file names in the arguments land there. A program that cannot start,
// takes over a minute or exits with a code other than 0 answers false.
bool openssl(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// A test CA and a server certificate for 127.0.0.1 signed by it.
bool makeCertificates(const QString &dir)
{
    // The address has to be in subjectAltName, where a TLS client looks for an IP. It goes through
    // a file because `openssl x509 -req` takes its extensions from -extfile.
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before the last openssl call reads it.
    ext.close();
    const auto s = [](const char *text) { return QString::fromLatin1(text); };
    // The order matters: the third call signs server.csr from the second with ca.key and ca.pem
    // from the first. The && chain stops at the first failure.
    return openssl(dir, {s("req"), s("-x509"), s("-newkey"), s("rsa:2048"), s("-nodes"), s("-keyout"), s("ca.key"),
                         s("-out"), s("ca.pem"), s("-days"), s("1"), s("-subj"), s("/CN=IXO Bench CA")})
           && openssl(dir, {s("req"), s("-newkey"), s("rsa:2048"), s("-nodes"), s("-keyout"), s("server.key"),
                            s("-out"), s("server.csr"), s("-subj"), s("/CN=127.0.0.1")})
           && openssl(dir, {s("x509"), s("-req"), s("-in"), s("server.csr"), s("-CA"), s("ca.pem"), s("-CAkey"),
                            s("ca.key"), s("-CAcreateserial"), s("-out"), s("server.pem"), s("-days"), s("1"),
                            s("-extfile"), s("server.ext")});
}

// tools/regserver answering 204 at once; answers its port or 0.
quint16 startServer(QProcess &server, const QString &dir)
{
    // Only stderr is passed through; stdout stays readable here, since the port is announced on
    // it.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(qEnvironmentVariable("IXO_TOOLS_DIR") + QStringLiteral("/regserver"),
                 {QStringLiteral("--cert"), dir + QStringLiteral("/server.pem"), QStringLiteral("--key"),
                  dir + QStringLiteral("/server.key"), QStringLiteral("--token"), QStringLiteral("bench-token"),
                  QStringLiteral("--access-code"), QStringLiteral("benchaccesscod")});
    // The announcement may arrive in pieces, so they are collected until a line is complete or 20
    // seconds have passed.
    QByteArray line;
    QDeadlineTimer deadline(20000);
    while (!line.contains('\n') && !deadline.hasExpired() && server.waitForReadyRead(500))
        line += server.readAllStandardOutput();
    const qsizetype at = line.indexOf("\"port\":");
    // Skips the 7 characters of "port": and reads up to the next comma: from "port":4711, it takes
    // 4711. Text that is no number gives 0, the same answer as a missing port.
    return at < 0 ? 0 : quint16(line.mid(at + 7).split(',').value(0).toUInt());
}

struct UploadTimes
{
    // Milliseconds since the upload command. A completed run adds one value to both, so they have
    // the same length.
    std::vector<double> toDeviceMs, toDoneMs;
    int bytes = 0;
};

// Uploads the list up to `runs` times, one after another, and stops at the first run that fails;
// the runs before it stay in the result. An outcome other than Done only leaves its text in
// `messages`, and the wait then runs to its time limit.
UploadTimes uploads(DeviceSession &session, QStringList &messages, PtyDevice &device, const DeviceList &list, int runs)
{
    UploadTimes times;
    for (int i = 0; i < runs; ++i) {
        int done = 0;
        QMetaObject::Connection counting = QObject::connect(
            &session, &DeviceSession::uploadFinished, &session, [&](const UploadOutcome &outcome) {
                if (outcome.kind == UploadOutcome::Kind::Done)
                    ++done;
                else
                    messages << uploadMessage(outcome);
            });
        const qint64 debugBefore = device.debugReceivedNs();
        // Taken before the copy below, so copying the list is part of both figures.
        const qint64 start = PtyDevice::nowNs();
        DeviceList copy = list; // the build writes "idc" into the entries
        session.upload(copy);
        const bool finished = spinUntil([&] { return done > 0; }, 20000);
        // The slot holds references to this round's `done`, so it must be gone before the round
        // ends, also when the upload failed.
        QObject::disconnect(counting);
        if (!finished)
            break;
        const qint64 doneAt = PtyDevice::nowNs();
        // An unchanged stamp means no new "debug" message reached the device, and the subtraction
        // below would use the previous run's time.
        if (device.debugReceivedNs() == debugBefore)
            break;
        times.toDeviceMs.push_back(double(device.debugReceivedNs() - start) / 1e6);
        times.toDoneMs.push_back(double(doneAt - start) / 1e6);
        times.bytes = device.debugBytes();
    }
    return times;
}

} // namespace

// Only a failed set-up returns 1. A missed goal or an incomplete measurement shows up as a row,
// and the program still returns 0.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(IXO_BENCH_LIST);
    BenchTable table("Link and upload latency (instant device on a pseudo-terminal, instant HTTPS server)");
    const Result<DeviceList> list = readBenchList(path);
    // Declared before the server, the device and the session, so it is destroyed after them and
    // its files outlast their users.
    QTemporaryDir dir;
    QProcess server;
    PtyDevice device;
    // The certificates come last because making them is slow; they are skipped when the list or
    // the pseudo-terminal has already failed.
    if (!list || !device.ok() || !makeCertificates(dir.path())) {
        table.note(QStringLiteral("Set-up failed: ") + (list ? QStringLiteral("pseudo-terminal or openssl") : list.error().reason));
        return 1;
    }
    const quint16 port = startServer(server, dir.path());
    if (port == 0) {
        table.note(QStringLiteral("tools/regserver did not start (IXO_TOOLS_DIR)"));
        return 1;
    }

    // Starts empty and does not inherit the process's environment. Token and access code must
    // equal those startServer() passes to the server.
    QProcessEnvironment env;
    env.insert(QStringLiteral("IXO_SERVER"), QStringLiteral("127.0.0.1:%1").arg(port));
    env.insert(QStringLiteral("IXO_CA_FILE"), dir.filePath(QStringLiteral("ca.pem")));
    env.insert(QStringLiteral("IXO_TOKEN"), QStringLiteral("bench-token"));
    env.insert(QStringLiteral("IXO_ACCESS_CODE"), QStringLiteral("benchaccesscod"));
    AppServices services(loadSettings(dir.filePath(QStringLiteral("settings.ini")), env), Console::Echo::None);
    DeviceSession session(services.forSession());
    session.connect(device.path());

    // Handshake: each Refresh clears the identity and asks again.
    std::vector<double> handshakeMs;
    // 0 means no answer yet. The slot keeps the first answer's time, so a later one cannot move
    // it.
    qint64 identitySet = 0;
    QObject::connect(&session, &DeviceSession::identityAnswered, &session, [&] {
        if (!identitySet)
            identitySet = PtyDevice::nowNs();
    });
    spinUntil([&] { return session.identity().keyReceived; }, 5000);
    // Without this pause a late answer to one of those requests could be taken for the answer to
    // the first refresh below.
    QEventLoop settle;
    QTimer::singleShot(2500, &settle, &QEventLoop::quit); // the connect's other two key requests
    settle.exec();
    for (int i = 0; i < 20; ++i) {
        identitySet = 0;
        const qint64 answerBefore = device.answerWrittenNs();
        session.refresh();
        // Both conditions are needed: the identity's time alone could be paired with the write
        // time of the previous answer.
        if (!spinUntil([&] { return identitySet != 0 && device.answerWrittenNs() != answerBefore; }, 5000))
            break;
        handshakeMs.push_back(double(identitySet - device.answerWrittenNs()) / 1e6);
    }
    // The key text is sent as hex, two characters a byte: 38 + 25 * 2 + 2 = 90 bytes.
    const int answerBytes = 38 + int(QByteArray("BENCH01-24:6F:28:BE:4C:01").size()) * 2 + 2;
    if (handshakeMs.empty()) {
        // With nothing measured, -1 takes the place of the time and the final 0 marks the row as
        // failed.
        table.row(QStringLiteral("handshake"), -1, QStringLiteral("ms"), QStringLiteral("NO IDENTITY"), {}, 0);
    } else {
        const double ms = median(handshakeMs);
        table.row(QStringLiteral("handshake: last answer byte to identity set"), ms, QStringLiteral("ms"),
                  QStringLiteral("the answer's %1 bytes need %2 ms on the wire").arg(answerBytes).arg(wireMs(answerBytes), 0, 'f', 1),
                  QStringLiteral("< 1 ms"), ms < 1.0);
    }

    // Needs a list with at least one entry.
    DeviceList one(list->begin(), list->begin() + 1);
    QStringList messages;
    for (const DeviceList &subject : {one, *list}) {
        const UploadTimes times = uploads(session, messages, device, subject, 10);
        const QString name = QStringLiteral("upload of %1 %2").arg(subject.size()).arg(subject.size() == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
        // Empty only if the very first run failed; after a later failure the medians cover fewer
        // than ten runs.
        if (times.toDeviceMs.empty()) {
            table.row(name, -1, QStringLiteral("ms"), QStringLiteral("UPLOAD DID NOT COMPLETE: ") + messages.join(u'|'), {}, 0);
            continue;
        }
        const double wire = wireMs(times.bytes);
        const double toDevice = median(times.toDeviceMs);
        // 1872 bytes, for example, need 250 ms on the wire, so the row passes up to 252 ms.
        table.row(name + QStringLiteral(": command to the last byte at the device"), toDevice, QStringLiteral("ms"),
                  QStringLiteral("%1 bytes need %2 ms on the wire").arg(times.bytes).arg(wire, 0, 'f', 2),
                  QStringLiteral("<= wire + 2 ms"), toDevice <= wire + 2.0);
        // The first run is shown separately because a median of ten would hide a slow start.
        table.row(name + QStringLiteral(": command to \"Uploading Done!\""), median(times.toDoneMs), QStringLiteral("ms"),
                  QStringLiteral("wire time %1 ms; first run %2 ms")
                      .arg(wire, 0, 'f', 2)
                      .arg(times.toDoneMs.front(), 0, 'f', 1));
    }
    table.note(QStringLiteral("Medians of 20 handshakes and 10 uploads each. A pseudo-terminal has no baud rate: the "
                              "figures are the program's own part; a real line adds the wire time."));
    // The session ends while its server is still running; the server is then killed and waited
    // for, so no running process is left to the QProcess destructor.
    session.dispose();
    server.kill();
    server.waitForFinished(3000);
    return 0;
}
