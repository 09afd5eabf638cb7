#include "clirunner.h"

#include "../support/regserverprocess.h"
#include "devsimclient.h"
#include "files/cipher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray key = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJjbGkifQ.Y2xpLXNpZ25hdHVyZQ"_s;
const QString accessCode = u"zxcvbnmasdfghj"_s;
const QByteArray relayList = R"([{"data":"0201050d00c800","name":"Lamp","Icon":"71"}])";

} // namespace

// describe and upload from the command line: the same core as the window,
// with tools/devsim as the device and tools/regserver as the server.
class TestCliUpload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void describePrintsWidgetPayloadsAndIds();
    void describeReadsIxo();
    void describeStopsOnBadEntry();

    void uploadDone();
    void uploadFromIxo();
    void uploadDoneWithJoinedLateAnswer();
    void uploadRefusedByValidation();
    void uploadOutcomes_data();
    void uploadOutcomes();
    void uploadNamesMissingSetting();
    void lostPortEndsTheUploadAtOnce();

private:
    QString write(const QString &name, const QByteArray &content);
    QString settingsFile(const QString &server);
    CliRun run(QStringList arguments, const QString &settings, int timeoutMs = 60000)
    {
        return runIxoConfig(arguments << u"--settings"_s << settings, {}, timeoutMs);
    }

    TestCertificates m_certificates;
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestCliUpload::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
}

QString TestCliUpload::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

QString TestCliUpload::settingsFile(const QString &server)
{
    const QString path = m_dir.filePath(u"settings%1.ini"_s.arg(++m_files));
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(u"server"_s, server);
    settings.setValue(u"token"_s, token);
    settings.setValue(u"accessCode"_s, accessCode);
    settings.setValue(u"caFile"_s, m_certificates.caFile());
    settings.setValue(u"fileKey"_s, QString::fromLatin1(key.toHex()));
    settings.setValue(u"fileIv"_s, QString::fromLatin1(iv.toHex()));
    return path;
}

void TestCliUpload::describePrintsWidgetPayloadsAndIds()
{
    const QString list = write(u"d.json"_s, R"([{"data":"0201050d00c800","name":"Switch","Icon":"71"},
                                                {"data":"0e01050d00c800","name":"Three"}])");
    const CliRun result = run({u"describe"_s, list}, settingsFile(u"unused"_s));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out,
             QByteArray(R"({"widget":{"type":"1socket","Icon":"75","settings":[)"
                        R"({"type":"b","value":true,"id":"0","name":"Notifictions"},)"
                        R"({"type":"b","value":true,"id":"1","name":"Alarms"}],)"
                        R"("switchs":[{"name":"Switch","type":"bool","acctype":"switch","id":"0","value":"0","icon":"71"}],)"
                        R"("sensors":[],"suppurt":["0"]},"payloads":["0201050d00c800"],)"
                        R"("deviceList":[{"data":"0201050d00c800","name":"Switch","Icon":"71","idc":"0"},)"
                        R"({"data":"0e01050d00c800","name":"Three"}]})"
                        "\n"));
}

void TestCliUpload::describeReadsIxo()
{
    const QString file = write(u"d.ixo"_s, encryptString(QString::fromUtf8(relayList), key, iv)->toLatin1());
    const CliRun result = run({u"describe"_s, file}, settingsFile(u"unused"_s));
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.startsWith(R"({"widget":{"type":"1socket")"));
}

void TestCliUpload::describeStopsOnBadEntry()
{
    const QString list = write(u"bad.json"_s, R"([{"data":"0702050d00c800","Icon":"1"}])");
    const CliRun result = run({u"describe"_s, list}, settingsFile(u"unused"_s));
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.out.isEmpty());
    QVERIFY(result.err.contains("Unknown Error When Create Widget!"));
}

void TestCliUpload::uploadDone()
{
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates.serverCert(), m_certificates.serverKey(),
                          {u"--token"_s, token, u"--access-code"_s, accessCode}),
             qPrintable(server.error()));
    DevSimClient device;
    QVERIFY(device.start());
    const CliRun result = run({u"upload"_s, u"--port"_s, device.portPath(), write(u"u.json"_s, relayList)},
                              settingsFile(server.server()));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("Uploading Done!\n"));
    QVERIFY(!result.err.contains(token.toUtf8()));
    QTRY_COMPARE(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1);
    QTRY_COMPARE(server.requests().size(), 1);
    QCOMPARE(QString::fromStdString(server.requests().first()["headers"]["authorization"].get<std::string>()),
             u"<token accepted>"_s);
}

void TestCliUpload::uploadFromIxo()
{
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates.serverCert(), m_certificates.serverKey()), qPrintable(server.error()));
    DevSimClient device;
    QVERIFY(device.start());
    const QString file = write(u"u.ixo"_s, encryptString(QString::fromUtf8(relayList), key, iv)->toLatin1());
    const CliRun result = run({u"upload"_s, u"--port"_s, device.portPath(), file}, settingsFile(server.server()));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("Uploading Done!\n"));
}

// The device confirms the list in the same write as its late answer to a
// key request, so one read holds both messages. The confirmation must count:
// missed, the upload would wait for its whole time-out, well above what the
// upload needs here, and fail.
void TestCliUpload::uploadDoneWithJoinedLateAnswer()
{
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates.serverCert(), m_certificates.serverKey()), qPrintable(server.error()));
    DevSimClient device;
    QVERIFY(device.start({u"--joined-late-answer"_s}));
    QElapsedTimer elapsed;
    elapsed.start();
    const CliRun result = run({u"upload"_s, u"--port"_s, device.portPath(), u"--timeout"_s, u"25"_s,
                               write(u"j.json"_s, relayList)},
                              settingsFile(server.server()));
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(result.out, QByteArray("Uploading Done!\n"));
    QVERIFY2(elapsed.elapsed() < 15000, qPrintable(u"%1 ms"_s.arg(elapsed.elapsed())));
    QTRY_COMPARE(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1);
    QTRY_COMPARE(server.requests().size(), 1);
    // Nothing more arrives late: one list for the device, one registration.
    QTest::qWait(300);
    QCOMPARE(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1);
    QCOMPARE(server.requests().size(), 1);
}

void TestCliUpload::uploadRefusedByValidation()
{
    DevSimClient device;
    QVERIFY(device.start());
    const CliRun result = run({u"upload"_s, u"--port"_s, device.portPath(), write(u"empty.json"_s, "[]")},
                              settingsFile(u"127.0.0.1:1"_s));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QByteArray("No Data For Upload\n"));
    QTest::qWait(200);
    QCOMPARE(device.frames().size(), 0); // no port was opened
}

void TestCliUpload::uploadOutcomes_data()
{
    QTest::addColumn<QStringList>("deviceArguments");
    QTest::addColumn<QStringList>("serverArguments"); // empty: nothing listens
    QTest::addColumn<QString>("caFile"); // "test": the CA made for the run, "": none, else a file in the test folder
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on standard error; %server is the server's address, %dir the folder's

    // A failed registration is named and followed by its reason, without
    // --verbose.
    const QString failed = u"Error Register Device On Server!\n"_s;
    QTest::newRow("server refuses with a body")
        << QStringList() << QStringList{u"--mode"_s, u"200"_s, u"--body"_s, u"Already there"_s} << u"test"_s << u"30"_s
        << 1 << failed + u"the registration server answered HTTP 200 instead of 204: Already there\n"_s;
    QTest::newRow("server error") << QStringList() << QStringList{u"--mode"_s, u"500"_s} << u"test"_s << u"30"_s << 1
                                  << failed + u"the registration server answered HTTP 500 instead of 204: server error\n"_s;
    QTest::newRow("unreachable server") << QStringList() << QStringList() << u"test"_s << u"30"_s << 1
                                        << failed + u"127.0.0.1:1: Connection refused\n"_s;
    QTest::newRow("server certificate not trusted")
        << QStringList() << QStringList{u"--mode"_s, u"204"_s} << QString() << u"30"_s << 1
        << failed + u"TLS verification of %server failed: "_s;
    QTest::newRow("CA file unreadable")
        << QStringList() << QStringList{u"--mode"_s, u"204"_s} << u"no-such-ca.pem"_s << u"30"_s << 1
        << failed + u"CA file %dir/no-such-ca.pem cannot be read: "_s;
    QTest::newRow("no answer from the device") << QStringList{u"--mode"_s, u"silent"_s}
                                               << QStringList{u"--mode"_s, u"204"_s} << u"test"_s << u"3"_s << 2
                                               << u"Device Not Connected!"_s;
    QTest::newRow("no configdone after 204") << QStringList{u"--configdone-delay"_s, u"-1"_s}
                                             << QStringList{u"--mode"_s, u"204"_s} << u"test"_s << u"3.5"_s << 1
                                             << u"(\"configdone\") within 3.5 s"_s;
}

void TestCliUpload::uploadOutcomes()
{
    QFETCH(QStringList, deviceArguments);
    QFETCH(QStringList, serverArguments);
    QFETCH(QString, caFile);
    QFETCH(QString, timeout);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    RegServerProcess server;
    QString address = u"127.0.0.1:1"_s;
    if (!serverArguments.isEmpty()) {
        QVERIFY2(server.start(m_certificates.serverCert(), m_certificates.serverKey(), serverArguments),
                 qPrintable(server.error()));
        address = server.server();
    }
    const QString settings = settingsFile(address);
    if (caFile.isEmpty())
        QSettings(settings, QSettings::IniFormat).remove(u"caFile"_s);
    else if (caFile != u"test"_s)
        QSettings(settings, QSettings::IniFormat).setValue(u"caFile"_s, m_dir.filePath(caFile));
    DevSimClient device;
    QVERIFY(device.start(deviceArguments));
    const CliRun result = run({u"upload"_s, u"--port"_s, device.portPath(), u"--timeout"_s, timeout,
                               write(u"o.json"_s, relayList)},
                              settings);
    QVERIFY2(result.exitCode == exitCode, result.err.constData());
    QVERIFY(result.out.isEmpty());
    message.replace(u"%server"_s, address).replace(u"%dir"_s, m_dir.path());
    QVERIFY2(QString::fromUtf8(result.err).contains(message), result.err.constData());
    QVERIFY(!result.err.contains("Uploading Done!"));
}

// The registration settings are checked before the list is written: the
// device holds nothing the server does not know, and the setting is named.
void TestCliUpload::uploadNamesMissingSetting()
{
    DevSimClient device;
    QVERIFY(device.start());
    const QString settings = settingsFile(u"127.0.0.1:1"_s);
    QSettings(settings, QSettings::IniFormat).remove(u"token"_s);
    const CliRun result = run({u"upload"_s, u"--port"_s, device.portPath(), write(u"m.json"_s, relayList)}, settings);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QByteArray("Error Register Device On Server!\nregistration setting missing: token\n"));
    QTest::qWait(200);
    QCOMPARE(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 0);
}

// While one upload holds the port, another program asking for it is told
// which program has it; the upload itself ends as soon as the port is lost,
// not when its time-out runs out.
void TestCliUpload::lostPortEndsTheUploadAtOnce()
{
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates.serverCert(), m_certificates.serverKey(), {u"--mode"_s, u"hold"_s}),
             qPrintable(server.error()));
    DevSimClient device;
    QVERIFY(device.start({u"--configdone-delay"_s, u"-1"_s}));
    QProcess upload;
    upload.setProcessEnvironment(cliEnvironment());
    upload.start(ixoConfigProgram(), {u"upload"_s, u"--port"_s, device.portPath(), u"--timeout"_s, u"60"_s,
                                      write(u"lost.json"_s, relayList), u"--settings"_s,
                                      settingsFile(server.server())});
    QVERIFY(upload.waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1, 20000);

    const CliRun second = run({u"identify"_s, u"--port"_s, device.portPath(), u"--timeout"_s, u"2"_s},
                              settingsFile(server.server()));
    QCOMPARE(second.exitCode, 2);
    const QString expected = u"in use by another program: ixo-config (PID %1)"_s.arg(upload.processId());
    QVERIFY2(QString::fromUtf8(second.err).contains(expected), second.err.constData());
    QVERIFY2(!second.err.contains("Permission error"), second.err.constData());

    QElapsedTimer elapsed;
    elapsed.start();
    device.stop();
    QVERIFY2(upload.waitForFinished(15000), "the upload waited on after its port was lost");
    QVERIFY2(elapsed.elapsed() < 15000, qPrintable(u"%1 ms"_s.arg(elapsed.elapsed())));
    QCOMPARE(upload.exitCode(), 2);
    const QByteArray err = upload.readAllStandardError();
    QVERIFY2(err.startsWith("Port lost: "), err.constData());
    QVERIFY(upload.readAllStandardOutput().isEmpty());
    server.command("release");
}

QTEST_GUILESS_MAIN(TestCliUpload)
#include "tst_cli_upload.moc"
