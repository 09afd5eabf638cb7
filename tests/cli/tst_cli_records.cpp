/*
 * Fills records databases through RecordStore in the test process, then runs the built program's
 * records command on them and compares what it prints. Most tests read one database that
 * initTestCase() fills with three fixed records; tests needing other content write a database of
 * their own. A store is closed before the program opens the same database. Lists, empty ones
 * included, end with exit code 0, while wrong arguments or an unusable database end with 2, a
 * message on standard error and nothing on standard output.
 */
#include "../support/postgresserver.h"
#include "../support/reasonof.h"
#include "../support/samplerecord.h"
#include "clirunner.h"
#include "records/recordstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What a usage error of records ends with.
const QByteArray recordsUsage = "usage: ixo-config records [--since DATE | --today] [--outcome OUTCOME] "
                                "[--template NAME] [--station NAME] [--csv | --json | --log ID] [--db PATH|URL] "
                                "[--labels DIR]\n"
                                "(\"ixo-config records --help\" tells more)\n";

// Taken from a sample record, so csv() expects the very hash that was stored.
const QString Sha = sampleRecord(0, RecordOutcome::Done).templateSha256;

// The three records every case lists.
const QList<ProvisioningRecord> &threeRecords()
{
    // Built on the first call and shared from then on. The offsets 0, 20 and 40 show up as the
    // seconds of the start time and in the ids ID0, ID20 and ID40. The third reason holds a
    // formula, quotes and an escape sequence, the hard cases for table() and csv().
    static const QList<ProvisioningRecord> records{
        sampleRecord(0, RecordOutcome::Done),
        sampleRecord(20, RecordOutcome::Skipped, QStringLiteral("already provisioned")),
        sampleRecord(40, RecordOutcome::Failed, QStringLiteral("=HYPERLINK(\"x\") port lost\x1b[2J")),
    };
    return records;
}

} // namespace

// The records command, run as the built program on real databases.
class TestCliRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void table();
    void csv();
    void since_data();
    void since();
    void filters_data();
    void filters();
    void whereTheRecordsAre();
    void missingFileIsNoRecords();
    void refused_data();
    void refused();
    void labels();
    void postgres();
    void deviceLog();

private:
    // Takes a file path or a PostgreSQL address and returns false when opening or writing fails,
    // after a warning if it was the opening.
    bool fill(const QString &location);
    CliRun run(const QStringList &arguments, QProcessEnvironment environment = {});

    QTemporaryDir m_dir;
    // Written once in initTestCase() and then only read, so the tests can count on three records
    // whatever their order.
    QString m_db;
};

void TestCliRecords::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db = m_dir.filePath(QStringLiteral("records.sqlite"));
    QVERIFY(fill(m_db));
}

bool TestCliRecords::fill(const QString &location)
{
    // The store belongs to this function and is closed on return, before the program is started on
    // the same database.
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(parseRecordsLocation(location).value());
    if (!store) {
        qWarning() << reasonOf(store);
        return false;
    }
    for (const ProvisioningRecord &record : threeRecords()) {
        if (!store.value()->write(record))
            return false;
    }
    return true;
}

// Puts "records" in front of the arguments. The environment is a copy, so a caller can use its own
// again unchanged. XDG_DATA_HOME is set only where the caller gave none, because
// whereTheRecordsAre() supplies a data folder of its own; the other two variables are replaced in
// any case.
CliRun TestCliRecords::run(const QStringList &arguments, QProcessEnvironment environment)
{
    // The user's own settings and data stay out of reach.
    if (!environment.contains(QStringLiteral("XDG_DATA_HOME")))
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    return runIxoConfig(QStringList{QStringLiteral("records")} + arguments, environment);
}

void TestCliRecords::table()
{
    const CliRun listed = run({QStringLiteral("--db"), m_db});
    QCOMPARE(listed.exitCode, 0);
    const QStringList lines = QString::fromUtf8(listed.out).split(u'\n', Qt::SkipEmptyParts);
    // The heading, three records and the totals; SkipEmptyParts drops the empty part after the
    // last line end.
    QCOMPARE(lines.size(), 5);
    // The stored reason has an escape character between "lost" and "[2J"; a space is printed in
    // its place. Failures are also counted by reason at the end of the line.
    QCOMPARE(lines[4], QStringLiteral("3 records: 1 done, 1 skipped, 0 refused, 1 failed; failed: 1 "
                                      "=HYPERLINK(\"x\") port lost [2J"));
    // simplified() shrinks the padding between columns to single spaces, so these comparisons
    // judge the words alone. The alignment is checked separately below.
    QCOMPARE(lines[0].simplified(), QStringLiteral("STARTED (UTC) SECONDS STATION PORT CHIP DEVICE MAC TEMPLATE "
                                                   "FIRMWARE OUTCOME REASON"));
    QCOMPARE(lines[1].simplified(), QStringLiteral("2024-05-02 10:00:00 6.4 line-1 /dev/ttyUSB0 ESP8266 ID0 "
                                                   "AA:BB:CC:DD:EE:00 kitchen 6b86b273ff34 - done"));
    QCOMPARE(lines[2].simplified(), QStringLiteral("2024-05-02 10:00:20 6.4 line-1 /dev/ttyUSB0 ESP8266 ID20 "
                                                   "AA:BB:CC:DD:EE:20 kitchen 6b86b273ff34 - skipped already "
                                                   "provisioned"));
    // Columns line up; a device's escape sequence never reaches the terminal.
    QCOMPARE(lines[1].indexOf(u"done"), lines[0].indexOf(u"OUTCOME"));
    QVERIFY(!listed.out.contains('\x1b'));
    // "failed" and three spaces make nine characters: seven for the longest entry, OUTCOME or
    // skipped, and two between the columns.
    QVERIFY(lines[3].endsWith(u"failed   =HYPERLINK(\"x\") port lost [2J"));
}

void TestCliRecords::csv()
{
    const CliRun exported = run({QStringLiteral("--csv"), QStringLiteral("--db"), m_db});
    QCOMPARE(exported.exitCode, 0);
    const QList<QByteArray> lines = exported.out.split('\n');
    // Splitting at the line feed leaves the carriage return at the end of each part, plus an empty
    // fifth part after the last line.
    QCOMPARE(lines.size(), 5); // four lines, each ended by CRLF
    QCOMPARE(lines[0], QByteArray("started_utc,ended_utc,duration_ms,station,port,chip,device_id,mac,template,"
                                  "template_sha256,firmware,firmware_sha256,outcome,reason\r"));
    // The duration 6400 is the difference of the two times in milliseconds; table() shows it as
    // 6.4. The three commas after the hash enclose two empty firmware columns, and the one after
    // "done" leads to an empty reason.
    QCOMPARE(lines[1], "2024-05-02T10:00:00.000Z,2024-05-02T10:00:06.400Z,6400,line-1,/dev/ttyUSB0,ESP8266,ID0,"
                       "AA:BB:CC:DD:EE:00,kitchen," + Sha.toLatin1() + ",,,done,\r");
    // Quoted as RFC 4180 wants, and kept from running as a formula.
    QVERIFY(lines[3].endsWith(",failed,\"'=HYPERLINK(\"\"x\"\") port lost\x1b[2J\"\r"));
    // The outcome column holds exactly the four words.
    QStringList outcomes;
    // Starts at 1 to pass over the heading and stops before the empty last part. Outcome is the
    // thirteenth column, index 12. Splitting at commas is good enough because the quoted reason
    // comes after it.
    for (qsizetype i = 1; i < 4; ++i)
        outcomes << QString::fromUtf8(lines[i].split(',').at(12));
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // of its own arguments.
    QCOMPARE(outcomes, (QStringList{QStringLiteral("done"), QStringLiteral("skipped"), QStringLiteral("failed")}));
}

void TestCliRecords::since_data()
{
    QTest::addColumn<QString>("since");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("devices"); // listed, in order
    // A bare date means the start of that day in UTC, so the records from 10:00 onwards are
    // included.
    QTest::newRow("a day") << QStringLiteral("2024-05-02") << 0
                           << QStringList{QStringLiteral("ID0"), QStringLiteral("ID20"), QStringLiteral("ID40")};
    // Nothing to list is not an error: the code stays 0 and just the heading is printed.
    QTest::newRow("the next day") << QStringLiteral("2024-05-03") << 0 << QStringList();
    // The limit itself counts: ID20 started at exactly 10:00:20 and is listed.
    QTest::newRow("a moment in UTC") << QStringLiteral("2024-05-02T10:00:20") << 0
                                     << QStringList{QStringLiteral("ID20"), QStringLiteral("ID40")};
    // 12:00:21 at +02:00 is 10:00:21 UTC, one second after ID20 started, so ID40 alone remains.
    QTest::newRow("a moment with its zone") << QStringLiteral("2024-05-02T12:00:21+02:00") << 0
                                            << QStringList{QStringLiteral("ID40")};
    QTest::newRow("not a date") << QStringLiteral("yesterday") << 2 << QStringList();
    // The form is right but February 2024 has 29 days, so the value must be checked against the
    // calendar as well.
    QTest::newRow("no such day") << QStringLiteral("2024-02-30") << 2 << QStringList();
}

void TestCliRecords::since()
{
    QFETCH(QString, since);
    QFETCH(int, exitCode);
    QFETCH(QStringList, devices);
    const CliRun listed = run({QStringLiteral("--db"), m_db, QStringLiteral("--since"), since, QStringLiteral("--csv")});
    QCOMPARE(listed.exitCode, exitCode);
    if (exitCode != 0) {
        // Both bad values give the same message, followed by the usage text.
        QCOMPARE(listed.err, QByteArray("ixo-config: --since takes a date, YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] (UTC "
                                        "unless a zone is given)\n")
                                 + recordsUsage);
        QVERIFY(listed.out.isEmpty());
        return;
    }
    QStringList listedDevices;
    const QList<QByteArray> lines = listed.out.split('\n');
    // Skips the heading at index 0 and the empty part after the last line end. Index 6 is the
    // device_id column.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            listedDevices << QString::fromUtf8(lines[i].split(',').at(6));
    }
    QCOMPARE(listedDevices, devices);
}

void TestCliRecords::filters_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("devices"); // listed, in order
    QTest::addColumn<QString>("totals");
    // TODAY comes last because its start time is the latest. The tail counts reasons of failed
    // records alone: "another chip" of the refused one does not appear.
    QTest::newRow("all") << QStringList()
                         << QStringList{u"ID0"_s, u"ID20"_s, u"ID40"_s, u"ID60"_s, u"ID80"_s, u"TODAY"_s}
                         << u"6 records: 2 done, 1 skipped, 1 refused, 2 failed; failed: 2 port lost"_s;
    QTest::newRow("one outcome") << QStringList{u"--outcome"_s, u"failed"_s} << QStringList{u"ID40"_s, u"ID60"_s}
                                 << u"2 records: 0 done, 0 skipped, 0 refused, 2 failed; failed: 2 port lost"_s;
    QTest::newRow("one station") << QStringList{u"--station"_s, u"line-2"_s} << QStringList{u"ID60"_s}
                                 << u"1 records: 0 done, 0 skipped, 0 refused, 1 failed; failed: 1 port lost"_s;
    // Without a failed record the "; failed:" tail is left out altogether.
    QTest::newRow("one template") << QStringList{u"--template"_s, u"hall"_s} << QStringList{u"ID80"_s}
                                  << u"1 records: 0 done, 0 skipped, 1 refused, 0 failed"_s;
    // The filters must hold together: ID60 failed with the same template, but at line-2, so only
    // ID40 is left.
    QTest::newRow("all of them") << QStringList{u"--outcome"_s, u"failed"_s, u"--station"_s, u"line-1"_s,
                                                u"--template"_s, u"kitchen"_s}
                                 << QStringList{u"ID40"_s}
                                 << u"1 records: 0 done, 0 skipped, 0 refused, 1 failed; failed: 1 port lost"_s;
    QTest::newRow("today") << QStringList{u"--today"_s} << QStringList{u"TODAY"_s}
                           << u"1 records: 1 done, 0 skipped, 0 refused, 0 failed"_s;
}

// The filters, alone and together, on --json lines (each with the record's
// id) and the totals line that goes with them.
void TestCliRecords::filters()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, devices);
    QFETCH(QString, totals);
    const QString db = m_dir.filePath(u"filters.sqlite"_s);
    // The first row creates the database and later rows find it. Without this test each row would
    // write the records again and the totals would no longer fit.
    if (!QFile::exists(db)) {
        Result<std::unique_ptr<RecordStore>> store = RecordStore::open(parseRecordsLocation(db).value());
        QVERIFY(store);
        QList<ProvisioningRecord> records{sampleRecord(0, RecordOutcome::Done),
                                          sampleRecord(20, RecordOutcome::Skipped, u"already provisioned"_s),
                                          sampleRecord(40, RecordOutcome::Failed, u"port lost"_s),
                                          sampleRecord(60, RecordOutcome::Failed, u"port lost"_s),
                                          sampleRecord(80, RecordOutcome::Refused, u"another chip"_s),
                                          sampleRecord(0, RecordOutcome::Done)};
        // Index 3 is ID60, 4 is ID80 and 5 the second ID0, which becomes TODAY. These changes give
        // the station, template and --today filters something to tell apart.
        records[3].station = u"line-2"_s;
        records[4].templateName = u"hall"_s;
        records[5].deviceId = u"TODAY"_s;
        // One second in the past, so the record does not lie in the future when the program
        // compares it with its own clock.
        records[5].started = QDateTime::currentDateTimeUtc().addSecs(-1);
        records[5].ended = records[5].started;
        for (const ProvisioningRecord &record : records)
            QVERIFY(store.value()->write(record).ok());
    }
    const CliRun listed = run(QStringList{u"--db"_s, db, u"--json"_s} + arguments);
    QVERIFY2(listed.exitCode == 0, listed.err.constData());
    QStringList listedDevices;
    for (const QByteArray &line : listed.out.split('\n')) {
        if (line.isEmpty())
            continue;
        // Each line has to be a complete JSON object by itself; parse() throws on anything else.
        const nlohmann::ordered_json json = nlohmann::ordered_json::parse(line.toStdString());
        QVERIFY(!json.value("id", std::string()).empty());
        listedDevices << QString::fromStdString(json.value("deviceId", std::string()));
    }
    QCOMPARE(listedDevices, devices);
    // With --json the totals go to standard error, so standard output holds JSON lines alone. In
    // table() they are part of standard output.
    QCOMPARE(QString::fromUtf8(listed.err).trimmed(), totals);
}

// --db first, then the recordsDb setting (the environment over the file),
// then the per-user data folder.
void TestCliRecords::whereTheRecordsAre()
{
    // Separate from the data folder run() would set, so this test's default database is seen by no
    // other test.
    QTemporaryDir data;
    const QString defaultFile = data.filePath(QStringLiteral("IXO/IXO Config/records.sqlite"));
    // The folder starts out empty, so opening the store has to create the IXO folders on the way.
    QVERIFY(fill(defaultFile));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    const CliRun byDefault = run({QStringLiteral("--csv")}, environment);
    QCOMPARE(byDefault.exitCode, 0);
    // Four line ends: the heading and three records.
    QCOMPARE(byDefault.out.count('\n'), 4);

    const QString settingsFile = m_dir.filePath(QStringLiteral("records.ini"));
    QFile ini(settingsFile);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Names a database that does not exist. The default one, with its three records, is still in
    // place, so "No records in" with this name proves that the setting was followed.
    ini.write("[General]\nrecordsDb=" + m_dir.filePath(QStringLiteral("nothing-here.sqlite")).toUtf8() + "\n");
    // Closing writes out the buffered text before the program reads the file.
    ini.close();
    const CliRun fromFile = run({QStringLiteral("--settings"), settingsFile}, environment);
    QCOMPARE(fromFile.exitCode, 0);
    QCOMPARE(fromFile.out, "No records in " + m_dir.filePath(QStringLiteral("nothing-here.sqlite")).toUtf8() + "\n");

    // The settings file still points to the missing database, so finding three records means that
    // the variable won.
    environment.insert(QStringLiteral("IXO_RECORDS_DB"), m_db);
    const CliRun fromEnvironment = run({QStringLiteral("--settings"), settingsFile, QStringLiteral("--csv")},
                                       environment);
    QCOMPARE(fromEnvironment.exitCode, 0);
    QCOMPARE(fromEnvironment.out.count('\n'), 4);

    // The variable still names the filled database; an empty result shows that --db comes before
    // it.
    const CliRun given = run({QStringLiteral("--db"), m_dir.filePath(QStringLiteral("other.sqlite"))}, environment);
    QCOMPARE(given.exitCode, 0);
    QVERIFY(given.out.startsWith("No records in "));
}

void TestCliRecords::missingFileIsNoRecords()
{
    const QString missing = m_dir.filePath(QStringLiteral("not-yet/records.sqlite"));
    const CliRun listed = run({QStringLiteral("--db"), missing});
    // A database that is not there yet counts as empty and not as an error.
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out, "No records in " + missing.toUtf8() + "\n");
    const CliRun exported = run({QStringLiteral("--db"), missing, QStringLiteral("--csv")});
    QCOMPARE(exported.exitCode, 0);
    QCOMPARE(exported.out.count("\r\n"), 1); // the header alone
    // Listing must not leave anything behind, neither the database file nor the folder for it.
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!QDir(m_dir.filePath(QStringLiteral("not-yet"))).exists());
}

// Each row holds the arguments and the complete text expected on standard error. The usage follows
// where the arguments themselves are misused; it is left out when a database or an id cannot be
// used.
void TestCliRecords::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("a folder") << QStringList{QStringLiteral("--db"), m_dir.path()}
                              << QStringLiteral("ixo-config: cannot use the records database ") + m_dir.path()
                                     + QStringLiteral(": it is a folder\n");
    // The message must not repeat the address, since that would print the password as well; the
    // exact comparison in refused() ensures it.
    QTest::newRow("password in the address")
        << QStringList{QStringLiteral("--db"), QStringLiteral("postgresql://line:Secret-42@db/records")}
        << QStringLiteral("ixo-config: the records database address holds a password; put the password in the "
                          "PostgreSQL password file (~/.pgpass or the file PGPASSFILE names) or in PGPASSWORD, not "
                          "in the address\n");
    QTest::newRow("a file argument") << QStringList{QStringLiteral("records.sqlite")}
                                     << QStringLiteral("ixo-config: records takes no FILE (give the database with "
                                                       "--db)\n")
                                            + QString::fromUtf8(recordsUsage);
    QTest::newRow("another command's option")
        << QStringList{QStringLiteral("--parallel"), QStringLiteral("2")}
        << QStringLiteral("ixo-config: records does not take --parallel\n") + QString::fromUtf8(recordsUsage);
    QTest::newRow("no such outcome")
        << QStringList{QStringLiteral("--outcome"), QStringLiteral("ok")}
        << QStringLiteral("ixo-config: --outcome takes done, skipped, refused or failed\n")
               + QString::fromUtf8(recordsUsage);
    QTest::newRow("csv and json") << QStringList{QStringLiteral("--csv"), QStringLiteral("--json")}
                                  << QStringLiteral("ixo-config: give --csv or --json, not both\n")
                                         + QString::fromUtf8(recordsUsage);
    // The message names the option that does not go with --log, here --today.
    QTest::newRow("a log and a list")
        << QStringList{QStringLiteral("--log"), QStringLiteral("ID0"), QStringLiteral("--today")}
        << QStringLiteral("ixo-config: --log ID prints one record's log: leave out --today\n")
               + QString::fromUtf8(recordsUsage);
    // An unknown id is an error with code 2, unlike a record that exists but has no log, which
    // deviceLog() expects to end with 0. m_db is already set, as initTestCase() runs before this.
    QTest::newRow("the log of no record")
        << QStringList{QStringLiteral("--log"), QStringLiteral("no-such-id"), QStringLiteral("--db"), m_db}
        << QStringLiteral("ixo-config: no record has the id no-such-id in ") + m_db
               + QStringLiteral(" (records --json lists the ids)\n");
}

void TestCliRecords::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CliRun listed = run(arguments);
    QCOMPARE(listed.exitCode, 2);
    // Compares the whole text, so an extra warning or a missing usage would fail as well.
    QCOMPARE(QString::fromUtf8(listed.err), error);
    QVERIFY(listed.out.isEmpty());
}

// Labels again for the done records listed: one file a done board, whose
// QR code a real decoder reads back; a wrong label setting or folder stops
// before anything is written.
void TestCliRecords::labels()
{
    const QString folder = m_dir.filePath(u"labels"_s);
    QProcessEnvironment environment;
    // The label settings are given as variables here, which saves writing a settings file.
    environment.insert(u"IXO_LABEL_FORMAT"_s, u"png"_s);
    const CliRun written = run({u"--db"_s, m_db, u"--labels"_s, folder}, environment);
    QCOMPARE(written.exitCode, 0);
    // The file name joins the device id and the MAC address without its colons: ID0 and
    // AA:BB:CC:DD:EE:00 give ID0_AABBCCDDEE00.png.
    const QString path = QDir(folder).filePath(u"ID0_AABBCCDDEE00.png"_s);
    QCOMPARE(QString::fromUtf8(written.err), u"/dev/ttyUSB0: label "_s + path + u'\n');
    // One file for three records, since the other two are skipped and failed.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"ID0_AABBCCDDEE00.png"_s});
    QProcess zbar;
    zbar.start(u"zbarimg"_s, {u"--quiet"_s, u"--raw"_s, path});
    // Also false when zbarimg is not installed, so the test fails then and is not skipped.
    QVERIFY(zbar.waitForFinished(30000));
    QCOMPARE(zbar.readAllStandardOutput().trimmed(), QByteArray("ID:ID0 MAC:AA:BB:CC:DD:EE:00"));

    // Added to the format set above, so the size is the one setting that is wrong.
    environment.insert(u"IXO_LABEL_SIZE"_s, u"5x3"_s);
    const CliRun badSize = run({u"--db"_s, m_db, u"--labels"_s, m_dir.filePath(u"other"_s)}, environment);
    QCOMPARE(badSize.exitCode, 2);
    QVERIFY2(badSize.err.startsWith("ixo-config: labelSize (IXO_LABEL_SIZE): the label size 5x3 mm is out of range"),
             badSize.err.constData());
    QVERIFY(badSize.out.isEmpty());
    // The size is judged before the folder is made, so a refused run leaves no empty folder.
    QVERIFY(!QDir(m_dir.filePath(u"other"_s)).exists());

    // The folder named here is the database file itself, so it cannot be created.
    const CliRun intoFile = run({u"--db"_s, m_db, u"--labels"_s, m_db});
    QCOMPARE(intoFile.exitCode, 2);
    QCOMPARE(QString::fromUtf8(intoFile.err), u"ixo-config: cannot make the labels folder "_s + m_db + u'\n');
}

// The same records in a shared PostgreSQL database: listed while the server
// runs, a clear reason when it does not.
void TestCliRecords::postgres()
{
    PostgresServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    QVERIFY2(server.createDatabase(QStringLiteral("line"), QStringLiteral("station"), QStringLiteral("st4tion-pw")),
             qPrintable(server.error()));
    // The address carries no password, as records refuses one that does; the program gets it
    // through the password file set below.
    const QString url = server.url(QStringLiteral("line"), QStringLiteral("station"));
    QVERIFY(fill(url));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("IXO_RECORDS_DB"), url);
    environment.insert(QStringLiteral("PGPASSFILE"), server.passFile());
    const CliRun exported = run({QStringLiteral("--csv")}, environment);
    QCOMPARE(exported.exitCode, 0);
    const CliRun local = run({QStringLiteral("--csv"), QStringLiteral("--db"), m_db});
    // Both databases were filled from threeRecords(), so the complete export must be equal, which
    // covers times, empty columns and special characters.
    QCOMPARE(exported.out, local.out);

    QVERIFY(server.stop());
    // Runs with the same address and password file as before, so the stopped server is the one
    // difference.
    const CliRun down = run({}, environment);
    QCOMPARE(down.exitCode, 2);
    // The host between "@" and the port is empty because the connection goes through a socket,
    // whose place follows in the host= parameter.
    QVERIFY2(down.err.startsWith("ixo-config: cannot use the records database postgresql://station@:5432/line?host="),
             down.err.constData());
    // Part of the PostgreSQL client library's own message, which shows that the underlying reason
    // is passed on to the user.
    QVERIFY2(down.err.contains("connection to server on socket"), down.err.constData());
}

// deviceLog() is defined after this line. That works because the class already declares it and the
// generated code needs no more than the declaration.
QTEST_GUILESS_MAIN(TestCliRecords)
#include "tst_cli_records.moc"

// One record's device log, line by line and safe for a terminal; the lists
// never carry it.
void TestCliRecords::deviceLog()
{
    const QString db = m_dir.filePath(QStringLiteral("logs.sqlite"));
    {
        // The block ends the store's life, and so closes the database, before the program is run
        // on it.
        Result<std::unique_ptr<RecordStore>> store = RecordStore::open(parseRecordsLocation(db).value());
        QVERIFY(store);
        ProvisioningRecord withLog = sampleRecord(0, RecordOutcome::Done);
        // The ids are set by hand so that --log can name them below.
        withLog.id = QStringLiteral("with-log");
        withLog.deviceLog = QStringLiteral("ttyUSB0: {\"type\":\"getkey\"}\nttyUSB0: boot \x1b[2J noise\nttyUSB0: "
                                           "register sucsess\n");
        ProvisioningRecord without = sampleRecord(20, RecordOutcome::Failed, QStringLiteral("no answer"));
        without.id = QStringLiteral("without-log");
        QVERIFY(store.value()->write(withLog));
        QVERIFY(store.value()->write(without));
    }
    const CliRun log = run({QStringLiteral("--log"), QStringLiteral("with-log"), QStringLiteral("--db"), db});
    QCOMPARE(log.exitCode, 0);
    // The escape character becomes a space, which next to the one already there makes two before
    // "[2J". The line ends stay, so the log keeps its three lines.
    QCOMPARE(log.out, QByteArray("ttyUSB0: {\"type\":\"getkey\"}\nttyUSB0: boot  [2J noise\nttyUSB0: register "
                                 "sucsess\n"));
    QVERIFY(log.err.isEmpty());

    const CliRun none = run({QStringLiteral("--log"), QStringLiteral("without-log"), QStringLiteral("--db"), db});
    // The record exists, so this is no error. The note goes to standard error, and a log
    // redirected to a file stays empty.
    QCOMPARE(none.exitCode, 0);
    QVERIFY(none.out.isEmpty());
    QCOMPARE(none.err, QByteArray("Record without-log keeps no device log (it was written before records kept "
                                  "one)\n"));

    for (const QString &format : {QStringLiteral("--json"), QStringLiteral("--csv")}) {
        const CliRun listed = run({format, QStringLiteral("--db"), db});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(!listed.out.contains("register sucsess"), listed.out.constData());
        QVERIFY(!listed.out.contains("deviceLog"));
        // "ID0" does not occur within "ID20", so the count of 1 belongs to the record with the
        // log.
        QCOMPARE(listed.out.count("ID0"), 1); // the record is listed, without its log
    }
}
