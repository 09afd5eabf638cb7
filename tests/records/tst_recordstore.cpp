#include "../support/postgresserver.h"
#include "../support/reasonof.h"
#include "../support/samplerecord.h"
#include "records/recordstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString Sha = sampleRecord(0, RecordOutcome::Done).templateSha256;
const QString OtherSha = QStringLiteral("d4735e3a265e16eee03f59718b9b5d03019c07d8b6c51f90da3a666eec13ab35");
const QString Mac = QStringLiteral("AA:BB:CC:DD:EE:FF");
const QString Role = QStringLiteral("ixo");

// Seconds (and milliseconds) after a fixed start.
QDateTime at(int second, int ms = 0)
{
    return QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC).addMSecs(second * 1000 + ms);
}

RecordStore::Options readAccess()
{
    RecordStore::Options options;
    options.access = RecordStore::Access::Read;
    return options;
}

QString programPath(const QString &name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

// A records racer (another station's process) started and ready: its
// database is open.
struct Racer
{
    QProcess process;

    bool start(const QString &location, const QString &station, int holdMs, const QStringList &more = {})
    {
        process.start(programPath(QStringLiteral("recordsracer")),
                      QStringList{QStringLiteral("--db"), location, QStringLiteral("--mac"), Mac,
                                  QStringLiteral("--sha"), Sha, QStringLiteral("--station"), station,
                                  QStringLiteral("--port"), QStringLiteral("/dev/ttyUSB1"), QStringLiteral("--hold-ms"),
                                  QString::number(holdMs)}
                          + more);
        return process.waitForStarted(10000) && waitForLine("ready");
    }
    bool waitForLine(const char *text)
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(60000))
                return false;
        }
        return process.readLine().trimmed() == text;
    }
    // Written at once, not when this racer's turn to be waited for comes.
    bool go() { return process.write("go\n") == 3 && process.waitForBytesWritten(10000); }
    QByteArray finish()
    {
        process.waitForFinished(60000);
        return process.readAllStandardOutput().trimmed();
    }
};

// The tables as the first schema made them, which databases in use have.
QStringList firstSchema()
{
    return {
        QStringLiteral("CREATE TABLE schema_version (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER "
                       "NOT NULL)"),
        QStringLiteral("INSERT INTO schema_version (id, version) VALUES (1, 1)"),
        QStringLiteral("CREATE TABLE records (id TEXT PRIMARY KEY, started_at TEXT NOT NULL, ended_at TEXT NOT "
                       "NULL, duration_ms BIGINT NOT NULL, station TEXT NOT NULL, port TEXT NOT NULL, chip TEXT "
                       "NOT NULL, device_id TEXT NOT NULL, mac TEXT NOT NULL, template_name TEXT NOT NULL, "
                       "template_sha256 TEXT NOT NULL, firmware_name TEXT, firmware_sha256 TEXT, outcome TEXT "
                       "NOT NULL, reason TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE claims (mac TEXT NOT NULL, template_sha256 TEXT NOT NULL, attempt_id TEXT "
                       "NOT NULL UNIQUE, station TEXT NOT NULL, port TEXT NOT NULL, process_id BIGINT NOT NULL, "
                       "claimed_at TEXT NOT NULL, expires_at TEXT NOT NULL, PRIMARY KEY (mac, template_sha256))"),
    };
}

// Runs `statements` on the database at `location` through a connection of
// its own, as an older program would have.
bool runRaw(const QString &backend, const QString &location, const QStringList &statements)
{
    bool ok = true;
    {
        const RecordsLocation parsed = parseRecordsLocation(location).value();
        QSqlDatabase db = QSqlDatabase::addDatabase(backend == u"sqlite" ? QStringLiteral("QSQLITE")
                                                                         : QStringLiteral("QPSQL"),
                                                    QStringLiteral("older-program"));
        if (backend == u"sqlite") {
            QDir().mkpath(QFileInfo(parsed.path).absolutePath());
            db.setDatabaseName(parsed.path);
        } else {
            db.setHostName(parsed.host);
            db.setPort(parsed.port);
            db.setDatabaseName(parsed.database);
            db.setUserName(parsed.user);
        }
        ok = db.open();
        if (!ok)
            qWarning() << db.lastError().text();
        for (const QString &statement : statements) {
            if (!ok)
                break;
            QSqlQuery query(db);
            ok = query.exec(statement);
            if (!ok)
                qWarning() << statement << query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older-program"));
    return ok;
}

} // namespace

// The records database against real SQLite files and a real PostgreSQL
// server started for the test.
class TestRecordStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void writeAndRead_data() { backends(); }
    void writeAndRead();
    void claims_data() { backends(); }
    void claims();
    void claimRunsOut_data() { backends(); }
    void claimRunsOut();
    void leaseRenewed_data() { backends(); }
    void leaseRenewed();
    void upgradesFirstSchema_data() { backends(); }
    void upgradesFirstSchema();
    void upgradesSecondSchemaWithItsRecords_data() { backends(); }
    void upgradesSecondSchemaWithItsRecords();
    void deviceLogReadOneRecordAtATime_data() { backends(); }
    void deviceLogReadOneRecordAtATime();
    void killedMidDevice_data() { backends(); }
    void killedMidDevice();
    void stationsRace_data();
    void stationsRace();
    void secretsNeverStored_data() { backends(); }
    void secretsNeverStored();
    void readAccessCreatesNothing_data() { backends(); }
    void readAccessCreatesNothing();
    void newerSchemaRefused_data() { backends(); }
    void newerSchemaRefused();
    void sqliteCannotOpen_data();
    void sqliteCannotOpen();
    void sqliteLockedByAnotherProgram();
    void sqliteReadOnly();
    void sqliteFull();
    void postgresRefused_data();
    void postgresRefused();
    void postgresServerDown();

private:
    void backends();
    // A new, empty database of the backend.
    QString freshLocation(const QString &backend);
    std::unique_ptr<RecordStore> openStore(const QString &location, RecordStore::Options options = {});
    // Every text of the database, for looking for what must not be there.
    QByteArray everything(const QString &location);

    QTemporaryDir m_dir;
    PostgresServer m_postgres;
    int m_databases = 0;
};

void TestRecordStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_postgres.start(), qPrintable(m_postgres.error()));
    QVERIFY2(m_postgres.createDatabase(QStringLiteral("ixo0"), Role, QStringLiteral("role-password-1")),
             qPrintable(m_postgres.error()));
}

void TestRecordStore::backends()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

QString TestRecordStore::freshLocation(const QString &backend)
{
    const QString name = QStringLiteral("ixo%1").arg(++m_databases);
    if (backend == u"sqlite")
        return m_dir.filePath(name + QStringLiteral("/records.sqlite"));
    if (!m_postgres.superuserSql(QStringLiteral("postgres"),
                                 QStringLiteral("\\set name '%1'\n\\set owner '%2'\n"
                                                "CREATE DATABASE :\"name\" OWNER :\"owner\";\n")
                                     .arg(name, Role)))
        qWarning() << m_postgres.error();
    return m_postgres.url(name, Role);
}

std::unique_ptr<RecordStore> TestRecordStore::openStore(const QString &location, RecordStore::Options options)
{
    const Result<RecordsLocation> parsed = parseRecordsLocation(location);
    if (!parsed) {
        qWarning() << reasonOf(parsed);
        return nullptr;
    }
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(parsed.value(), std::move(options));
    if (!store) {
        qWarning() << reasonOf(store);
        return nullptr;
    }
    return std::move(store).value();
}

QByteArray TestRecordStore::everything(const QString &location)
{
    if (!location.startsWith(u"postgresql")) {
        QByteArray bytes;
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile file(location + suffix);
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }
    const QString database = QUrl(location).path().mid(1);
    QProcess dump;
    dump.start(m_postgres.tool(QStringLiteral("pg_dump")), {QStringLiteral("-h"), m_postgres.socketDir(), QStringLiteral("-p"),
                                           QString::number(m_postgres.port()), QStringLiteral("-U"), Role,
                                           QStringLiteral("-d"), database});
    dump.waitForFinished(60000);
    return dump.readAllStandardOutput();
}

void TestRecordStore::writeAndRead()
{
    QFETCH(QString, backend);
    const QString location = freshLocation(backend);
    std::unique_ptr<RecordStore> store = openStore(location);
    QVERIFY(store);

    QList<ProvisioningRecord> written{sampleRecord(1, RecordOutcome::Done), sampleRecord(20, RecordOutcome::Skipped),
                                      sampleRecord(40, RecordOutcome::Refused),
                                      sampleRecord(30, RecordOutcome::Failed)};
    written[0].started = at(1, 125); // milliseconds are kept
    written[0].ended = at(8, 500);
    written[0].firmwareName = QStringLiteral("ixo-2.1.bin");
    written[0].firmwareSha256 = OtherSha;
    written[1].reason = AlreadyProvisioned;
    written[3].reason = QStringLiteral("port lost: No such device");
    written[2].reason = QStringLiteral("the device reports chip ESP32 but the template \"kitchen\" is made for "
                                       "ESP8266; 'quoted', \"twice\"");
    for (const ProvisioningRecord &record : std::as_const(written))
        QVERIFY(store->write(record).ok());

    // Read back by another connection: what was committed, oldest first.
    store.reset();
    store = openStore(location, readAccess());
    QVERIFY(store);
    const Result<QList<ProvisioningRecord>> read = store->records();
    QVERIFY2(read.ok(), qPrintable(reasonOf(read)));
    const QList<ProvisioningRecord> expected{written[0], written[1], written[3], written[2]};
    QCOMPARE(read->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const ProvisioningRecord &got = read->at(i);
        const ProvisioningRecord &want = expected[i];
        QVERIFY(!got.id.isEmpty());
        QCOMPARE(got.started, want.started);
        QCOMPARE(got.ended, want.ended);
        QCOMPARE(got.durationMs(), want.durationMs());
        QCOMPARE(got.station, want.station);
        QCOMPARE(got.port, want.port);
        QCOMPARE(got.chip, want.chip);
        QCOMPARE(got.deviceId, want.deviceId);
        QCOMPARE(got.mac, want.mac);
        QCOMPARE(got.templateName, want.templateName);
        QCOMPARE(got.templateSha256, want.templateSha256);
        QCOMPARE(got.firmwareName, want.firmwareName);
        QCOMPARE(got.firmwareSha256, want.firmwareSha256);
        QCOMPARE(got.outcome, want.outcome);
        QCOMPARE(got.reason, want.reason);
    }
    QCOMPARE(read->at(0).durationMs(), 7375);

    // Since a time: the records started at or after it.
    const Result<QList<ProvisioningRecord>> since = store->records({at(30)});
    QVERIFY(since.ok());
    QCOMPARE(since->size(), 2);
    QCOMPARE(since->at(0).outcome, RecordOutcome::Failed);

    // A store opened for reading writes nothing.
    QVERIFY(!store->write(sampleRecord(50, RecordOutcome::Done)).ok());
    QVERIFY(!store->claim({Mac, Sha, QStringLiteral("s"), QStringLiteral("p"), false}).ok());
}

void TestRecordStore::claims()
{
    QFETCH(QString, backend);
    std::unique_ptr<RecordStore> store = openStore(freshLocation(backend));
    QVERIFY(store);
    const ClaimRequest first{Mac, Sha, QStringLiteral("line-1"), QStringLiteral("/dev/ttyUSB0"), false};
    const ClaimRequest second{Mac, Sha, QStringLiteral("line-2"), QStringLiteral("COM3"), false};

    const Result<ClaimAnswer> taken = store->claim(first);
    QVERIFY2(taken.ok(), qPrintable(reasonOf(taken)));
    QCOMPARE(taken->kind, ClaimAnswer::Kind::Claimed);
    QVERIFY(!taken->attemptId.isEmpty());

    // While the first attempt runs, the device is taken.
    const Result<ClaimAnswer> held = store->claim(second);
    QVERIFY(held.ok());
    QCOMPARE(held->kind, ClaimAnswer::Kind::HeldElsewhere);
    // Held is no answer of its own: the reason names the holder, never
    // "already provisioned".
    QVERIFY2(held->reason().startsWith(u"held by another attempt (station line-1, port /dev/ttyUSB0, since 20"),
             qPrintable(held->reason()));
    QCOMPARE(store->hasDone(Mac, Sha).value(), false);

    // A failed attempt releases the device.
    ProvisioningRecord failed = sampleRecord(1, RecordOutcome::Failed);
    failed.id = taken->attemptId;
    failed.mac = Mac;
    QVERIFY(store->write(failed).ok());
    const Result<ClaimAnswer> retaken = store->claim(second);
    QCOMPARE(retaken->kind, ClaimAnswer::Kind::Claimed);
    QVERIFY(retaken->attemptId != taken->attemptId);

    ProvisioningRecord done = sampleRecord(2, RecordOutcome::Done);
    done.id = retaken->attemptId;
    done.mac = Mac;
    QVERIFY(store->write(done).ok());
    QCOMPARE(store->hasDone(Mac, Sha).value(), true);
    QCOMPARE(store->hasDone(Mac, OtherSha).value(), false);
    QCOMPARE(store->hasDone(QStringLiteral("AA:BB:CC:DD:EE:02"), Sha).value(), false);

    // Done once: a later attempt is answered at once.
    const Result<ClaimAnswer> again = store->claim(first);
    QCOMPARE(again->kind, ClaimAnswer::Kind::AlreadyDone);
    QCOMPARE(again->reason(), QStringLiteral("already provisioned"));
    QVERIFY(again->attemptId.isEmpty());
    // ... unless asked to provision it again, or for another template.
    ClaimRequest forced = first;
    forced.again = true;
    QCOMPARE(store->claim(forced)->kind, ClaimAnswer::Kind::Claimed);
    QCOMPARE(store->claim({Mac, OtherSha, QStringLiteral("line-1"), QStringLiteral("p"), false})->kind,
             ClaimAnswer::Kind::Claimed);
}

void TestRecordStore::claimRunsOut()
{
    QFETCH(QString, backend);
    const QString location = freshLocation(backend);
    QDateTime clock = at(0);
    RecordStore::Options options;
    options.claimLease = std::chrono::seconds(60);
    options.clock = [&clock] { return clock; };
    std::unique_ptr<RecordStore> store = openStore(location, options);
    QVERIFY(store);

    QCOMPARE(store->claim({Mac, Sha, QStringLiteral("line-1"), QStringLiteral("p"), false})->kind,
             ClaimAnswer::Kind::Claimed);
    clock = at(59);
    QCOMPARE(store->claim({Mac, Sha, QStringLiteral("line-2"), QStringLiteral("p"), false})->kind,
             ClaimAnswer::Kind::HeldElsewhere);
    clock = at(61);
    QCOMPARE(store->claim({Mac, Sha, QStringLiteral("line-2"), QStringLiteral("p"), false})->kind,
             ClaimAnswer::Kind::Claimed);
}

// A renewed claim holds a lease from its last renewal; one taken over is no
// longer its first holder's to renew.
void TestRecordStore::leaseRenewed()
{
    QFETCH(QString, backend);
    QDateTime clock = at(0);
    RecordStore::Options options;
    options.claimLease = std::chrono::seconds(60);
    options.clock = [&clock] { return clock; };
    std::unique_ptr<RecordStore> store = openStore(freshLocation(backend), options);
    QVERIFY(store);
    const ClaimRequest other{Mac, Sha, QStringLiteral("line-2"), QStringLiteral("p"), false};

    const Result<ClaimAnswer> taken = store->claim({Mac, Sha, QStringLiteral("line-1"), QStringLiteral("p"), false});
    QCOMPARE(taken->kind, ClaimAnswer::Kind::Claimed);
    clock = at(50);
    QCOMPARE(store->renew(taken->attemptId).value(), true);
    clock = at(100); // past the first lease, within the renewed one
    const Result<ClaimAnswer> held = store->claim(other);
    QCOMPARE(held->kind, ClaimAnswer::Kind::HeldElsewhere);
    QVERIFY2(held->reason().contains(u", renewed 2024-05-02T10:00:50.000Z"), qPrintable(held->reason()));
    clock = at(111);
    const Result<ClaimAnswer> lapsed = store->claim(other);
    QCOMPARE(lapsed->kind, ClaimAnswer::Kind::Claimed);
    QCOMPARE(store->renew(taken->attemptId).value(), false);
    QCOMPARE(store->renew(lapsed->attemptId).value(), true);
}

// A database of the first schema, with a claim in it, is upgraded where it
// is: the claim still holds until its time, and leases work from then on.
void TestRecordStore::upgradesFirstSchema()
{
    QFETCH(QString, backend);
    const QString location = freshLocation(backend);
    QVERIFY(runRaw(backend, location,
                   firstSchema()
                       << QStringLiteral("INSERT INTO claims VALUES ('%1', '%2', 'old-attempt', 'old-station', "
                                         "'COM1', 1, '2024-05-02T10:00:00.000Z', '2024-05-02T10:15:00.000Z')")
                              .arg(Mac, Sha)));

    QDateTime clock = at(60);
    RecordStore::Options options;
    options.clock = [&clock] { return clock; };
    std::unique_ptr<RecordStore> store = openStore(location, options);
    QVERIFY(store);
    std::unique_ptr<RecordStore> reader = openStore(location, readAccess());
    QVERIFY(reader); // a version it knows
    const ClaimRequest request{Mac, Sha, QStringLiteral("line-1"), QStringLiteral("p"), false};
    const Result<ClaimAnswer> held = store->claim(request);
    QVERIFY2(held.ok(), qPrintable(reasonOf(held)));
    QCOMPARE(held->kind, ClaimAnswer::Kind::HeldElsewhere);
    QVERIFY2(held->reason().contains(u"station old-station, port COM1"), qPrintable(held->reason()));
    clock = at(15 * 60 + 1);
    const Result<ClaimAnswer> taken = store->claim(request);
    QCOMPARE(taken->kind, ClaimAnswer::Kind::Claimed);
    QCOMPARE(store->renew(taken->attemptId).value(), true);
    // Opening it again upgrades nothing twice.
    QVERIFY(openStore(location));
}

// A database of the second schema keeps its records through the upgrade
// that gives each record its device's log: a reader of the new program reads
// it as it is, a writer upgrades it where it is, and its old records read
// with no log.
void TestRecordStore::upgradesSecondSchemaWithItsRecords()
{
    QFETCH(QString, backend);
    const QString location = freshLocation(backend);
    QVERIFY(runRaw(backend, location,
                   firstSchema()
                       << QStringLiteral("ALTER TABLE claims ADD COLUMN renewed_at TEXT")
                       << QStringLiteral("UPDATE schema_version SET version = 2 WHERE id = 1")
                       << QStringLiteral("INSERT INTO records VALUES ('old-record', '2024-05-02T10:00:00.000Z', "
                                         "'2024-05-02T10:00:06.400Z', 6400, 'line-1', '/dev/ttyUSB0', 'ESP8266', "
                                         "'ID0', '%1', 'kitchen', '%2', NULL, NULL, 'done', '')")
                              .arg(Mac, Sha)));

    std::unique_ptr<RecordStore> reader = openStore(location, readAccess());
    QVERIFY(reader);
    Result<std::optional<ProvisioningRecord>> old = reader->record(QStringLiteral("old-record"));
    QVERIFY2(old.ok() && old.value(), qPrintable(reasonOf(old)));
    QCOMPARE(old.value()->mac, Mac);
    QCOMPARE(old.value()->deviceLog, QString());
    reader.reset();

    std::unique_ptr<RecordStore> store = openStore(location);
    QVERIFY(store);
    ProvisioningRecord record = sampleRecord(30, RecordOutcome::Failed, QStringLiteral("port lost"));
    record.id = QStringLiteral("new-record");
    record.deviceLog = QStringLiteral("ttyUSB0: {\"type\":\"getkey\"}\n");
    QVERIFY(store->write(record).ok());
    store.reset();

    store = openStore(location, readAccess());
    QVERIFY(store);
    const Result<std::optional<ProvisioningRecord>> added = store->record(record.id);
    QVERIFY2(added.ok() && added.value(), qPrintable(reasonOf(added)));
    QCOMPARE(added.value()->deviceLog, record.deviceLog);
    old = store->record(QStringLiteral("old-record"));
    QVERIFY(old.ok() && old.value());
    QCOMPARE(old.value()->outcome, RecordOutcome::Done);
    QCOMPARE(old.value()->deviceLog, QString());
    const Result<QList<ProvisioningRecord>> listed = store->records();
    QVERIFY(listed.ok());
    QCOMPARE(listed->size(), 2);
    // The done record of the old schema still makes its device skipped.
    std::unique_ptr<RecordStore> writer = openStore(location);
    QVERIFY(writer);
    const Result<ClaimAnswer> claim = writer->claim({Mac, Sha, QStringLiteral("line-1"), QStringLiteral("p"), false});
    QVERIFY(claim.ok());
    QCOMPARE(claim->kind, ClaimAnswer::Kind::AlreadyDone);
}

// A record's log is read with that record alone: the lists leave it out.
void TestRecordStore::deviceLogReadOneRecordAtATime()
{
    QFETCH(QString, backend);
    const QString location = freshLocation(backend);
    std::unique_ptr<RecordStore> store = openStore(location);
    QVERIFY(store);
    ProvisioningRecord withLog = sampleRecord(1, RecordOutcome::Done);
    withLog.id = QStringLiteral("with-log");
    // Lines a device may send: quotes, a NUL-free control character, UTF-8.
    withLog.deviceLog = QStringLiteral("pts/3: {\"type\":\"getkey\"}\npts/3: 'it''s' \u00e9t\u00e9 \x1b[2J\n")
                        + QString(100000, u'x') + u'\n';
    ProvisioningRecord withoutLog = sampleRecord(2, RecordOutcome::Failed, QStringLiteral("no answer"));
    withoutLog.id = QStringLiteral("without-log");
    QVERIFY(store->write(withLog).ok());
    QVERIFY(store->write(withoutLog).ok());

    const Result<QList<ProvisioningRecord>> listed = store->records();
    QVERIFY(listed.ok());
    QCOMPARE(listed->size(), 2);
    for (const ProvisioningRecord &record : listed.value())
        QVERIFY(record.deviceLog.isEmpty());

    const Result<std::optional<ProvisioningRecord>> one = store->record(withLog.id);
    QVERIFY2(one.ok() && one.value(), qPrintable(reasonOf(one)));
    QCOMPARE(one.value()->deviceLog, withLog.deviceLog);
    QCOMPARE(one.value()->deviceId, withLog.deviceId);
    QCOMPARE(one.value()->started, withLog.started);
    const Result<std::optional<ProvisioningRecord>> empty = store->record(withoutLog.id);
    QVERIFY(empty.ok() && empty.value());
    QCOMPARE(empty.value()->deviceLog, QString());
    QCOMPARE(empty.value()->reason, QStringLiteral("no answer"));
    const Result<std::optional<ProvisioningRecord>> none = store->record(QStringLiteral("no-such-id"));
    QVERIFY(none.ok());
    QVERIFY(!none.value());
    // A database file that does not exist has no record either.
    store = openStore(m_dir.filePath(QStringLiteral("nowhere/records.sqlite")), readAccess());
    QVERIFY(store);
    QVERIFY(!store->record(withLog.id).value());
}

// A station killed while it holds a device, after it finished another: the
// finished device's record is there, nothing of the one in progress (no row
// half written), and the same station takes that device again at once;
// another station finds it held until the claim runs out.
void TestRecordStore::killedMidDevice()
{
    QFETCH(QString, backend);
    const QString location = freshLocation(backend);
    std::unique_ptr<RecordStore> store = openStore(location);
    QVERIFY(store);

    const QString finished = QStringLiteral("AA:BB:CC:DD:EE:01");
    Racer racer;
    QVERIFY(racer.start(location, QSysInfo::machineHostName(), 600000, {QStringLiteral("--done-before"), finished}));
    QVERIFY(racer.go());
    QVERIFY(racer.waitForLine("claimed"));
    racer.process.kill();
    racer.process.waitForFinished(10000);

    const Result<QList<ProvisioningRecord>> records = store->records();
    QVERIFY(records.ok());
    QCOMPARE(records->size(), 1);
    QCOMPARE(records->first().mac, finished);
    QCOMPARE(records->first().outcome, RecordOutcome::Done);

    QCOMPARE(store->claim({Mac, Sha, QStringLiteral("other-station"), QStringLiteral("p"), false})->kind,
             ClaimAnswer::Kind::HeldElsewhere);
    QCOMPARE(store->claim({Mac, Sha, QSysInfo::machineHostName(), QStringLiteral("p"), false})->kind,
             ClaimAnswer::Kind::Claimed);
}

void TestRecordStore::stationsRace_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("holdMs");
    // Held while the others try: they find the claim. Not held: they may
    // come after the "done" record instead.
    for (const char *backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, device held", backend) << QString::fromLatin1(backend) << 500;
        QTest::addRow("%s, at once", backend) << QString::fromLatin1(backend) << 0;
    }
}

// Four stations record the same device at the same moment: one "done", the
// others skipped as already provisioned.
void TestRecordStore::stationsRace()
{
    QFETCH(QString, backend);
    QFETCH(int, holdMs);
    const QString location = freshLocation(backend);
    QVERIFY(openStore(location)); // the tables exist before the race

    constexpr int Stations = 4;
    std::array<Racer, Stations> racers;
    for (int i = 0; i < Stations; ++i)
        QVERIFY(racers[i].start(location, QStringLiteral("station-%1").arg(i), holdMs));
    for (Racer &racer : racers)
        QVERIFY(racer.go());
    QStringList outcomes;
    for (Racer &racer : racers)
        outcomes << QString::fromUtf8(racer.finish()).split(u'\n').last();
    outcomes.sort();
    QCOMPARE(outcomes, (QStringList{QStringLiteral("done"), QStringLiteral("skipped"), QStringLiteral("skipped"),
                                    QStringLiteral("skipped")}));

    std::unique_ptr<RecordStore> store = openStore(location, readAccess());
    const Result<QList<ProvisioningRecord>> records = store->records();
    QVERIFY(records.ok());
    QCOMPARE(records->size(), Stations);
    int done = 0;
    for (const ProvisioningRecord &record : records.value()) {
        if (record.outcome == RecordOutcome::Done)
            ++done;
        else
            QCOMPARE(record.reason, QString(AlreadyProvisioned));
    }
    QCOMPARE(done, 1);
}

void TestRecordStore::secretsNeverStored()
{
    QFETCH(QString, backend);
    const QString location = freshLocation(backend);
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ0ZXN0LXN0YXRpb24ifQ.c2VjcmV0LXNpZ25hdHVyZQ");
    const QString accessCode = QStringLiteral("abcdefghijklmn");
    const QString fileKey = QStringLiteral("8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677");
    const QString deviceKey = QStringLiteral("49443132332d41413a42423a43433a44443a45453a4646");

    RecordStore::Options options;
    options.secrets = {token, accessCode, fileKey};
    std::unique_ptr<RecordStore> store = openStore(location, options);
    QVERIFY(store);
    // A server that echoes what it was sent, a device id that is the key.
    ProvisioningRecord record = sampleRecord(1, RecordOutcome::Failed);
    record.reason = QStringLiteral("server said: bad request api=") + accessCode + QStringLiteral("&key=")
                    + deviceKey.toUpper() + QStringLiteral(" authorization: ") + token + QStringLiteral(" file key ")
                    + fileKey;
    record.deviceId = deviceKey;
    QVERIFY(store->write(record, {deviceKey}).ok());
    store.reset(); // everything on disk

    const QByteArray stored = everything(location);
    QVERIFY(stored.contains("server said: bad request api=[hidden]&key=[hidden] authorization: [hidden] file key "
                            "[hidden]"));
    for (const QString &secret : {token, accessCode, fileKey, deviceKey})
        QVERIFY2(!stored.toLower().contains(secret.toLower().toUtf8()), qPrintable(secret));
}

void TestRecordStore::readAccessCreatesNothing()
{
    QFETCH(QString, backend);
    const QString location = freshLocation(backend);
    std::unique_ptr<RecordStore> store = openStore(location, readAccess());
    QVERIFY(store);
    QCOMPARE(store->records()->size(), 0);
    QCOMPARE(store->hasDone(Mac, Sha).value(), false);
    store.reset();
    if (backend == u"sqlite")
        QVERIFY(!QFile::exists(location));
    else
        QVERIFY(!everything(location).contains("CREATE TABLE"));
}

void TestRecordStore::newerSchemaRefused()
{
    QFETCH(QString, backend);
    const QString location = freshLocation(backend);
    QVERIFY(openStore(location));
    {
        // The next version of the program has been here.
        const Result<RecordsLocation> parsed = parseRecordsLocation(location);
        QSqlDatabase db = QSqlDatabase::addDatabase(
            backend == u"sqlite" ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), QStringLiteral("newer"));
        if (backend == u"sqlite") {
            db.setDatabaseName(location);
        } else {
            db.setHostName(parsed->host);
            db.setPort(parsed->port);
            db.setDatabaseName(parsed->database);
            db.setUserName(parsed->user);
        }
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.prepare(QStringLiteral("UPDATE schema_version SET version = ?")));
        query.addBindValue(RecordStore::schemaVersion() + 1);
        QVERIFY(query.exec());
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));

    for (RecordStore::Access access : {RecordStore::Access::Read, RecordStore::Access::Write}) {
        RecordStore::Options options;
        options.access = access;
        const Result<std::unique_ptr<RecordStore>> store
            = RecordStore::open(parseRecordsLocation(location).value(), options);
        QVERIFY(!store.ok());
        QVERIFY2(reasonOf(store).contains(u"written by a newer program (schema version %1"_s.arg(
                                              RecordStore::schemaVersion() + 1)),
                 qPrintable(reasonOf(store)));
    }
}

void TestRecordStore::sqliteCannotOpen_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QFile plain(m_dir.filePath(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("not a folder");
    plain.close();
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("a-folder")));
    QFile notDatabase(m_dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notDatabase.open(QIODevice::WriteOnly));
    notDatabase.write(QByteArray(8192, 'x'));
    notDatabase.close();

    QTest::newRow("folder") << m_dir.filePath(QStringLiteral("a-folder")) << QStringLiteral("it is a folder");
    QTest::newRow("under a file") << m_dir.filePath(QStringLiteral("plain-file/records.sqlite"))
                                  << QStringLiteral("cannot create the folder ") + m_dir.filePath(QStringLiteral("plain-file"));
    QTest::newRow("not a database") << m_dir.filePath(QStringLiteral("notes.txt"))
                                    << QStringLiteral("file is not a database");
}

void TestRecordStore::sqliteCannotOpen()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    const Result<std::unique_ptr<RecordStore>> store = RecordStore::open(parseRecordsLocation(path).value());
    QVERIFY(!store.ok());
    QVERIFY2(reasonOf(store).startsWith(QStringLiteral("cannot use the records database ") + path + QStringLiteral(": ")),
             qPrintable(reasonOf(store)));
    QVERIFY2(reasonOf(store).contains(reason), qPrintable(reasonOf(store)));
}

// The sqlite3 program holds the database's write lock: a run cannot start,
// and says why; once the program lets go, it can.
void TestRecordStore::sqliteLockedByAnotherProgram()
{
    const QString location = freshLocation(QStringLiteral("sqlite"));
    QVERIFY(openStore(location));
    QProcess sqlite3;
    sqlite3.start(QStringLiteral("sqlite3"), {location});
    QVERIFY2(sqlite3.waitForStarted(10000), "the sqlite3 program (Debian package sqlite3) is needed");
    sqlite3.write("BEGIN EXCLUSIVE;\n");

    RecordStore::Options options;
    options.busyTimeout = std::chrono::milliseconds(100);
    const RecordsLocation parsed = parseRecordsLocation(location).value();
    const auto openError = [&] {
        const Result<std::unique_ptr<RecordStore>> store = RecordStore::open(parsed, options);
        return reasonOf(store);
    };
    QString reason;
    QTRY_VERIFY_WITH_TIMEOUT(!(reason = openError()).isEmpty(), 20000);
    QVERIFY2(reason.contains(u"database is locked"), qPrintable(reason));

    sqlite3.closeWriteChannel(); // ends the program and its transaction
    QVERIFY(sqlite3.waitForFinished(10000));
    QVERIFY(RecordStore::open(parsed, options).ok());
}

// A database the user may read but not write: refused at open, as a run
// would need it. Root writes any file, so under root the station runs as
// nobody.
void TestRecordStore::sqliteReadOnly()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString location = dir.filePath(QStringLiteral("records.sqlite"));
    QVERIFY(openStore(location));
    const bool root = ::geteuid() == 0;
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther
                          | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(location, readOnly & ~(QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                         | QFileDevice::ExeOther)));
    QVERIFY(QFile::setPermissions(dir.path(), readOnly));

    QProcess station;
    QStringList arguments{QStringLiteral("--db"), location, QStringLiteral("--mac"), Mac, QStringLiteral("--sha"),
                          Sha, QStringLiteral("--station"), QStringLiteral("s")};
    if (root)
        station.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"),
                                                              QStringLiteral("--regid=nogroup"),
                                                              QStringLiteral("--clear-groups"),
                                                              programPath(QStringLiteral("recordsracer"))}
                                                     + arguments);
    else
        station.start(programPath(QStringLiteral("recordsracer")), arguments);
    QVERIFY(station.waitForFinished(60000));
    const QString output = QString::fromUtf8(station.readAllStandardOutput());
    QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner);
    QCOMPARE(station.exitCode(), 1);
    QVERIFY2(output.startsWith(QStringLiteral("error: cannot use the records database ") + location), qPrintable(output));
    QVERIFY2(output.contains(u"readonly") || output.contains(u"unable to open"), qPrintable(output));
#else
    QSKIP("file permissions as on POSIX systems");
#endif
}

// A disk with no room left: refused at open, and what was there stays.
// The station's process may not grow any file (RLIMIT_FSIZE), which fails
// its writes as a full disk does.
void TestRecordStore::sqliteFull()
{
#ifdef Q_OS_UNIX
    const QString location = freshLocation(QStringLiteral("sqlite"));
    {
        std::unique_ptr<RecordStore> store = openStore(location);
        QVERIFY(store);
        QVERIFY(store->write(sampleRecord(1, RecordOutcome::Done)).ok());
    }
    QProcess station;
    station.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN); // a failed write instead of the end of the process
        const rlimit limit{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    station.start(programPath(QStringLiteral("recordsracer")),
                  {QStringLiteral("--db"), location, QStringLiteral("--mac"), Mac, QStringLiteral("--sha"), Sha,
                   QStringLiteral("--station"), QStringLiteral("s")});
    QVERIFY(station.waitForFinished(60000));
    const QString output = QString::fromUtf8(station.readAllStandardOutput());
    QCOMPARE(station.exitCode(), 1);
    QVERIFY2(output.startsWith(QStringLiteral("error: cannot use the records database ") + location), qPrintable(output));

    std::unique_ptr<RecordStore> store = openStore(location, readAccess());
    QVERIFY(store);
    QCOMPARE(store->records()->size(), 1);
#else
    QSKIP("file size limits as on POSIX systems");
#endif
}

void TestRecordStore::postgresRefused_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("reason");
    QVERIFY(m_postgres.superuserSql(QStringLiteral("postgres"),
                                    QStringLiteral("CREATE ROLE wrongpass LOGIN PASSWORD 'the-right-one';\n"
                                                   "CREATE ROLE nopass LOGIN PASSWORD 'never-given';\n"
                                                   "CREATE ROLE reader LOGIN PASSWORD 'reader-password';\n")));
    QFile passFile(m_postgres.passFile());
    QVERIFY(passFile.open(QIODevice::Append));
    passFile.write("*:*:*:wrongpass:not-the-right-one\n*:*:*:reader:reader-password\n");
    passFile.close();
    QVERIFY(m_postgres.superuserSql(QStringLiteral("postgres"),
                                    QStringLiteral("CREATE DATABASE readonly OWNER ixo;\n"
                                                   "GRANT CONNECT ON DATABASE readonly TO reader;\n")));
    QVERIFY(m_postgres.superuserSql(QStringLiteral("readonly"),
                                    QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC;\n")));

    QTest::newRow("wrong password") << m_postgres.url(QStringLiteral("ixo0"), QStringLiteral("wrongpass"))
                                    << QStringLiteral("password authentication failed for user \"wrongpass\"");
    QTest::newRow("no password") << m_postgres.url(QStringLiteral("ixo0"), QStringLiteral("nopass"))
                                 << QStringLiteral("no password supplied");
    QTest::newRow("no such database") << m_postgres.url(QStringLiteral("nowhere"), Role)
                                      << QStringLiteral("database \"nowhere\" does not exist");
    QTest::newRow("no right to write") << m_postgres.url(QStringLiteral("readonly"), QStringLiteral("reader"))
                                       << QStringLiteral("permission denied for schema public");
}

void TestRecordStore::postgresRefused()
{
    QFETCH(QString, location);
    QFETCH(QString, reason);
    const Result<std::unique_ptr<RecordStore>> store = RecordStore::open(parseRecordsLocation(location).value());
    QVERIFY(!store.ok());
    QVERIFY2(reasonOf(store).contains(reason), qPrintable(reasonOf(store)));
    QVERIFY2(reasonOf(store).startsWith(u"cannot use the records database postgresql://"), qPrintable(reasonOf(store)));
    // libpq's reason names the password file, never the password.
    QVERIFY(!reasonOf(store).contains(u"not-the-right-one"));
}

void TestRecordStore::postgresServerDown()
{
    const QString location = m_postgres.url(QStringLiteral("ixo0"), Role);
    QVERIFY(m_postgres.stop());
    const Result<std::unique_ptr<RecordStore>> store = RecordStore::open(parseRecordsLocation(location).value());
    const bool restarted = m_postgres.restart();
    QVERIFY(!store.ok());
    QVERIFY2(reasonOf(store).contains(u"connection to server on socket") && reasonOf(store).contains(u"failed"),
             qPrintable(reasonOf(store)));
    QVERIFY2(restarted, qPrintable(m_postgres.error()));
    QVERIFY(openStore(location));
}

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
