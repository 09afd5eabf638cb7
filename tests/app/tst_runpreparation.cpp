#include "app/runpreparation.h"

#include "../support/flasherscript.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString token = u"prep-token-0123456789"_s;
const QByteArray lampList = R"([{"data":"0201050d00c800","name":"Lamp","Icon":"71"}])";
const QByteArray clashList = R"([{"data":"0201050d00c800"},{"data":"0201050d00c800"}])";
// Pin 34 is an input of ESP32, not of ESP8266.
const QByteArray pin34List = R"([{"data":"0201052200c800","name":"e1"}])";

// A problem as "Input: text", so a row names its inputs in one column.
QString inputName(RunInput input)
{
    switch (input) {
    case RunInput::Template:
        return u"template"_s;
    case RunInput::Chip:
        return u"chip"_s;
    case RunInput::Firmware:
        return u"firmware"_s;
    case RunInput::Flasher:
        return u"flasher"_s;
    case RunInput::Registration:
        return u"registration"_s;
    case RunInput::Records:
        return u"records"_s;
    case RunInput::Ports:
        return u"ports"_s;
    }
    return {};
}

} // namespace

// The one set-up of a production run, checked before any board: each
// problem found, named by its input, and what a good set-up gives a run.
class TestRunPreparation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void problems_data();
    void problems();
    void prepared_data();
    void prepared();
    void chipRemembered();
    void recordProvisionedAgain_data();
    void recordProvisionedAgain();

private:
    QString write(const QString &name, const QByteArray &content);
    Settings settings() const;

    QTemporaryDir m_dir;
    QString m_flasher;
};

void TestRunPreparation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_flasher = writeFlasherScript(m_dir, 1, "exit 0");
    QVERIFY(!m_flasher.isEmpty());
    write(u"lamp.json"_s, lampList);
    write(u"device_ESP32.json"_s, lampList);
    write(u"clash.json"_s, clashList);
    write(u"pin34.json"_s, pin34List);
    write(u"firmware.bin"_s, "\xe9\x01\x02\x03");
    write(u"notaprogram.sh"_s, "#!/bin/sh\nexit 0\n"); // not executable
}

QString TestRunPreparation::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

Settings TestRunPreparation::settings() const
{
    Settings settings;
    settings.server = u"127.0.0.1:1"_s;
    settings.token = u"prep-token-0123456789"_s;
    settings.accessCode = u"prepaccesscode"_s;
    settings.flasher = m_flasher;
    settings.station = u"bench"_s;
    settings.fileCipher = FileCipher{QByteArray(32, 'k'), QByteArray(16, 'i')};
    return settings;
}

void TestRunPreparation::problems_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("flasher"); // "" keeps the script that runs
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("ports");
    QTest::addColumn<QStringList>("expected"); // "input: part of its text"

    const QString ok = u"lamp.json"_s;
    const QString db = u"records.sqlite"_s;
    QTest::newRow("template missing") << u"none.json"_s << u"ESP8266"_s << QString() << QString() << token << db
                                      << QString() << QStringList{u"template: "_s};
    QTest::newRow("template fails validation")
        << u"clash.json"_s << u"ESP8266"_s << QString() << QString() << token << db << QString()
        << QStringList{u"template: the list does not pass validation: You Use Same Gpios(pin) Try Change!!"_s};
    QTest::newRow("no chip and a name that tells none")
        << ok << QString() << QString() << QString() << token << db << QString()
        << QStringList{u"chip: give the chip the template is made for"_s};
    QTest::newRow("unknown chip") << ok << u"ESP99"_s << QString() << QString() << token << db << QString()
                                  << QStringList{u"chip: unknown chip \"ESP99\""_s};
    QTest::newRow("pin the chip lacks, named")
        << u"pin34.json"_s << u"ESP8266"_s << QString() << QString() << token << db << QString()
        << QStringList{u"chip: uses pin 34 for Input, which is not an input pin of ESP8266"_s};
    QTest::newRow("firmware missing") << ok << u"ESP8266"_s << u"none.bin"_s << QString() << token << db
                                      << QString() << QStringList{u"firmware: does not exist"_s};
    QTest::newRow("flasher not found")
        << ok << u"ESP8266"_s << u"firmware.bin"_s << u"no-such-flasher-program"_s << token << db << QString()
        << QStringList{u"flasher: the flasher program \"no-such-flasher-program\" is not found in the folders of PATH: "
                       "install it, or give its path in the flasher (IXO_FLASHER) setting"_s};
    QTest::newRow("flasher path missing")
        << ok << u"ESP8266"_s << u"firmware.bin"_s << u"/nonexistent/flasher"_s << token << db << QString()
        << QStringList{u"flasher: the flasher program /nonexistent/flasher does not exist: install it, or give its "
                       "path in the flasher (IXO_FLASHER) setting"_s};
    QTest::newRow("flasher not executable")
        << ok << u"ESP8266"_s << u"firmware.bin"_s << m_dir.filePath(u"notaprogram.sh"_s) << token << db
        << QString() << QStringList{u"flasher: is not a program that may be run (make it executable, chmod +x)"_s};
    QTest::newRow("flasher unused without firmware")
        << u"none.json"_s << u"ESP8266"_s << QString() << u"/nonexistent/flasher"_s << token << db << QString()
        << QStringList{u"template: "_s};
    QTest::newRow("registration settings missing")
        << ok << u"ESP8266"_s << QString() << QString() << QString() << db << QString()
        << QStringList{u"registration: registration setting missing: token"_s};
    QTest::newRow("records under a file")
        << ok << u"ESP8266"_s << QString() << QString() << token << u"lamp.json/records.sqlite"_s << QString()
        << QStringList{u"records: cannot use the records database"_s};
    QTest::newRow("records address with a password, never shown")
        << ok << u"ESP8266"_s << QString() << QString() << token << u"postgresql://line:s3cretpw@db.example/line"_s
        << QString() << QStringList{u"records: the records database address holds a password"_s};
    QTest::newRow("auto inside a list") << ok << u"ESP8266"_s << QString() << QString() << token << db
                                        << u"ttyUSB0,auto"_s << QStringList{u"ports: \"auto\" stands alone"_s};
    QTest::newRow("only commas") << ok << u"ESP8266"_s << QString() << QString() << token << db << u" , ,"_s
                                 << QStringList{u"ports: give auto or port names"_s};
    // The database is not opened (nor created) while anything else is wrong.
    QTest::newRow("every problem at once")
        << u"clash.json"_s << QString() << u"none.bin"_s << u"/nonexistent/flasher"_s << QString()
        << u"postgresql://line:s3cretpw@db.example/line"_s << u"auto,ttyUSB1"_s
        << QStringList{u"template: the list does not pass validation"_s, u"chip: give the chip"_s,
                       u"firmware: does not exist"_s, u"flasher: /nonexistent/flasher does not exist"_s,
                       u"ports: \"auto\" stands alone"_s, u"registration: missing"_s,
                       u"records: holds a password"_s};
}

void TestRunPreparation::problems()
{
    QFETCH(QString, templateName);
    QFETCH(QString, chip);
    QFETCH(QString, firmware);
    QFETCH(QString, flasher);
    QFETCH(QString, token);
    QFETCH(QString, db);
    QFETCH(QString, ports);
    QFETCH(QStringList, expected);

    Settings given = settings();
    if (!flasher.isEmpty())
        given.flasher = flasher;
    given.token = token;
    RunChoices choices;
    choices.templatePath = m_dir.filePath(templateName);
    choices.chip = chip;
    choices.firmwarePath = firmware.isEmpty() ? QString() : m_dir.filePath(firmware);
    choices.portsText = ports;
    choices.recordsDb = db.startsWith(u"postgresql:"_s) ? db : m_dir.filePath(db);

    const Result<PreparedRun, RunProblems> prepared = prepareRun(choices, given);
    QVERIFY(!prepared);
    const RunProblems &found = prepared.error();
    QStringList shown;
    for (const RunProblem &problem : found)
        shown << inputName(problem.input) + u": "_s + problem.text;
    QCOMPARE(found.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString input = expected[i].section(u": "_s, 0, 0);
        const QString part = expected[i].section(u": "_s, 1);
        QVERIFY2(shown[i].startsWith(input + u": "_s) && shown[i].contains(part), qPrintable(shown.join(u'\n')));
    }
    for (const QString &line : std::as_const(shown)) {
        for (const QString &secret : {given.token, given.accessCode, u"s3cretpw"_s})
            QVERIFY2(secret.isEmpty() || !line.contains(secret), qPrintable(line));
    }
    // Nothing is remembered from a set-up that failed, and an SQLite file
    // is made only for a set-up that is right otherwise.
    QVERIFY(given.lastChip.isEmpty());
    if (expected.size() > 1 || !expected.value(0).startsWith(u"records"_s))
        QVERIFY(!QFile::exists(choices.recordsDb));
}

void TestRunPreparation::prepared_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("lastChip");
    QTest::addColumn<QString>("ports");
    QTest::addColumn<QString>("expectedChip");
    QTest::addColumn<bool>("fromLastRun");
    QTest::addColumn<QStringList>("expectedPorts");

    QTest::newRow("chip chosen, every USB port")
        << u"lamp.json"_s << u"ESP8266"_s << u"ESP32"_s << u"auto"_s << u"ESP8266"_s << false << QStringList();
    QTest::newRow("chip from the file name")
        << u"device_ESP32.json"_s << QString() << u"ESP8266"_s << QString() << u"ESP32"_s << false << QStringList();
    QTest::newRow("chip of the last run")
        << u"lamp.json"_s << QString() << u"ESP32"_s << QString() << u"ESP32"_s << true << QStringList();

    QTest::newRow("a port and its path are one port")
        << u"lamp.json"_s << u"ESP8266"_s << QString() << u"ttyUSB0, /dev/ttyUSB0,ttyACM1,"_s << u"ESP8266"_s
        << false << QStringList{u"/dev/ttyUSB0"_s, u"/dev/ttyACM1"_s};
}

void TestRunPreparation::prepared()
{
    QFETCH(QString, templateName);
    QFETCH(QString, chip);
    QFETCH(QString, lastChip);
    QFETCH(QString, ports);
    QFETCH(QString, expectedChip);
    QFETCH(bool, fromLastRun);
    QFETCH(QStringList, expectedPorts);

    Settings given = settings();
    given.lastChip = lastChip;
    RunChoices choices;
    choices.templatePath = m_dir.filePath(templateName);
    choices.chip = chip;
    choices.firmwarePath = m_dir.filePath(u"firmware.bin"_s);
    choices.portsText = ports;
    choices.parallel = 2;
    choices.count = 5;
    choices.again = true;
    choices.recordsDb = m_dir.filePath(u"prepared.sqlite"_s);

    Result<PreparedRun, RunProblems> prepared = prepareRun(choices, given);
    QVERIFY2(prepared, prepared ? "" : qPrintable(prepared.error().value(0).text));
    const ProvisionSetup &setup = *prepared->setup;
    QCOMPARE(setup.provisioningTemplate.chip(), expectedChip);
    QCOMPARE(setup.provisioningTemplate.name(), QFileInfo(templateName).completeBaseName());
    QVERIFY(setup.firmware);
    QCOMPARE(setup.firmware->name, u"firmware.bin"_s);
    QVERIFY(setup.again);
    QCOMPARE(setup.station, u"bench"_s);
    QCOMPARE(prepared->chipFromLastRun, fromLastRun);
    QCOMPARE(prepared->options.ports, expectedPorts);
    QCOMPARE(prepared->options.parallel, 2);
    QCOMPARE(prepared->options.count, 5);
    QVERIFY(prepared->store);
    QCOMPARE(prepared->store->location().path, choices.recordsDb);
    QCOMPARE(given.lastChip, expectedChip);
}

// The chip of a run that was set up is the next run's, through the
// settings file it was read from.
void TestRunPreparation::chipRemembered()
{
    const QString ini = m_dir.filePath(u"remember.ini"_s);
    QSettings(ini, QSettings::IniFormat).setValue(u"fileKey"_s, QString::fromLatin1(QByteArray(32, 'k').toHex()));
    Settings first = loadSettings(ini, QProcessEnvironment());
    QVERIFY(first.lastChip.isEmpty());
    first.server = u"127.0.0.1:1"_s;
    first.token = u"prep-token-0123456789"_s;
    first.accessCode = u"prepaccesscode"_s;
    RunChoices choices;
    choices.templatePath = m_dir.filePath(u"lamp.json"_s);
    choices.recordsDb = m_dir.filePath(u"remember.sqlite"_s);
    QVERIFY(!prepareRun(choices, first)); // no chip yet: nothing guessed
    choices.chip = u"ESP32"_s;
    QVERIFY(prepareRun(choices, first));

    Settings second = loadSettings(ini, QProcessEnvironment());
    QCOMPARE(second.lastChip, u"ESP32"_s);
    second.server = first.server;
    second.token = first.token;
    second.accessCode = first.accessCode;
    choices.chip.clear();
    const Result<PreparedRun, RunProblems> again = prepareRun(choices, second);
    QVERIFY(again);
    QCOMPARE(again->setup->provisioningTemplate.chip(), u"ESP32"_s);
    QCOMPARE(defaultChip(m_dir.filePath(u"device_ESP8266.ixo"_s), second), std::optional<QString>(u"ESP8266"_s));

    // A chip taken from the last run that the template does not fit is
    // named as such.
    second.lastChip = u"ESP32C3"_s;
    const Result<PreparedRun, RunProblems> unfit = prepareRun(choices, second);
    QVERIFY(!unfit);
    QCOMPARE(unfit.error().size(), 1);
    QCOMPARE(unfit.error()[0].input, RunInput::Chip);
    QCOMPARE(unfit.error()[0].text, u"entry 1 \"Lamp\" uses pin 13 for Input, which is not an input pin of ESP32C3 "
                                    "(the chip of the last run: choose the template's chip)"_s);
}

void TestRunPreparation::recordProvisionedAgain_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("ports");
    QTest::addColumn<QStringList>("expected"); // problems as in problems(); none: prepared

    QTest::newRow("the record's board, its port and chip") << u"done-32"_s << QString() << QString() << QStringList();
    QTest::newRow("its port as typed") << u"done-32"_s << u"ESP32"_s << u"ttyUSB3"_s << QStringList();
    QTest::newRow("a record with no chip takes the chosen one")
        << u"no-chip"_s << u"ESP32"_s << QString() << QStringList();
    QTest::newRow("no such record") << u"no-such-id"_s << QString() << QString()
                                    << QStringList{u"records: no record has the id no-such-id in "_s};
    QTest::newRow("a record of no board") << u"no-mac"_s << QString() << QString()
                                          << QStringList{u"records: record no-mac names no board"_s};
    QTest::newRow("another template") << u"other-template"_s << QString() << QString()
                                      << QStringList{u"template: record other-template was made with the "
                                                     "template \"kitchen\" (d4735e3a265e)"_s};
    QTest::newRow("another chip chosen") << u"done-32"_s << u"ESP8266"_s << QString()
                                         << QStringList{u"chip: the record's board is an ESP32, not an ESP8266"_s};
    QTest::newRow("another port typed")
        << u"done-32"_s << QString() << u"ttyUSB0"_s
        << QStringList{u"ports: the record's board was on /dev/ttyUSB3: it is provisioned again there"_s};
}

// A record's board provisioned again: one board, on the record's port, with
// the record's chip and template, the one MAC let through although done.
void TestRunPreparation::recordProvisionedAgain()
{
    QFETCH(QString, id);
    QFETCH(QString, chip);
    QFETCH(QString, ports);
    QFETCH(QStringList, expected);

    Settings given = settings();
    given.lastChip = u"ESP8266"_s;
    RunChoices choices;
    choices.templatePath = m_dir.filePath(u"lamp.json"_s);
    choices.chip = u"ESP32"_s;
    const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-');
    choices.recordsDb = m_dir.filePath(u"again-%1.sqlite"_s.arg(tag));
    QString sha;
    {
        Result<PreparedRun, RunProblems> usual = prepareRun(choices, given);
        QVERIFY(usual);
        sha = usual->setup->provisioningTemplate.sha256();
        ProvisioningRecord record;
        record.started = QDateTime::currentDateTimeUtc();
        record.ended = record.started;
        record.station = u"bench"_s;
        record.port = u"/dev/ttyUSB3"_s;
        record.chip = u"ESP32"_s;
        record.mac = u"AA:00:00:00:00:32"_s;
        record.templateName = u"lamp"_s;
        record.templateSha256 = sha;
        record.outcome = RecordOutcome::Done;
        for (const QString &kind : {u"done-32"_s, u"no-chip"_s, u"no-mac"_s, u"other-template"_s}) {
            ProvisioningRecord written = record;
            written.id = kind;
            if (kind == u"no-chip")
                written.chip.clear();
            if (kind == u"no-mac")
                written.mac.clear();
            if (kind == u"other-template") {
                written.templateName = u"kitchen"_s;
                written.templateSha256 = u"d4735e3a265e16eee03f59718b9b5d03019c07d8b6c51f90da3a666eec13ab35"_s;
            }
            QVERIFY(usual->store->write(written));
        }
    }
    given.lastChip = u"ESP8266"_s;
    choices.chip = chip;
    choices.portsText = ports;
    choices.untilStopped = true; // the record's run is one board whatever the form says
    choices.again = true;
    choices.parallel = 4;
    choices.againRecordId = id;
    const Result<PreparedRun, RunProblems> prepared = prepareRun(choices, given);
    if (!expected.isEmpty()) {
        QVERIFY(!prepared);
        QStringList shown;
        for (const RunProblem &problem : prepared.error())
            shown << inputName(problem.input) + u": "_s + problem.text;
        QCOMPARE(shown.size(), expected.size());
        QVERIFY2(shown[0].startsWith(expected[0]), qPrintable(shown.join(u'\n')));
        return;
    }
    QVERIFY2(prepared, prepared ? "" : qPrintable(prepared.error().value(0).text));
    QCOMPARE(prepared->setup->provisioningTemplate.chip(), u"ESP32"_s);
    QCOMPARE(prepared->setup->provisioningTemplate.sha256(), sha);
    QCOMPARE(prepared->setup->againMac, u"AA:00:00:00:00:32"_s);
    QVERIFY(!prepared->setup->again);
    QCOMPARE(prepared->options.ports, QStringList{u"/dev/ttyUSB3"_s});
    QCOMPARE(prepared->options.count, 1);
    QCOMPARE(prepared->options.parallel, 1);
    QVERIFY(!prepared->options.untilStopped);
    QVERIFY(prepared->store);
}

QTEST_GUILESS_MAIN(TestRunPreparation)
#include "tst_runpreparation.moc"
