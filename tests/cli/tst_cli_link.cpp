#include "../support/flasherscript.h"
#include "clirunner.h"

#include "devsimclient.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// ports, identify and flash from the command line, with tools/devsim as the
// device and a shell script as the flasher.
class TestCliLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void portsListsExtraPorts();
    void identifyPrintsTheIdentity();
    void identifyWithoutAnswer();
    void identifyMissingPort();
    void usageErrors_data();
    void usageErrors();
    void flashReconnectsAndIdentifies();
    void flashFailures_data();
    void flashFailures();

private:
    CliRun run(QStringList arguments, const QProcessEnvironment &extra = {}, int timeoutMs = 60000)
    {
        return runIxoConfig(arguments << u"--settings"_s << m_dir.filePath(u"settings.ini"_s), extra, timeoutMs);
    }
    QString script(const QByteArray &body);

    QTemporaryDir m_dir;
    int m_scripts = 0;
};

QString TestCliLink::script(const QByteArray &body)
{
    return writeFlasherScript(m_dir, ++m_scripts, body);
}

void TestCliLink::portsListsExtraPorts()
{
    QProcessEnvironment extra;
    extra.insert(u"IXO_EXTRA_PORTS"_s, u"rfcomm7;/dev/ixo-virtual"_s);
    const CliRun result = run({u"ports"_s}, extra);
    QCOMPARE(result.exitCode, 0);
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.mid(lines.size() - 2), (QList<QByteArray>{"rfcomm7", "/dev/ixo-virtual"}));
}

void TestCliLink::identifyPrintsTheIdentity()
{
    DevSimClient device;
    QVERIFY(device.start({u"--ct"_s, u"ESP32"_s, u"--key-text"_s, u"ID123-AA:BB:CC"_s}));
    const CliRun result = run({u"identify"_s, u"--port"_s, device.portPath()});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, "{\"ct\":\"ESP32\",\"deviceId\":\"ID123\",\"mac\":\"AA:BB:CC\",\"key\":\""
                             + QByteArray("ID123-AA:BB:CC").toHex() + "\"}\n");
}

void TestCliLink::identifyWithoutAnswer()
{
    DevSimClient device;
    QVERIFY(device.start({u"--mode"_s, u"garbage"_s}));
    const CliRun result = run({u"identify"_s, u"--port"_s, device.portPath(), u"--timeout"_s, u"1.5"_s});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QCOMPARE(result.err, "Device Not Connected!\n");
}

void TestCliLink::identifyMissingPort()
{
    const CliRun result = run({u"identify"_s, u"--port"_s, u"/dev/ixo-missing"_s});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.err.startsWith("Failed to open port"));
    QVERIFY(result.err.endsWith("Device Not Connected!\n"));
}

void TestCliLink::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("identify without port") << QStringList{u"identify"_s};
    QTest::newRow("identify bad timeout") << QStringList{u"identify"_s, u"--port"_s, u"x"_s, u"--timeout"_s, u"soon"_s};
    QTest::newRow("flash without port") << QStringList{u"flash"_s};
    QTest::newRow("ports with argument") << QStringList{u"ports"_s, u"extra"_s};
}

void TestCliLink::usageErrors()
{
    QFETCH(QStringList, arguments);
    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.err.startsWith("usage: "));
}

void TestCliLink::flashReconnectsAndIdentifies()
{
    DevSimClient device;
    QVERIFY(device.start({u"--key-text"_s, u"ID77-77:77"_s}));
    QProcessEnvironment extra;
    extra.insert(u"IXO_FLASHER"_s, script("echo \"flashing $1 $2\"\n"
                                           "printf 'Writing at 0x00010000... (50 %%)\\r'\n"
                                           "echo 'oops' >&2\n"
                                           "echo 'Hard resetting via RTS pin...'"));
    const CliRun result = run({u"flash"_s, u"--port"_s, device.portPath()}, extra);
    QCOMPARE(result.exitCode, 0);
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], "flashing -port " + device.portPath().toUtf8());
    QCOMPARE(lines[1], "Writing at 0x00010000... (50 %)");
    QCOMPARE(lines[2], "Hard resetting via RTS pin...");
    QVERIFY(lines[3].startsWith("{\"ct\":\"ESP8266\",\"deviceId\":\"ID77\",\"mac\":\"77:77\""));
    QVERIFY(result.err.contains("Error: oops\n"));
    QVERIFY(result.err.contains("Process exited with code 0\n"));
}

void TestCliLink::flashFailures_data()
{
    QTest::addColumn<QByteArray>("body"); // empty: no such program
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("flasher fails") << QByteArray("echo 'A fatal error occurred'; exit 3") << 1
                                   << QByteArray("Process exited with code 3\n");
    QTest::newRow("no reset line") << QByteArray("echo done") << 2 << QByteArray("not reconnected");
    QTest::newRow("missing flasher") << QByteArray() << 2 << QByteArray("Error: ");
}

void TestCliLink::flashFailures()
{
    QFETCH(QByteArray, body);
    QProcessEnvironment extra;
    extra.insert(u"IXO_FLASHER"_s, body.isEmpty() ? m_dir.filePath(u"no-such-flasher"_s) : script(body));
    const CliRun result = run({u"flash"_s, u"--port"_s, u"/dev/ixo-missing"_s}, extra);
    QTEST(result.exitCode, "exitCode");
    QFETCH(QByteArray, message);
    QVERIFY2(result.err.contains(message), result.err.constData());
}

QTEST_GUILESS_MAIN(TestCliLink)
#include "tst_cli_link.moc"
