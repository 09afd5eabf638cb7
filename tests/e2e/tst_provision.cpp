#include "../cli/clirunner.h"
#include "../support/postgresserver.h"
#include "../support/regserverprocess.h"
#include "devsimclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <QSocketNotifier>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJsaW5lIn0.bGluZS1zaWduYXR1cmU"_s;
const QString accessCode = u"lineaccesscode"_s;
const QByteArray relayList = R"([{"data":"0201050d00c800","name":"Lamp","Icon":"71"}])";
const QString relayDebug = uR"({"type":"debug","data":["0201050d00c800"]})"_s;
const QString keyRequest = uR"({"type":"getkey"})"_s;

using Devices = QList<std::shared_ptr<DevSimClient>>;

// The device lines of a --json run, by port.
QHash<QString, ordered_json> byPort(const QByteArray &out)
{
    QHash<QString, ordered_json> lines;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const ordered_json json = ordered_json::parse(line.toStdString(), nullptr, false);
        if (json.is_object())
            lines.insert(QString::fromStdString(json.value("port", "")), json);
    }
    return lines;
}

QString text(const ordered_json &json, const char *member)
{
    return QString::fromStdString(json.value(member, ""));
}

// What a terminal shows once `output` has been written to it: the lines
// left on the screen. It knows what the live lines use: carriage return,
// line feed, cursor up (ESC [ n A) and erase to the end (ESC [ J).
QStringList screenAfter(const QByteArray &output)
{
    const QString text = QString::fromUtf8(output);
    QStringList lines{QString()};
    qsizetype row = 0;
    qsizetype column = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\x1b' && i + 1 < text.size() && text[i + 1] == u'[') {
            qsizetype end = i + 2;
            while (end < text.size() && text[end].isDigit())
                ++end;
            const int count = qMax(1, text.mid(i + 2, end - i - 2).toInt());
            if (end < text.size() && text[end] == u'A') {
                row = qMax<qsizetype>(0, row - count);
            } else if (end < text.size() && text[end] == u'J') {
                lines[row].truncate(column);
                lines.resize(row + 1);
            } else {
                lines[row] += u"<unknown escape>"_s;
            }
            i = end;
        } else if (c == u'\r') {
            column = 0;
        } else if (c == u'\n') {
            ++row;
            column = 0;
            if (row == lines.size())
                lines << QString();
        } else {
            QString &line = lines[row];
            if (column < line.size())
                line[column] = c;
            else
                line += QString(column - line.size(), u' ') + c;
            ++column;
        }
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// provision on the command line, end to end: simulated devices on ptys
// (tools/devsim), the registration server over HTTPS with a CA made for the
// test (tools/regserver), records in SQLite and in a PostgreSQL server
// started for the test.
class TestProvision : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fourDevicesThenSkippedSqlite();
    void refusedFailedAndUnplugged();
    void postgresTwoStationsOneDone();
    void postgresKilledStationsClaimLapses();
    void postgresGoneMidRun();
    void setupErrorsTouchNoDevice_data();
    void setupErrorsTouchNoDevice();
    void help();
    void nothingSeenIsNoSuccess();
    void liveLinesOnTerminal();
    void chipOfTheLastRun();
    void labelsOfDoneDevices();
    void stopTwiceEndsRunningDevices();
    void oneRecordAgainAloneWithItsLog();

private:
    QString write(const QString &name, const QByteArray &content);
    QString settingsFile();
    QStringList provision(const QStringList &ports, const QString &db) const;
    bool startDevices(Devices &devices, const QList<QStringList> &arguments, QStringList &ports);
    // Four devices, then the same four again: done, then skipped.
    void doneThenSkipped(const QString &db, const QProcessEnvironment &environment);

    TestCertificates m_certificates;
    std::unique_ptr<RegServerProcess> m_server;
    QTemporaryDir m_dir;
    QString m_template;
    QString m_settings;
    int m_files = 0;
};

void TestProvision::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
    m_template = write(u"lamp.json"_s, relayList);
}

void TestProvision::init()
{
    m_server = std::make_unique<RegServerProcess>();
    QVERIFY2(m_server->start(m_certificates, {u"--token"_s, token, u"--access-code"_s, accessCode}),
             qPrintable(m_server->error()));
    m_settings = settingsFile();
}

void TestProvision::cleanup()
{
    m_server.reset();
}

QString TestProvision::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

QString TestProvision::settingsFile()
{
    const QString path = m_dir.filePath(u"settings%1.ini"_s.arg(++m_files));
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(u"server"_s, m_server->server());
    settings.setValue(u"token"_s, token);
    settings.setValue(u"accessCode"_s, accessCode);
    settings.setValue(u"caFile"_s, m_certificates.caFile());
    settings.setValue(u"fileKey"_s, u"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"_s);
    settings.setValue(u"fileIv"_s, u"000102030405060708090a0b0c0d0e0f"_s);
    return path;
}

QStringList TestProvision::provision(const QStringList &ports, const QString &db) const
{
    return {u"provision"_s, u"--template"_s, m_template, u"--chip"_s,     u"ESP8266"_s, u"--ports"_s,
            ports.join(u','), u"--db"_s,     db,         u"--settings"_s, m_settings,   u"--json"_s};
}

bool TestProvision::startDevices(Devices &devices, const QList<QStringList> &arguments, QStringList &ports)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        devices << std::make_shared<DevSimClient>();
        const QStringList identity{u"--key-text"_s, u"LINE%1-BB:00:00:00:00:0%1"_s.arg(i + 1), u"--seed"_s,
                                   QString::number(i + 1)};
        if (!devices.last()->start(identity + arguments[i]))
            return false;
        ports << devices.last()->portPath();
    }
    return true;
}

void TestProvision::doneThenSkipped(const QString &db, const QProcessEnvironment &environment)
{
    Devices devices;
    QStringList ports;
    QVERIFY(startDevices(devices, {{}, {}, {}, {}}, ports));

    const CliRun first = runIxoConfig(provision(ports, db), environment);
    QVERIFY2(first.exitCode == 0, first.err.constData());
    QHash<QString, ordered_json> lines = byPort(first.out);
    QCOMPARE(lines.size(), 4);
    for (const QString &port : std::as_const(ports)) {
        QCOMPARE(text(lines[port], "outcome"), u"done"_s);
        QCOMPARE(text(lines[port], "chip"), u"ESP8266"_s);
        QCOMPARE(text(lines[port], "template"), u"lamp"_s);
    }
    for (const auto &device : std::as_const(devices))
        QTRY_COMPARE(device->count(relayDebug), 1);
    QCOMPARE(m_server->requests().size(), 4);
    QVERIFY2(first.err.contains("4 done, 0 skipped, 0 refused, 0 failed"), first.err.constData());

    // The records command lists what provision wrote.
    const CliRun listed = runIxoConfig({u"records"_s, u"--csv"_s, u"--db"_s, db}, environment);
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out.count(",done,"), 4);

    const CliRun second = runIxoConfig(provision(ports, db), environment);
    QVERIFY2(second.exitCode == 0, second.err.constData());
    lines = byPort(second.out);
    QCOMPARE(lines.size(), 4);
    for (const QString &port : std::as_const(ports)) {
        QCOMPARE(text(lines[port], "outcome"), u"skipped"_s);
        QCOMPARE(text(lines[port], "reason"), u"already provisioned"_s);
    }
    // Each was asked who it is once more, and got nothing else.
    for (const auto &device : std::as_const(devices))
        QTRY_VERIFY(device->count(keyRequest) >= 2);
    QTest::qWait(200);
    for (const auto &device : std::as_const(devices))
        QCOMPARE(device->count(relayDebug), 1);
    QCOMPARE(m_server->requests().size(), 4);
}

void TestProvision::fourDevicesThenSkippedSqlite()
{
    doneThenSkipped(m_dir.filePath(u"line.sqlite"_s), {});
}

void TestProvision::refusedFailedAndUnplugged()
{
    // One of each: provisioned, of another chip, silent, unplugged while it
    // waits to confirm the list.
    Devices devices;
    QStringList ports;
    QVERIFY(startDevices(devices,
                         {{},
                          {u"--ct"_s, u"ESP32"_s},
                          {u"--mode"_s, u"silent"_s},
                          {u"--configdone-delay"_s, u"-1"_s}},
                         ports));
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.start(ixoConfigProgram(), provision(ports, m_dir.filePath(u"mixed.sqlite"_s)));
    QVERIFY(process.waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(devices[3]->count(relayDebug), 1, 20000);
    devices[3]->stop();
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 1, err.constData());

    const QHash<QString, ordered_json> lines = byPort(process.readAllStandardOutput());
    QCOMPARE(lines.size(), 4);
    QCOMPARE(text(lines[ports[0]], "outcome"), u"done"_s);
    QCOMPARE(text(lines[ports[1]], "outcome"), u"refused"_s);
    QCOMPARE(text(lines[ports[1]], "reason"),
             u"the device reports chip ESP32 but the template \"lamp\" is made for ESP8266"_s);
    QCOMPARE(devices[1]->count(relayDebug), 0);
    QCOMPARE(text(lines[ports[2]], "outcome"), u"failed"_s);
    QCOMPARE(text(lines[ports[2]], "reason"), u"no answer from the device within 3 s"_s);
    QCOMPARE(text(lines[ports[3]], "outcome"), u"failed"_s);
    QVERIFY2(text(lines[ports[3]], "reason").startsWith(u"port lost"_s), lines[ports[3]].dump().c_str());
    QCOMPARE(text(lines[ports[3]], "mac"), u"BB:00:00:00:00:04"_s);
    QVERIFY2(err.contains("1 done, 0 skipped, 1 refused, 2 failed"), err.constData());
}

void TestProvision::postgresTwoStationsOneDone()
{
    PostgresServer postgres;
    QVERIFY2(postgres.start(), qPrintable(postgres.error()));
    QVERIFY2(postgres.createDatabase(u"line"_s, u"station"_s, u"st4tion-pw"_s), qPrintable(postgres.error()));
    const QString url = postgres.url(u"line"_s, u"station"_s);
    QProcessEnvironment environment;
    environment.insert(u"PGPASSFILE"_s, postgres.passFile());
    doneThenSkipped(url, environment);

    // Two stations with the same board at once (one device seen by two
    // jigs): one provisions it, the other finds it taken.
    DevSimClient first;
    DevSimClient second;
    const QStringList same{u"--key-text"_s, u"TWIN-CC:00:00:00:00:01"_s, u"--configdone-delay"_s, u"1500"_s};
    QVERIFY(first.start(same));
    QVERIFY(second.start(same + QStringList{u"--seed"_s, u"2"_s}));
    QProcess stationOne;
    QProcess stationTwo;
    for (auto [process, port] : {std::pair{&stationOne, first.portPath()}, std::pair{&stationTwo, second.portPath()}}) {
        process->setProcessEnvironment(cliEnvironment(environment));
        process->start(ixoConfigProgram(), provision({port}, url));
    }
    QVERIFY(stationOne.waitForFinished(60000));
    QVERIFY(stationTwo.waitForFinished(60000));
    QCOMPARE(stationOne.exitCode(), 0);
    QCOMPARE(stationTwo.exitCode(), 0);
    QStringList outcomes;
    for (QProcess *process : {&stationOne, &stationTwo}) {
        for (const ordered_json &line : byPort(process->readAllStandardOutput()))
            outcomes << text(line, "outcome") + u' ' + text(line, "reason").left(19);
    }
    outcomes.sort();
    QCOMPARE(outcomes, (QStringList{u"done "_s, u"skipped already provisioned"_s}));
    QTRY_COMPARE(first.count(relayDebug) + second.count(relayDebug), 1);
    QTest::qWait(200);
    QCOMPARE(first.count(relayDebug) + second.count(relayDebug), 1);
}

// A station killed (kill -9) while it holds a board leaves its claim; the
// claim's lease is not renewed and lapses, and another station that meets
// the board meanwhile waits for it, then provisions it. The lease is made
// short for the test through IXO_TEST_CLAIM_LEASE_MS.
void TestProvision::postgresKilledStationsClaimLapses()
{
    PostgresServer postgres;
    QVERIFY2(postgres.start(), qPrintable(postgres.error()));
    QVERIFY2(postgres.createDatabase(u"line"_s, u"station"_s, u"st4tion-pw"_s), qPrintable(postgres.error()));
    const QString url = postgres.url(u"line"_s, u"station"_s);
    QProcessEnvironment environment;
    environment.insert(u"PGPASSFILE"_s, postgres.passFile());
    environment.insert(u"IXO_TEST_CLAIM_LEASE_MS"_s, u"3000"_s);
    environment.insert(u"IXO_TEST_CLAIM_RENEW_MS"_s, u"500"_s);
    environment.insert(u"IXO_TEST_CLAIM_RETRY_MS"_s, u"100"_s);
    environment.insert(u"IXO_TEST_CLAIM_WAIT_MS"_s, u"30000"_s);

    // The board never confirms on the first jig: its station holds it.
    const QStringList board{u"--key-text"_s, u"KILLED-DD:00:00:00:00:01"_s};
    DevSimClient firstJig;
    QVERIFY(firstJig.start(board + QStringList{u"--configdone-delay"_s, u"-1"_s}));
    QProcess killed;
    QProcessEnvironment killedEnvironment = cliEnvironment(environment);
    killedEnvironment.insert(u"IXO_STATION"_s, u"line-a"_s);
    killed.setProcessEnvironment(killedEnvironment);
    killed.start(ixoConfigProgram(), provision({firstJig.portPath()}, url));
    QVERIFY(killed.waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(firstJig.count(relayDebug), 1, 20000);
    ::kill(pid_t(killed.processId()), SIGKILL);
    QVERIFY(killed.waitForFinished(10000));
    QElapsedTimer sinceKill;
    sinceKill.start();
    QVERIFY(killed.readAllStandardOutput().isEmpty()); // it ended no device

    // The same board on another station's jig.
    DevSimClient secondJig;
    QVERIFY(secondJig.start(board + QStringList{u"--seed"_s, u"2"_s}));
    QProcessEnvironment otherEnvironment = cliEnvironment(environment);
    otherEnvironment.insert(u"IXO_STATION"_s, u"line-b"_s);
    const CliRun other = runIxoConfig(provision({secondJig.portPath()}, url), otherEnvironment);
    QVERIFY2(other.exitCode == 0, other.err.constData());
    // Not before the lease ran out (renewed at most 0.5 s before the kill).
    QVERIFY2(sinceKill.elapsed() >= 2400, QByteArray::number(sinceKill.elapsed()).constData());
    const QHash<QString, ordered_json> lines = byPort(other.out);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(text(lines[secondJig.portPath()], "outcome"), u"done"_s);
    QCOMPARE(text(lines[secondJig.portPath()], "station"), u"line-b"_s);
    QTRY_COMPARE(secondJig.count(relayDebug), 1);

    const CliRun listed = runIxoConfig({u"records"_s, u"--csv"_s, u"--db"_s, url}, environment);
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out.count("\r\n"), 2); // the header and the one record
    QVERIFY2(listed.out.contains(",line-b,"), listed.out.constData());
    QVERIFY(!listed.out.contains(",line-a,"));
}

// The server stops while a board waits to confirm: its end is printed as
// not recorded, never as done; the next board's claim connects again once
// the server is back, and the run ends with exit 1. No driver warning
// reaches the terminal.
void TestProvision::postgresGoneMidRun()
{
    PostgresServer postgres;
    QVERIFY2(postgres.start(), qPrintable(postgres.error()));
    QVERIFY2(postgres.createDatabase(u"line"_s, u"station"_s, u"st4tion-pw"_s), qPrintable(postgres.error()));
    const QString url = postgres.url(u"line"_s, u"station"_s);
    QProcessEnvironment environment;
    environment.insert(u"PGPASSFILE"_s, postgres.passFile());
    environment.insert(u"IXO_TEST_CLAIM_RETRY_MS"_s, u"100"_s);
    environment.insert(u"IXO_TEST_CLAIM_WAIT_MS"_s, u"30000"_s);

    Devices devices;
    QStringList ports;
    QVERIFY(startDevices(devices, {{u"--configdone-delay"_s, u"1500"_s}, {}}, ports));
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(environment));
    process.start(ixoConfigProgram(), provision(ports, url) + QStringList{u"--parallel"_s, u"1"_s});
    QVERIFY(process.waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(devices[0]->count(relayDebug), 1, 20000);
    QVERIFY2(postgres.stop(), qPrintable(postgres.error()));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains('\n'), 20000);
    // The second board waits for the database meanwhile.
    QTest::qWait(500);
    QCOMPARE(devices[1]->count(relayDebug), 0);
    QVERIFY2(postgres.restart(), qPrintable(postgres.error()));
    QVERIFY(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 1, err.constData());

    QHash<QString, ordered_json> lines = byPort(out);
    QCOMPARE(lines.size(), 2);
    const ordered_json &lost = lines[ports[0]];
    QCOMPARE(lost.value("recorded", true), false);
    QCOMPARE(text(lost, "id"), QString());
    QVERIFY2(!text(lost, "notRecorded").isEmpty(), lost.dump().c_str());
    const ordered_json &next = lines[ports[1]];
    QCOMPARE(text(next, "outcome"), u"done"_s);
    QCOMPARE(next.value("recorded", false), true);
    QVERIFY(!text(next, "id").isEmpty());
    QTRY_COMPARE(devices[1]->count(relayDebug), 1);
    QVERIFY2(err.contains("1 device(s) ended without a record"), err.constData());
    for (const char *raw : {"QPSQL", "QSql", "QSQLITE"})
        QVERIFY2(!err.contains(raw), err.constData());

    // Only the record that was written is in the database.
    const CliRun listed = runIxoConfig({u"records"_s, u"--csv"_s, u"--db"_s, url}, environment);
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out.count("\r\n"), 2);
    QVERIFY(listed.out.contains(text(next, "mac").toUtf8()));
}

void TestProvision::setupErrorsTouchNoDevice_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QByteArray>("error");

    const QString bad = write(u"bad.json"_s, R"([{"data":"0201050d00c800"},{"data":"0201050d00c800"}])");
    const QString corrupt = write(u"corrupt.ixo"_s, "not base64 at all \x01");
    const QString foreignPin = write(u"pin34.json"_s, R"([{"data":"0201052200c800","name":"e1"}])");
    const QString noToken = m_dir.filePath(u"notoken.ini"_s);
    QSettings(noToken, QSettings::IniFormat).setValue(u"server"_s, u"127.0.0.1:1"_s);

    QTest::newRow("no template") << QStringList{u"--chip"_s, u"ESP8266"_s} << QString() << QByteArray("usage:");
    QTest::newRow("no chip") << QStringList{u"--template"_s, u"TEMPLATE"_s} << QString()
                             << QByteArray("give the chip the template is made for with --chip CHIP");
    QTest::newRow("template fails validation")
        << QStringList{u"--template"_s, bad, u"--chip"_s, u"ESP8266"_s} << QString()
        << QByteArray("the list does not pass validation: You Use Same Gpios(pin) Try Change!!");
    QTest::newRow("corrupt template")
        << QStringList{u"--template"_s, corrupt, u"--chip"_s, u"ESP8266"_s} << QString() << QByteArray("corrupt.ixo: ");
    QTest::newRow("pin the chip lacks")
        << QStringList{u"--template"_s, foreignPin, u"--chip"_s, u"ESP8266"_s} << QString()
        << QByteArray("uses pin 34 for Input, which is not an input pin of ESP8266");
    QTest::newRow("missing firmware")
        << QStringList{u"--template"_s, u"TEMPLATE"_s, u"--chip"_s, u"ESP8266"_s, u"--firmware"_s,
                       m_dir.filePath(u"none.bin"_s)}
        << QString() << QByteArray("does not exist");
    QTest::newRow("missing token") << QStringList{u"--template"_s, u"TEMPLATE"_s, u"--chip"_s, u"ESP8266"_s}
                                   << noToken << QByteArray("registration setting missing: token, access code");
    QTest::newRow("database not writable")
        << QStringList{u"--template"_s, u"TEMPLATE"_s, u"--chip"_s, u"ESP8266"_s, u"--db"_s,
                       m_template + u"/records.sqlite"_s}
        << QString() << QByteArray("cannot use the records database");
    QTest::newRow("count and until-stopped")
        << QStringList{u"--template"_s, u"TEMPLATE"_s, u"--chip"_s, u"ESP8266"_s, u"--count"_s, u"2"_s,
                       u"--until-stopped"_s}
        << QString() << QByteArray("not both");
    QTest::newRow("parallel zero") << QStringList{u"--template"_s, u"TEMPLATE"_s, u"--chip"_s, u"ESP8266"_s,
                                                  u"--parallel"_s, u"0"_s}
                                   << QString() << QByteArray("--parallel takes a number");
    // Every board would fail at its flash: the run does not start.
    const QString noFlasher = m_dir.filePath(u"noflasher.ini"_s);
    {
        QSettings ini(noFlasher, QSettings::IniFormat);
        ini.setValue(u"server"_s, u"127.0.0.1:1"_s);
        ini.setValue(u"token"_s, token);
        ini.setValue(u"accessCode"_s, accessCode);
        ini.setValue(u"flasher"_s, m_dir.filePath(u"no-flasher-here"_s));
    }
    const QString firmware = write(u"firmware.bin"_s, "\xe9\x01\x02\x03");
    QTest::newRow("flasher missing with firmware")
        << QStringList{u"--template"_s, u"TEMPLATE"_s, u"--chip"_s, u"ESP8266"_s, u"--firmware"_s, firmware}
        << noFlasher
        << QByteArray("ixo-config: the flasher program " + m_dir.filePath(u"no-flasher-here"_s).toUtf8()
                      + " does not exist: install it, or give its path in the flasher (IXO_FLASHER) setting\n");
    QTest::newRow("a record's board with other ports")
        << QStringList{u"--template"_s, u"TEMPLATE"_s, u"--record"_s, u"some-id"_s}
        << QString() << QByteArray("--record provisions one board on the record's port: leave out --ports");
    QTest::newRow("auto inside a list")
        << QStringList{u"--template"_s, u"TEMPLATE"_s, u"--chip"_s, u"ESP8266"_s, u"--ports"_s, u"PORT,auto"_s}
        << QString() << QByteArray("\"auto\" stands alone");
}

void TestProvision::setupErrorsTouchNoDevice()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, settings);
    QFETCH(QByteArray, error);
    DevSimClient device;
    QVERIFY(device.start());
    arguments.replaceInStrings(u"TEMPLATE"_s, m_template);
    arguments.replaceInStrings(u"PORT"_s, device.portPath());
    if (!arguments.contains(u"--ports"_s))
        arguments << u"--ports"_s << device.portPath();
    const CliRun result = runIxoConfig(QStringList{u"provision"_s} + arguments
                                       + QStringList{u"--settings"_s, settings.isEmpty() ? m_settings : settings});
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(error), result.err.constData());
    QVERIFY(result.out.isEmpty());
    QTest::qWait(200);
    QCOMPARE(device.frames().size(), 0);
}

void TestProvision::help()
{
    const CliRun result = runIxoConfig({u"provision"_s, u"--help"_s});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.startsWith("Usage: ixo-config provision --template FILE --chip CHIP"));
    QVERIFY(result.out.contains("--until-stopped"));
    // The general help lists it with its summary; its usage is above.
    const CliRun all = runIxoConfig({u"--help"_s});
    QVERIFY(all.out.contains("\n  provision  provision every device plugged in"));
}

// A run stopped before any device appeared provisioned nothing: it says so
// and does not end as a success.
void TestProvision::nothingSeenIsNoSuccess()
{
    const QString missing = m_dir.filePath(u"no-such-adapter"_s);
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.start(ixoConfigProgram(), provision({missing}, m_dir.filePath(u"nothing.sqlite"_s)));
    QVERIFY(process.waitForStarted(10000));
    // Set up and waiting for a device: the start line is out.
    QByteArray err;
    QTRY_VERIFY2_WITH_TIMEOUT((err += process.readAllStandardError()).contains("Provisioning"), err.constData(),
                              20000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 1);
    err += process.readAllStandardError();
    const QByteArray expected = "no device was provisioned: none appeared on " + missing.toUtf8();
    QVERIFY2(err.contains(expected), err.constData());
    // The missing port was told once, when the run started.
    QCOMPARE(err.count(QByteArray("waiting: " + missing.toUtf8() + " is not present\n")), 1);
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

// On a terminal, each running port has a live line that is redrawn in
// place and settles into the device's final line: what stays on the
// screen is what a pipe gets.
void TestProvision::liveLinesOnTerminal()
{
    DevSimClient device;
    QVERIFY(device.start({u"--key-text"_s, u"TTY1-BB:00:00:00:00:09"_s, u"--configdone-delay"_s, u"1500"_s}));
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    QVERIFY(::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
    const QString screenPath = QString::fromLocal8Bit(::ptsname(terminal));
    winsize size{};
    size.ws_col = 160;
    size.ws_row = 40;
    ::ioctl(terminal, TIOCSWINSZ, &size);
    ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);
    QByteArray shown;
    const auto drain = [&] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(terminal, buffer, sizeof buffer)) > 0)
            shown.append(buffer, got);
    };
    QSocketNotifier readable(terminal, QSocketNotifier::Read);
    connect(&readable, &QSocketNotifier::activated, this, drain);

    QProcess process;
    QProcessEnvironment environment = cliEnvironment();
    environment.insert(u"TERM"_s, u"xterm"_s);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(screenPath);
    QStringList arguments = provision({device.portPath()}, m_dir.filePath(u"terminal.sqlite"_s));
    arguments.removeAll(u"--json"_s);
    process.start(ixoConfigProgram(), arguments);
    QVERIFY(process.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 60000);
    QTRY_VERIFY(shown.contains(" done ("));
    drain();
    readable.setEnabled(false);
    ::close(terminal);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0, err.constData());

    // The device was seen uploading, with its time, before it settled.
    QVERIFY2(shown.contains(QByteArray(device.portPath().toUtf8() + ": uploading (")), shown.constData());
    QVERIFY(shown.contains("\x1b["));
    const QStringList screen = screenAfter(shown);
    QCOMPARE(screen.size(), 1);
    QVERIFY2(screen[0].startsWith(device.portPath() + u": done (ESP8266, device TTY1, MAC BB:00:00:00:00:09, "_s),
             qPrintable(screen[0]));
    QVERIFY(screen[0].endsWith(u" s)"_s));
    // The summary ends with the run's time; one board gives no rate.
    QVERIFY2(err.contains("1 done, 0 skipped, 0 refused, 0 failed in "), err.constData());
    QVERIFY(!err.contains("per hour"));
}

// Without --chip, a template whose name tells none is for the chip of the
// station's last run, and the run says so; with no last run it is asked for.
void TestProvision::chipOfTheLastRun()
{
    DevSimClient device;
    QVERIFY(device.start({u"--key-text"_s, u"LAST1-BB:00:00:00:00:0A"_s}));
    const QString db = m_dir.filePath(u"lastchip.sqlite"_s);
    QStringList withoutChip = provision({device.portPath()}, db);
    withoutChip.remove(withoutChip.indexOf(u"--chip"_s), 2);

    const CliRun asked = runIxoConfig(withoutChip);
    QCOMPARE(asked.exitCode, 2);
    QVERIFY2(asked.err.contains("give the chip the template is made for with --chip CHIP"), asked.err.constData());

    const CliRun first = runIxoConfig(provision({device.portPath()}, db));
    QVERIFY2(first.exitCode == 0, first.err.constData());
    QVERIFY(!first.err.contains("last run"));
    const CliRun second = runIxoConfig(withoutChip);
    QVERIFY2(second.exitCode == 0, second.err.constData());
    QVERIFY2(second.err.contains("(ESP8266, "), second.err.constData());
    QVERIFY(second.err.contains("The chip ESP8266 is the last run's: give --chip CHIP for another\n"));
    QCOMPARE(text(byPort(second.out)[device.portPath()], "outcome"), u"skipped"_s);
}

// --labels: a label for each device done, none for one skipped; the QR
// code reads back, by a real decoder, as the device's id and MAC.
void TestProvision::labelsOfDoneDevices()
{
    DevSimClient device;
    QVERIFY(device.start({u"--key-text"_s, u"LBL1-BB:00:00:00:00:0B"_s}));
    const QString db = m_dir.filePath(u"labels.sqlite"_s);
    const QString folder = m_dir.filePath(u"labels"_s);
    const QStringList arguments = provision({device.portPath()}, db) + QStringList{u"--labels"_s, folder};
    QProcessEnvironment environment;
    environment.insert(u"IXO_LABEL_FORMAT"_s, u"png"_s);

    const CliRun done = runIxoConfig(arguments, environment);
    QVERIFY2(done.exitCode == 0, done.err.constData());
    const QString label = QDir(folder).filePath(u"LBL1_BB000000000B.png"_s);
    QVERIFY2(done.err.contains(QString(device.portPath() + u": label "_s + label + u'\n').toUtf8()),
             done.err.constData());
    QProcess zbar;
    zbar.start(u"zbarimg"_s, {u"--quiet"_s, u"--raw"_s, label});
    QVERIFY(zbar.waitForFinished(30000));
    QCOMPARE(zbar.readAllStandardOutput().trimmed(), QByteArray("ID:LBL1 MAC:BB:00:00:00:00:0B"));

    QVERIFY(QFile::remove(label));
    const CliRun skipped = runIxoConfig(arguments, environment);
    QVERIFY2(skipped.exitCode == 0, skipped.err.constData());
    QCOMPARE(text(byPort(skipped.out)[device.portPath()], "outcome"), u"skipped"_s);
    QVERIFY(!skipped.err.contains(": label "));
    QVERIFY(QDir(folder).isEmpty());
}

// Ctrl+C once lets the running devices finish and starts none; Ctrl+C again
// ends those still running now, each with its failed record and its line,
// and the run exits 1.
void TestProvision::stopTwiceEndsRunningDevices()
{
    // The first confirms after a while; the second never does.
    Devices devices;
    QStringList ports;
    QVERIFY(startDevices(devices, {{u"--configdone-delay"_s, u"1500"_s}, {u"--configdone-delay"_s, u"-1"_s}}, ports));
    const QString db = m_dir.filePath(u"stopped.sqlite"_s);
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.start(ixoConfigProgram(), provision(ports, db));
    QVERIFY(process.waitForStarted(10000));
    QByteArray out;
    QByteArray err;
    for (const auto &device : std::as_const(devices)) {
        QTRY_VERIFY2_WITH_TIMEOUT(device->count(relayDebug) == 1, (err += process.readAllStandardError()).constData(),
                                  40000);
    }

    ::kill(pid_t(process.processId()), SIGINT);
    // The first device ends as it would have; the second goes on.
    QTRY_VERIFY2_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("\n"), out.constData(), 20000);
    QHash<QString, ordered_json> lines = byPort(out);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(text(lines[ports[0]], "outcome"), u"done"_s);
    QCOMPARE(process.state(), QProcess::Running);

    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    out += process.readAllStandardOutput();
    err += process.readAllStandardError();
    lines = byPort(out);
    QCOMPARE(lines.size(), 2);
    const ordered_json &stopped = lines[ports[1]];
    QCOMPARE(text(stopped, "outcome"), u"failed"_s);
    QCOMPARE(text(stopped, "reason"),
             u"stopped before the device was done; it was already registered on the server"_s);
    QVERIFY(stopped.value("recorded", false));
    QVERIFY2(err.contains("Stopping: no new devices"), err.constData());
    QVERIFY2(err.contains("Stopping now: 1 running device(s) end as failed"), err.constData());
    QVERIFY2(err.contains("1 done, 0 skipped, 0 refused, 1 failed"), err.constData());

    const CliRun listed = runIxoConfig({u"records"_s, u"--csv"_s, u"--db"_s, db});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out.count(",done,"), 1);
    QVERIFY2(listed.out.contains("stopped before the device was done; it was already registered on the server"),
             listed.out.constData());
}

QTEST_GUILESS_MAIN(TestProvision)
#include "tst_provision.moc"

// A record's device log holds that board's serial lines with its key
// hidden; provisioning the record again runs its board alone, on its port,
// although it is done, and leaves the other board of the run alone.
void TestProvision::oneRecordAgainAloneWithItsLog()
{
    Devices devices;
    QStringList ports;
    QVERIFY(startDevices(devices, {{}, {}}, ports));
    const QString db = m_dir.filePath(u"again.sqlite"_s);
    const CliRun first = runIxoConfig(provision(ports, db));
    QVERIFY2(first.exitCode == 0, first.err.constData());
    QHash<QString, ordered_json> lines = byPort(first.out);
    QCOMPARE(lines.size(), 2);
    const QString id = text(lines[ports[0]], "id");
    QVERIFY(!id.isEmpty());
    QVERIFY(!lines[ports[0]].contains("deviceLog")); // the lists leave it out
    QTRY_COMPARE(m_server->requests().size(), 2);

    const CliRun log = runIxoConfig({u"records"_s, u"--log"_s, id, u"--db"_s, db, u"--settings"_s, m_settings});
    QVERIFY2(log.exitCode == 0, log.err.constData());
    const QString prefix = ports[0].mid(5) + u": "_s; // "pts/N: "
    const QStringList logLines = QString::fromUtf8(log.out).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(logLines.size() >= 4);
    for (const QString &line : logLines)
        QVERIFY2(line.startsWith(prefix), qPrintable(line));
    QVERIFY(logLines.contains(prefix + keyRequest));
    QVERIFY2(log.out.contains("[hidden]"), log.out.constData());
    QVERIFY2(log.out.contains("register sucsess"), log.out.constData());
    // The key, the token and the access code are nowhere, even in part.
    const QByteArray key = QByteArray("LINE1-BB:00:00:00:00:01").toHex();
    for (const QByteArray &secret : {key.left(12), key.right(12), token.toUtf8(), accessCode.toUtf8()})
        QVERIFY2(!log.out.toLower().contains(secret.toLower()), secret.constData());
    // The other board's lines are in its own record.
    QVERIFY(!log.out.contains(QByteArray(ports[1].mid(5).toUtf8() + ": ")));

    const CliRun unknown = runIxoConfig({u"records"_s, u"--log"_s, u"no-such-id"_s, u"--db"_s, db});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(unknown.err.contains("no record has the id no-such-id in "), unknown.err.constData());
    const CliRun unknownAgain = runIxoConfig({u"provision"_s, u"--template"_s, m_template, u"--record"_s,
                                              u"no-such-id"_s, u"--db"_s, db, u"--settings"_s, m_settings});
    QCOMPARE(unknownAgain.exitCode, 2);
    QVERIFY2(unknownAgain.err.contains("no record has the id no-such-id"), unknownAgain.err.constData());

    // The record's board again, alone: no --chip and no --ports, the
    // record gives them.
    const int otherAsked = devices[1]->count(keyRequest);
    const CliRun again = runIxoConfig({u"provision"_s, u"--template"_s, m_template, u"--record"_s, id, u"--db"_s, db,
                                       u"--settings"_s, m_settings, u"--json"_s});
    QVERIFY2(again.exitCode == 0, again.err.constData());
    lines = byPort(again.out);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(text(lines[ports[0]], "outcome"), u"done"_s);
    QCOMPARE(text(lines[ports[0]], "mac"), u"BB:00:00:00:00:01"_s);
    QVERIFY(text(lines[ports[0]], "id") != id);
    QTRY_COMPARE(devices[0]->count(relayDebug), 2);
    QTRY_COMPARE(m_server->requests().size(), 3);
    QCOMPARE(devices[1]->count(relayDebug), 1);
    QCOMPARE(devices[1]->count(keyRequest), otherAsked); // its port was never opened

    const CliRun listed = runIxoConfig({u"records"_s, u"--json"_s, u"--db"_s, db});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out.count("\"mac\":\"BB:00:00:00:00:01\""), 2);
    QCOMPARE(listed.out.count("\"mac\":\"BB:00:00:00:00:02\""), 1);
    QCOMPARE(listed.out.count("\"outcome\":\"done\""), 3);

    // A usual run afterwards: both are done, both skipped.
    const CliRun usual = runIxoConfig(provision(ports, db));
    QVERIFY2(usual.exitCode == 0, usual.err.constData());
    QCOMPARE(byPort(usual.out).size(), 2);
    for (const ordered_json &line : byPort(usual.out))
        QCOMPARE(text(line, "outcome"), u"skipped"_s);
    QTest::qWait(200);
    QCOMPARE(m_server->requests().size(), 3);
}
