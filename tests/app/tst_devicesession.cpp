#include "app/appservices.h"
#include "app/devicesession.h"
#include "app/outcometext.h"

#include "../support/flasherscript.h"
#include "../support/regserverprocess.h"
#include "devsimclient.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ConnectOutcome::Kind)
Q_DECLARE_METATYPE(FlashOutcome::Kind)

namespace {

const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJzZXNzaW9uIn0.c2lnbmF0dXJl"_s;
const QString accessCode = u"sessionaccessc"_s;

// Short waits: the sessions' own order of steps, in milliseconds.
SessionTimings shortTimings()
{
    SessionTimings timings;
    timings.keyRequestSpacingMs = 100;
    timings.handshakeWaitMs = 1500;
    timings.resetWaitMs = 100;
    return timings;
}

DeviceList relayOnPin(const char *data)
{
    return DeviceList{ordered_json{{"data", data}, {"name", "Lamp"}, {"Icon", "71"}}};
}

// What one session reported, in order.
struct Reports
{
    explicit Reports(DeviceSession &session)
    {
        QObject::connect(&session, &DeviceSession::connectFinished, &session, [this](const ConnectOutcome &outcome) {
            connects << outcome.kind;
            connectReasons << outcome.reason;
        });
        QObject::connect(&session, &DeviceSession::identityAnswered, &session, [this] { ++identities; });
        QObject::connect(&session, &DeviceSession::uploadFinished, &session, [this](const UploadOutcome &outcome) {
            uploads << outcome.kind;
            uploadReasons << outcome.reason;
        });
        QObject::connect(&session, &DeviceSession::deviceConfirmed, &session, [this] { ++confirmations; });
        QObject::connect(&session, &DeviceSession::flashFinished, &session,
                         [this](const FlashOutcome &outcome) { flashes << outcome; });
        QObject::connect(&session, &DeviceSession::stepChanged, &session,
                         [this](SessionStep step) { steps << step; });
    }

    QList<ConnectOutcome::Kind> connects;
    QStringList connectReasons;
    int identities = 0;
    QList<UploadOutcome::Kind> uploads;
    QStringList uploadReasons;
    int confirmations = 0;
    QList<FlashOutcome> flashes;
    QList<SessionStep> steps;
};

} // namespace

// Device sessions on their own, as a production line drives them: no
// screen, typed outcomes, and several sessions side by side in one process.
class TestDeviceSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void connectOutcomes_data();
    void connectOutcomes();
    void twoSessionsUploadAtOnce();
    void flashThenReconnect();
    void flashOutcomes_data();
    void flashOutcomes();
    void heldPortIsRefused_data();
    void heldPortIsRefused();
    void flashRefusesOtherSessions();
    void refusedUploadEndsOnce();
    void earlierAcceptanceDoesNotCount();

private:
    Settings serverSettings(const RegServerProcess &server) const;
    TestCertificates m_certificates;
    QTemporaryDir m_dir;
    int m_scripts = 0;
};

void TestDeviceSession::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
}

void TestDeviceSession::connectOutcomes_data()
{
    QTest::addColumn<QStringList>("deviceArguments");
    QTest::addColumn<bool>("missingPort");
    QTest::addColumn<ConnectOutcome::Kind>("outcome");
    QTest::addColumn<QList<SessionStep>>("steps");
    QTest::newRow("device answers") << QStringList() << false << ConnectOutcome::Kind::Connected
                                    << QList<SessionStep>{SessionStep::Handshake, SessionStep::Ready};
    QTest::newRow("device silent") << QStringList{u"--mode"_s, u"silent"_s} << false << ConnectOutcome::Kind::NoAnswer
                                   << QList<SessionStep>{SessionStep::Handshake};
    QTest::newRow("no such port") << QStringList() << true << ConnectOutcome::Kind::PortFailed
                                  << QList<SessionStep>{};
}

void TestDeviceSession::connectOutcomes()
{
    QFETCH(QStringList, deviceArguments);
    QFETCH(bool, missingPort);
    DevSimClient device;
    QVERIFY(device.start(deviceArguments));
    AppServices services(Settings(), Console::Echo::None);
    DeviceSession session(services.forSession(), shortTimings());
    Reports reports(session);
    QSignalSpy ended(&session, &DeviceSession::connectFinished);

    session.connect(missingPort ? u"/dev/ixo-no-such-port"_s : device.portPath());
    QVERIFY(!ended.isEmpty() || ended.wait(10000));
    QCOMPARE(reports.connects.size(), 1);
    QTEST(reports.connects.first(), "outcome");
    if (missingPort)
        QVERIFY(!ended.first().first().value<ConnectOutcome>().reason.isEmpty());
    QTEST(reports.steps, "steps");
    QCOMPARE(session.identity().keyReceived, reports.connects.first() == ConnectOutcome::Kind::Connected);

    // Closing forgets the device.
    session.close();
    QCOMPARE(session.step(), SessionStep::Idle);
    QVERIFY(!session.identity().keyReceived);
    QVERIFY(session.identity().deviceKey.isEmpty());
}

void TestDeviceSession::twoSessionsUploadAtOnce()
{
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates, {u"--token"_s, token, u"--access-code"_s, accessCode}),
             qPrintable(server.error()));
    DevSimClient first;
    DevSimClient second;
    QVERIFY(first.start({u"--key-text"_s, u"DEV1-11:11:11"_s, u"--configdone-delay"_s, u"50"_s}));
    QVERIFY(second.start({u"--key-text"_s, u"DEV2-22:22:22"_s, u"--configdone-delay"_s, u"50"_s, u"--seed"_s,
                          u"2"_s}));

    // One process, one set of services, a session per port.
    Settings settings;
    settings.server = server.server();
    settings.token = token;
    settings.accessCode = accessCode;
    settings.caFile = m_certificates.caFile();
    AppServices services(settings, Console::Echo::None);
    DeviceSession sessionOne(services.forSession(), shortTimings());
    DeviceSession sessionTwo(services.forSession(), shortTimings());
    Reports one(sessionOne);
    Reports two(sessionTwo);

    // The handshakes run together.
    sessionOne.connect(first.portPath());
    sessionTwo.connect(second.portPath());
    QTRY_COMPARE_WITH_TIMEOUT(one.connects, QList<ConnectOutcome::Kind>{ConnectOutcome::Kind::Connected}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(two.connects, QList<ConnectOutcome::Kind>{ConnectOutcome::Kind::Connected}, 20000);
    QCOMPARE(sessionOne.identity().deviceId, u"DEV1"_s);
    QCOMPARE(sessionTwo.identity().deviceId, u"DEV2"_s);
    // The device answers every key request; the uploads start once all the
    // answers are in, so each device's frames below are only the upload's.
    const int requests = shortTimings().keyRequests;
    QTRY_COMPARE_WITH_TIMEOUT(one.identities, requests, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(two.identities, requests, 20000);

    // So do the uploads: each device gets its own list, each key is
    // registered once.
    DeviceList listOne = relayOnPin("0201050d00c800");
    DeviceList listTwo = relayOnPin("02010e0d00c800");
    sessionOne.upload(listOne);
    sessionTwo.upload(listTwo);
    QCOMPARE(sessionOne.step(), SessionStep::Uploading);
    QCOMPARE(sessionTwo.step(), SessionStep::Uploading);
    QTRY_COMPARE_WITH_TIMEOUT(one.uploads, QList<UploadOutcome::Kind>{UploadOutcome::Kind::Done}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(two.uploads, QList<UploadOutcome::Kind>{UploadOutcome::Kind::Done}, 20000);
    QCOMPARE(sessionOne.step(), SessionStep::Ready);
    QCOMPARE(sessionTwo.step(), SessionStep::Ready);

    QCOMPARE(first.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1);
    QCOMPARE(second.count(uR"({"type":"debug","data":["02010e0d00c800"]})"_s), 1);
    QCOMPARE(first.count(uR"({"type":"debug","data":["02010e0d00c800"]})"_s), 0);
    QCOMPARE(server.requests().size(), 2);
    QStringList keys;
    for (const ordered_json &request : server.requests())
        keys << QString::fromStdString(request["fields"]["key"].get<std::string>());
    keys.sort();
    QStringList expected{sessionOne.identity().deviceKey, sessionTwo.identity().deviceKey};
    expected.sort();
    QCOMPARE(keys, expected);
    QCOMPARE(expected.at(0), QString::fromLatin1(QByteArray("DEV1-11:11:11").toHex()));
}

void TestDeviceSession::flashThenReconnect()
{
    // Connect, flash, and the reconnect after the reset: each step bounded
    // and reported, as a production line runs them.
    DevSimClient device;
    QVERIFY(device.start({u"--key-text"_s, u"ID9-99:88"_s}));
    Settings settings;
    settings.flasher = writeFlasherScript(m_dir, ++m_scripts,
                                          "echo 'Writing at 0x00010000... (100 %)'\n"
                                          "echo 'Hard resetting via RTS pin...'");
    AppServices services(settings, Console::Echo::None);
    DeviceSession session(services.forSession(), shortTimings());
    Reports reports(session);
    session.connect(device.portPath());
    QTRY_COMPARE_WITH_TIMEOUT(reports.connects.size(), 1, 10000);
    reports.steps.clear();

    session.flash(device.portPath());
    QVERIFY(!session.portIsOpen()); // the flasher has the port
    QTRY_COMPARE_WITH_TIMEOUT(reports.connects.size(), 2, 20000);
    QCOMPARE(reports.connects.last(), ConnectOutcome::Kind::Connected);
    // The flasher's exit and the end of the reset wait come in either order.
    QTRY_COMPARE(reports.flashes.size(), 2);
    QList<FlashOutcome::Kind> kinds;
    for (const FlashOutcome &flash : std::as_const(reports.flashes)) {
        kinds << flash.kind;
        QCOMPARE(flash.exitCode, 0);
    }
    QVERIFY(kinds.contains(FlashOutcome::Kind::Exited));
    QVERIFY(kinds.contains(FlashOutcome::Kind::Reset));
    QCOMPARE(reports.steps, (QList<SessionStep>{SessionStep::Flashing, SessionStep::Resetting,
                                                SessionStep::Handshake, SessionStep::Ready}));
    QVERIFY(session.portIsOpen());
    QCOMPARE(session.identity().deviceId, u"ID9"_s);
}

void TestDeviceSession::flashOutcomes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("missingProgram");
    QTest::addColumn<FlashOutcome::Kind>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("exit code") << QByteArray("echo 'Writing at 0x00010000... (12 %)'; exit 3") << false
                               << FlashOutcome::Kind::Exited << 3;
    QTest::newRow("no reset line") << QByteArray("echo 'Hard resetting via RTS pin.. '") << false
                                   << FlashOutcome::Kind::Exited << 0;
    QTest::newRow("missing flasher") << QByteArray() << true << FlashOutcome::Kind::CouldNotStart << 0;
}

void TestDeviceSession::flashOutcomes()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, missingProgram);
    Settings settings;
    settings.flasher = missingProgram ? m_dir.filePath(u"no-such-flasher"_s) : writeFlasherScript(m_dir, ++m_scripts, body);
    AppServices services(settings, Console::Echo::None);
    DeviceSession session(services.forSession(), shortTimings());
    Reports reports(session);
    session.flash(u"/dev/ixo-no-such-port"_s);
    QCOMPARE(session.step(), SessionStep::Flashing);
    QTRY_COMPARE_WITH_TIMEOUT(reports.flashes.size(), 1, 20000);
    QTEST(reports.flashes.first().kind, "kind");
    QTEST(reports.flashes.first().exitCode, "exitCode");
    if (missingProgram)
        QVERIFY(!reports.flashes.first().reason.isEmpty());
    QCOMPARE(session.flashProgress(), -1);
    QCOMPARE(session.step(), SessionStep::Idle);
    // Nothing reconnects after an ordinary end.
    QTest::qWait(3 * shortTimings().resetWaitMs);
    QCOMPARE(reports.flashes.size(), 1);
    QVERIFY(reports.connects.isEmpty());
}

Settings TestDeviceSession::serverSettings(const RegServerProcess &server) const
{
    Settings settings;
    settings.server = server.server();
    settings.token = token;
    settings.accessCode = accessCode;
    settings.caFile = m_certificates.caFile();
    return settings;
}

void TestDeviceSession::heldPortIsRefused_data()
{
    QTest::addColumn<bool>("byLink");
    QTest::newRow("same name") << false;
    QTest::newRow("a link to the same device") << true;
}

// One writer per board: a second session asking for a held port is refused
// at once, naming the holder, and the first keeps its device.
void TestDeviceSession::heldPortIsRefused()
{
    QFETCH(bool, byLink);
    DevSimClient device;
    QVERIFY(device.start({u"--key-text"_s, u"HELD-12:34"_s}));
    AppServices services(Settings(), Console::Echo::None);
    DeviceSession screen(services.forSession(), shortTimings());
    screen.setHolder({ConfigurationScreenHolder, u"disconnect it there first"_s});
    DeviceSession other(services.forSession(), shortTimings());
    Reports first(screen);
    Reports second(other);
    screen.connect(device.portPath());
    QTRY_COMPARE_WITH_TIMEOUT(first.connects.size(), 1, 10000);
    QCOMPARE(first.connects.first(), ConnectOutcome::Kind::Connected);

    QString asked = device.portPath();
    if (byLink) {
        asked = m_dir.filePath(u"board-link%1"_s.arg(++m_scripts));
        QVERIFY(QFile::link(device.portPath(), asked));
    }
    other.connect(asked);
    // Refused at once, before any event: nothing was opened or written.
    QCOMPARE(second.connects, QList<ConnectOutcome::Kind>{ConnectOutcome::Kind::PortInUse});
    QCOMPARE(second.connectReasons.first(),
             asked + u" is in use by the configuration screen: disconnect it there first."_s);
    QVERIFY(!other.portIsOpen());
    QCOMPARE(other.step(), SessionStep::Idle);

    // The holder keeps receiving.
    const int answers = first.identities;
    screen.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(first.identities > answers, 10000);
    QVERIFY(screen.portIsOpen());

    // Given back, the port is the next asker's.
    screen.close();
    other.connect(asked);
    QTRY_COMPARE_WITH_TIMEOUT(second.connects.size(), 2, 10000);
    QCOMPARE(second.connects.last(), ConnectOutcome::Kind::Connected);
    QCOMPARE(other.identity().deviceId, u"HELD"_s);
}

// While one session's flasher writes a port, another session can neither
// open it, nor send it a list, nor start a second flasher there.
void TestDeviceSession::flashRefusesOtherSessions()
{
    DevSimClient device;
    QVERIFY(device.start({u"--key-text"_s, u"FL1-AB:CD"_s}));
    const QString release = m_dir.filePath(u"release-flasher%1"_s.arg(++m_scripts));
    Settings settings;
    // Holds the port until the test lets it go (a minute at most).
    settings.flasher = writeFlasherScript(m_dir, ++m_scripts,
                                          "i=0; while [ ! -e '" + release.toUtf8()
                                              + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                                "echo 'Hard resetting via RTS pin...'");
    AppServices services(settings, Console::Echo::None);
    DeviceSession production(services.forSession(), shortTimings());
    production.setHolder({ProductionRunHolder, {}});
    DeviceSession screen(services.forSession(), shortTimings());
    Reports flashing(production);
    Reports other(screen);

    // The screen was connected to the board and let it go.
    screen.connect(device.portPath());
    QTRY_COMPARE_WITH_TIMEOUT(other.connects.size(), 1, 10000);
    screen.close();

    production.flash(device.portPath());
    QTRY_COMPARE_WITH_TIMEOUT(services.flasher.running(), 1, 10000);
    QVERIFY(services.ports.flasherWriting(device.portPath()));
    const QString busy = flashInProgressText(device.portPath());

    screen.connect(device.portPath());
    QCOMPARE(other.connects.last(), ConnectOutcome::Kind::PortInUse);
    QCOMPARE(other.connectReasons.last(), busy);
    DeviceList list = relayOnPin("0201050d00c800");
    screen.upload(list);
    QCOMPARE(other.uploads, QList<UploadOutcome::Kind>{UploadOutcome::Kind::PortInUse});
    QCOMPARE(other.uploadReasons.last(), busy);
    screen.flash(device.portPath());
    QCOMPARE(other.flashes.size(), 1);
    QCOMPARE(other.flashes.first().kind, FlashOutcome::Kind::Refused);
    QCOMPARE(other.flashes.first().reason, busy);
    QCOMPARE(services.flasher.running(), 1);

    // After the reset the flashing session has its device again; the port
    // stays its own.
    QFile(release).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(flashing.connects.contains(ConnectOutcome::Kind::Connected), 20000);
    QCOMPARE(production.identity().deviceId, u"FL1"_s);
    screen.connect(device.portPath());
    QCOMPARE(other.connects.last(), ConnectOutcome::Kind::PortInUse);
    QCOMPARE(other.connectReasons.last(), device.portPath() + u" is in use by the production run."_s);
    QCOMPARE(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 0);
}

// A server that refuses ends the upload once: no time-out follows for a
// device that never confirms.
void TestDeviceSession::refusedUploadEndsOnce()
{
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates, {u"--mode"_s, u"200"_s, u"--body"_s, u"Already there"_s}),
             qPrintable(server.error()));
    DevSimClient device;
    QVERIFY(device.start({u"--configdone-delay"_s, u"-1"_s}));
    AppServices services(serverSettings(server), Console::Echo::None);
    SessionTimings timings = shortTimings();
    timings.keyRequests = 1;
    // Longer than the server takes to refuse, even on a loaded machine.
    timings.configDoneWaitMs = 4000;
    DeviceSession session(services.forSession(), timings);
    Reports reports(session);
    session.connect(device.portPath());
    QTRY_COMPARE_WITH_TIMEOUT(reports.connects.size(), 1, 10000);
    DeviceList list = relayOnPin("0201050d00c800");
    session.upload(list);
    QTRY_COMPARE_WITH_TIMEOUT(reports.uploads.size(), 1, 20000);
    QCOMPARE(reports.uploads.first(), UploadOutcome::Kind::RegistrationRefused);
    QCOMPARE(session.uploadPhase(), UploadPhase::Failed);
    QCOMPARE(session.step(), SessionStep::Ready);
    QTest::qWait(timings.configDoneWaitMs + 500);
    QCOMPARE(reports.uploads.size(), 1);
}

// An acceptance left from an upload that timed out never completes the next
// upload: that one waits for its own registration.
void TestDeviceSession::earlierAcceptanceDoesNotCount()
{
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates), qPrintable(server.error()));
    DevSimClient device;
    QVERIFY(device.start({u"--configdone-delay"_s, u"-1"_s}));
    AppServices services(serverSettings(server), Console::Echo::None);
    SessionTimings timings = shortTimings();
    timings.keyRequests = 1;
    // The second upload's device wait must outlast the steps below on a
    // loaded machine; the first upload waits it out once.
    timings.configDoneWaitMs = 4000;
    DeviceSession session(services.forSession(), timings);
    Reports reports(session);
    session.connect(device.portPath());
    QTRY_COMPARE_WITH_TIMEOUT(reports.connects.size(), 1, 10000);

    // The server accepts, the device stays silent: a time-out, with the
    // acceptance noted.
    DeviceList list = relayOnPin("0201050d00c800");
    session.upload(list);
    QTRY_COMPARE_WITH_TIMEOUT(reports.uploads.size(), 1, 20000);
    QCOMPARE(reports.uploads.first(), UploadOutcome::Kind::TimedOut);

    // The second upload's server holds its answer; the device confirms.
    server.command("mode hold");
    session.upload(list);
    QCOMPARE(session.uploadPhase(), UploadPhase::WaitingForBoth);
    QTRY_COMPARE_WITH_TIMEOUT(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 10000);
    device.command("configdone");
    QTRY_COMPARE_WITH_TIMEOUT(reports.confirmations, 1, 10000);
    QCOMPARE(session.uploadPhase(), UploadPhase::WaitingForServer);
    QCOMPARE(reports.uploads.size(), 1); // not done on the first upload's acceptance
    server.command("release");
    QTRY_COMPARE_WITH_TIMEOUT(reports.uploads.size(), 2, 10000);
    QCOMPARE(reports.uploads.last(), UploadOutcome::Kind::Done);
    QCOMPARE(session.uploadPhase(), UploadPhase::Done);
}

QTEST_GUILESS_MAIN(TestDeviceSession)
#include "tst_devicesession.moc"
