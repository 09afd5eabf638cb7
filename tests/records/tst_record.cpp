#include "../support/reasonof.h"
#include "records/recordfields.h"
#include "records/recordscsv.h"
#include "records/recordslocation.h"

#include <QDir>

#include <algorithm>
#include <QStandardPaths>
#include <QTest>

// The pure parts of the records: outcome and time texts, the database
// address, the CSV export.
class TestRecord : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outcomeTexts();
    void timeText();
    void location_data();
    void location();
    void locationRefused_data();
    void locationRefused();
    void csvField_data();
    void csvField();
    void csvExport();
    void fieldsKeepTheirNames();
    void fieldsRoundTrip();
};

void TestRecord::outcomeTexts()
{
    const QList<std::pair<RecordOutcome, QString>> names{{RecordOutcome::Done, QStringLiteral("done")},
                                                         {RecordOutcome::Skipped, QStringLiteral("skipped")},
                                                         {RecordOutcome::Refused, QStringLiteral("refused")},
                                                         {RecordOutcome::Failed, QStringLiteral("failed")}};
    for (const auto &[outcome, text] : names) {
        QCOMPARE(outcomeText(outcome), text);
        QCOMPARE(outcomeFromText(text), outcome);
    }
    QVERIFY(!outcomeFromText(QStringLiteral("Done")));
    QVERIFY(!outcomeFromText(QString()));
}

void TestRecord::timeText()
{
    // Fixed width in UTC, whatever the zone of the time given.
    const QDateTime utc(QDate(2024, 5, 2), QTime(9, 5, 7, 30), Qt::UTC);
    QCOMPARE(recordTimeText(utc), QStringLiteral("2024-05-02T09:05:07.030Z"));
    QCOMPARE(recordTimeText(utc.toOffsetFromUtc(3 * 3600)), QStringLiteral("2024-05-02T09:05:07.030Z"));
    QCOMPARE(recordTimeText(QDateTime(QDate(2024, 5, 2), QTime(9, 5, 7), Qt::UTC)),
             QStringLiteral("2024-05-02T09:05:07.000Z"));
    QCOMPARE(recordTimeFromText(QStringLiteral("2024-05-02T09:05:07.030Z")), utc);
    QVERIFY(recordTimeText(utc) < recordTimeText(utc.addMSecs(1)));
}

void TestRecord::location_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("display");

    const QStringList timeout{QStringLiteral("connect_timeout=10")};
    QTest::newRow("sqlite path") << QStringLiteral("/var/lib/ixo/records.sqlite") << false << QString() << -1
                                 << QString() << QString() << QStringList()
                                 << QStringLiteral("/var/lib/ixo/records.sqlite");
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QTest::newRow("none given: the per-user file") << QString() << false << QString() << -1 << QString() << QString()
                                                   << QStringList() << dataFolder + QStringLiteral("/records.sqlite");
    QTest::newRow("relative sqlite path") << QStringLiteral("line.sqlite") << false << QString() << -1 << QString()
                                          << QString() << QStringList()
                                          << QDir::current().absoluteFilePath(QStringLiteral("line.sqlite"));
    QTest::newRow("user at host") << QStringLiteral("postgresql://line@db.factory.lan/records") << true
                                  << QStringLiteral("db.factory.lan") << -1 << QStringLiteral("records")
                                  << QStringLiteral("line") << timeout
                                  << QStringLiteral("postgresql://line@db.factory.lan/records");
    QTest::newRow("port and options") << QStringLiteral("postgres://line@10.0.0.5:6432/records?sslmode=verify-full"
                                                        "&connect_timeout=3")
                                      << true << QStringLiteral("10.0.0.5") << 6432 << QStringLiteral("records")
                                      << QStringLiteral("line")
                                      << QStringList{QStringLiteral("sslmode=verify-full"),
                                                     QStringLiteral("connect_timeout=3")}
                                      << QStringLiteral("postgresql://line@10.0.0.5:6432/records");
    QTest::newRow("socket folder") << QStringLiteral("postgresql:///records?host=/run/postgresql") << true
                                   << QStringLiteral("/run/postgresql") << -1 << QStringLiteral("records")
                                   << QString() << timeout
                                   << QStringLiteral("postgresql:///records?host=/run/postgresql");
    QTest::newRow("everything in the query")
        << QStringLiteral("postgresql://?host=/tmp/pg%20socket&port=5433&dbname=line&user=st%C3%A4tion") << true
        << QStringLiteral("/tmp/pg socket") << 5433 << QStringLiteral("line") << QStringLiteral("stätion") << timeout
        << QStringLiteral("postgresql://stätion@:5433/line?host=/tmp/pg socket");
    QTest::newRow("all from the environment") << QStringLiteral("postgresql://") << true << QString() << -1
                                              << QString() << QString() << timeout << QStringLiteral("postgresql:///");
}

void TestRecord::location()
{
    QFETCH(QString, text);
    QFETCH(bool, postgres);
    const Result<RecordsLocation> parsed = parseRecordsLocation(text);
    QVERIFY2(parsed.ok(), qPrintable(reasonOf(parsed)));
    QCOMPARE(parsed->kind == RecordsLocation::Kind::PostgreSQL, postgres);
    QTEST(parsed->host, "host");
    QTEST(parsed->port, "port");
    QTEST(parsed->database, "database");
    QTEST(parsed->user, "user");
    QTEST(parsed->options, "options");
    QFETCH(QString, display);
    QCOMPARE(parsed->display(), display);
    if (!postgres)
        QCOMPARE(parsed->path, display);
}

void TestRecord::locationRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    const QString password = QStringLiteral(
        "the records database address holds a password; put the password in the PostgreSQL password file "
        "(~/.pgpass or the file PGPASSFILE names) or in PGPASSWORD, not in the address");
    QTest::newRow("password in the address") << QStringLiteral("postgresql://line:s3cret@db/records") << password;
    QTest::newRow("password in the query") << QStringLiteral("postgresql://line@db/records?password=s3cret")
                                           << password;
    QTest::newRow("unknown option") << QStringLiteral("postgresql://db/records?options=-c%20role%3Dadmin")
                                    << QStringLiteral("unknown PostgreSQL connection option: options (known: host, "
                                                      "port, dbname, user, sslmode, sslrootcert, sslcert, sslkey, "
                                                      "sslcrl, connect_timeout, application_name, "
                                                      "target_session_attrs)");
    // Values that would add options of their own to libpq's text.
    QTest::newRow("space in an option") << QStringLiteral("postgresql://db/records?sslmode=disable%20host=evil")
                                        << QStringLiteral("the value of sslmode may not be empty or hold spaces, "
                                                          "quotes, \";\" or \"=\"");
    QTest::newRow("separator in an option")
        << QStringLiteral("postgresql://db/records?application_name=a;host=evil")
        << QStringLiteral("the value of application_name may not be empty or hold spaces, quotes, \";\" or \"=\"");
    QTest::newRow("bad port") << QStringLiteral("postgresql:///records?port=99999")
                              << QStringLiteral("not a port number: 99999");
    QTest::newRow("two databases") << QStringLiteral("postgresql://db/records/more")
                                   << QStringLiteral("a PostgreSQL address names one database: records/more");
}

void TestRecord::locationRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    const Result<RecordsLocation> parsed = parseRecordsLocation(text);
    QVERIFY(!parsed.ok());
    QCOMPARE(reasonOf(parsed), reason);
}

void TestRecord::csvField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << QStringLiteral("/dev/ttyUSB0") << QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("comma") << QStringLiteral("port lost, device gone") << QStringLiteral("\"port lost, device gone\"");
    QTest::newRow("quotes") << QStringLiteral("answer \"Bad Key\"") << QStringLiteral("\"answer \"\"Bad Key\"\"\"");
    QTest::newRow("line end") << QStringLiteral("line 1\r\nline 2") << QStringLiteral("\"line 1\r\nline 2\"");
    QTest::newRow("leading space") << QStringLiteral(" x") << QStringLiteral("\" x\"");
    // Formula injection: shown as text by spreadsheets.
    QTest::newRow("formula") << QStringLiteral("=HYPERLINK(\"http://evil\",\"x\")")
                             << QStringLiteral("\"'=HYPERLINK(\"\"http://evil\"\",\"\"x\"\")\"");
    QTest::newRow("plus") << QStringLiteral("+1+2") << QStringLiteral("'+1+2");
    QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
    QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
    QTest::newRow("carriage return") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
    QTest::newRow("inside is fine") << QStringLiteral("a=b") << QStringLiteral("a=b");
}

void TestRecord::csvField()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(::csvField(text), field);
}

void TestRecord::csvExport()
{
    ProvisioningRecord done;
    done.started = QDateTime(QDate(2024, 5, 2), QTime(10, 0, 0, 125), Qt::UTC);
    done.ended = done.started.addMSecs(7375);
    done.station = QStringLiteral("line-1");
    done.port = QStringLiteral("/dev/ttyUSB0");
    done.chip = QStringLiteral("ESP8266");
    done.deviceId = QStringLiteral("ID123");
    done.mac = QStringLiteral("AA:BB:CC:DD:EE:FF");
    done.templateName = QStringLiteral("kitchen, v2");
    done.templateSha256 = QStringLiteral("ab12");
    done.firmwareName = QStringLiteral("ixo.bin");
    done.firmwareSha256 = QStringLiteral("cd34");
    done.outcome = RecordOutcome::Done;
    ProvisioningRecord failed = done;
    failed.firmwareName.clear();
    failed.firmwareSha256.clear();
    failed.outcome = RecordOutcome::Failed;
    failed.reason = QStringLiteral("=cmd|' /C calc'!A0");

    QCOMPARE(recordsCsv({done, failed}),
             QByteArray("started_utc,ended_utc,duration_ms,station,port,chip,device_id,mac,template,template_sha256,"
                        "firmware,firmware_sha256,outcome,reason\r\n"
                        "2024-05-02T10:00:00.125Z,2024-05-02T10:00:07.500Z,7375,line-1,/dev/ttyUSB0,ESP8266,ID123,"
                        "AA:BB:CC:DD:EE:FF,\"kitchen, v2\",ab12,ixo.bin,cd34,done,\r\n"
                        "2024-05-02T10:00:00.125Z,2024-05-02T10:00:07.500Z,7375,line-1,/dev/ttyUSB0,ESP8266,ID123,"
                        "AA:BB:CC:DD:EE:FF,\"kitchen, v2\",ab12,,,failed,'=cmd|' /C calc'!A0\r\n"));
    // No records: the header alone.
    QCOMPARE(recordsCsv({}).count("\r\n"), 1);
}

// Files, scripts and databases written by earlier versions rely on these
// names: the description of the fields must give them exactly.
void TestRecord::fieldsKeepTheirNames()
{
    QStringList json;
    for (const RecordField &field : RecordFields::all())
        json << field.jsonKey;
    QStringList table;
    for (const RecordField *field : RecordFields::tableFields())
        table << field->label;
    QStringList window;
    for (const RecordField *field : RecordFields::windowFields())
        window << field->label;
    QCOMPARE(RecordFields::columnList(),
             QStringLiteral("id, started_at, ended_at, duration_ms, station, port, chip, device_id, mac, template_name, "
                            "template_sha256, firmware_name, firmware_sha256, outcome, reason, device_log"));
    QCOMPARE(json.join(u' '), QStringLiteral("id started ended durationMs station port chip deviceId mac template "
                                              "templateSha256 firmware firmwareSha256 outcome reason deviceLog"));
    // The device's log is too big for lists: they read everything else.
    QCOMPARE(RecordFields::listedColumnList(),
             QStringLiteral("id, started_at, ended_at, duration_ms, station, port, chip, device_id, mac, template_name, "
                            "template_sha256, firmware_name, firmware_sha256, outcome, reason"));
    QCOMPARE(RecordFields::addedColumns(3), QStringList{QStringLiteral("ALTER TABLE records ADD COLUMN device_log TEXT")});
    QVERIFY(RecordFields::addedColumns(2).isEmpty());
    QCOMPARE(table.join(u'|'), QStringLiteral("Started (UTC)|Seconds|Station|Port|Chip|Device|MAC|Template|Firmware|"
                                              "Outcome|Reason"));
    QCOMPARE(window.join(u'|'),
             QStringLiteral("Started (UTC)|Seconds|Port|Chip|Device|MAC|Template|Firmware|Outcome|Reason"));
    // The table as the first schema made it: databases in use have it.
    QCOMPARE(RecordFields::createTable(1),
             QStringLiteral("CREATE TABLE IF NOT EXISTS records ("
                            " id TEXT PRIMARY KEY,"
                            " started_at TEXT NOT NULL,"
                            " ended_at TEXT NOT NULL,"
                            " duration_ms BIGINT NOT NULL,"
                            " station TEXT NOT NULL,"
                            " port TEXT NOT NULL,"
                            " chip TEXT NOT NULL,"
                            " device_id TEXT NOT NULL,"
                            " mac TEXT NOT NULL,"
                            " template_name TEXT NOT NULL,"
                            " template_sha256 TEXT NOT NULL,"
                            " firmware_name TEXT,"
                            " firmware_sha256 TEXT,"
                            " outcome TEXT NOT NULL CHECK (outcome IN ('done', 'skipped', 'refused', 'failed')),"
                            " reason TEXT NOT NULL)"));
}

// Each field reads back what it stores, into its own member; what people
// read is derived from the record.
void TestRecord::fieldsRoundTrip()
{
    ProvisioningRecord record;
    record.id = QStringLiteral("id-1");
    record.started = QDateTime(QDate(2024, 5, 2), QTime(10, 0, 0, 125), Qt::UTC);
    record.ended = record.started.addMSecs(61240);
    record.station = QStringLiteral("line-1");
    record.port = QStringLiteral("/dev/ttyUSB3");
    record.chip = QStringLiteral("ESP32");
    record.deviceId = QStringLiteral("DEV9");
    record.mac = QStringLiteral("AA:BB:CC:DD:EE:01");
    record.templateName = QStringLiteral("kitchen");
    record.templateSha256 = QStringLiteral("0123456789abcdef0123");
    record.firmwareName = QStringLiteral("ixo.bin");
    record.firmwareSha256 = QStringLiteral("fedcba9876543210fedc");
    record.outcome = RecordOutcome::Refused;
    record.reason = QStringLiteral("another chip");
    record.deviceLog = QStringLiteral("ttyUSB3: {\"type\":\"getkey\"}\nttyUSB3: its json\n");

    ProvisioningRecord back;
    for (const RecordField &field : RecordFields::all()) {
        if (field.read)
            QVERIFY2(field.read(back, field.storedText(record)), field.column.data());
    }
    for (const RecordField &field : RecordFields::all())
        QCOMPARE(field.storedText(back), field.storedText(record));
    QCOMPARE(back.durationMs(), 61240);
    QCOMPARE(back.outcome, RecordOutcome::Refused);
    QCOMPARE(back.deviceLog, record.deviceLog);

    QStringList shown;
    for (const RecordField *field : RecordFields::tableFields())
        shown << field->shownText(record);
    QCOMPARE(shown, (QStringList{QStringLiteral("2024-05-02 10:00:00"), QStringLiteral("61.2"),
                                 QStringLiteral("line-1"), QStringLiteral("/dev/ttyUSB3"), QStringLiteral("ESP32"),
                                 QStringLiteral("DEV9"), QStringLiteral("AA:BB:CC:DD:EE:01"),
                                 QStringLiteral("kitchen 0123456789ab"), QStringLiteral("ixo.bin fedcba987654"),
                                 QStringLiteral("refused"), QStringLiteral("another chip")}));
    record.firmwareName.clear();
    const auto firmware = std::find_if(RecordFields::all().begin(), RecordFields::all().end(),
                                       [](const RecordField &field) { return field.label == u"Firmware"; });
    QCOMPARE(firmware->shownText(record), QStringLiteral("-"));

    // A stored outcome this program does not know is no record of it.
    const auto outcome = std::find_if(RecordFields::all().begin(), RecordFields::all().end(),
                                      [](const RecordField &field) { return field.kind == RecordField::Kind::Outcome; });
    QVERIFY(!outcome->read(back, QStringLiteral("exploded")));
}

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
