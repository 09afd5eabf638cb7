/*
 * Keeps the provisioning records and the claims that stop two attempts from working on the same
 * device and template at once. A store comes from open(), which connects, brings the schema up to
 * date when writing, and notes the version found when reading. An attempt then goes through
 * claim(), renew() while it runs, and write(), which stores its record and frees its claim in one
 * transaction. A failed statement passed through noteFailure() marks the connection broken, and
 * the next call that checks the mark reconnects first. Reading from a database without tables
 * gives empty results rather than errors.
 */
#include "records/recordstore.h"

#include "records/recordfields.h"
#include "records/recordschema.h"
#include "records/sqlstatement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

#include <mutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace {

const QString HiddenText = QStringLiteral("[hidden]");
// Shorter texts would hide parts of ordinary words.
constexpr qsizetype ShortestSecret = 4;

QString driverName(RecordsLocation::Kind kind)
{
    return kind == RecordsLocation::Kind::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString driverPackage(RecordsLocation::Kind kind)
{
    return kind == RecordsLocation::Kind::SQLite ? QStringLiteral("libqt6sql6-sqlite")
                                                 : QStringLiteral("libqt6sql6-psql");
}

// A process of this station that ended without writing its record cannot
// come back for its claim.
bool processRuns(qint64 pid)
{
#ifdef Q_OS_UNIX
    // kill() takes zero and negative numbers as process groups, so they must not reach it as a
    // process id.
    if (pid <= 0)
        return false;
    // Signal 0 sends nothing and only checks that the process exists. EPERM means that it does
    // exist but belongs to another user, so it counts as running.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    Q_UNUSED(pid);
    return true; // its claim runs out instead
#endif
}

// Qt SQL's own warnings (a connection dropped by a server that went away,
// a statement on a closed connection) are raw driver texts: every failure
// reaches the user through the store's own results, with its reason, so
// those are dropped; all other messages go where they went.
QtMessageHandler previousHandler = nullptr;

void dropDriverWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QStringList driverPrefixes{QStringLiteral("QPSQL"), QStringLiteral("QSQLITE"),
                                            QStringLiteral("QSqlDatabase"), QStringLiteral("QSqlQuery")};
    // Both conditions must hold: a warning with another prefix, or a driver text of another
    // severity, still goes on to the previous handler.
    if (type == QtWarningMsg) {
        for (const QString &prefix : driverPrefixes) {
            if (message.startsWith(prefix))
                return;
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// Installed once per process, however many stores are opened. A second installation would get
// dropDriverWarnings() back as the previous handler, which would then call itself without end.
void quietDriverWarnings()
{
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = qInstallMessageHandler(dropDriverWarnings); });
}

// The null still carries the type QString, so the driver binds it as a text column's NULL.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// The drivers bind a null QString as NULL; an empty text is a text.
QString nonNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

QString ClaimAnswer::reason() const
{
    switch (kind) {
    case Kind::Claimed:
        return QString();
    case Kind::AlreadyDone:
        return AlreadyProvisioned;
    case Kind::HeldElsewhere:
        return QStringLiteral("held by another attempt (") + holder + u')';
    }
    return QString();
}

RecordStore::RecordStore(RecordsLocation location, Options options, QString connectionName)
    : m_location(std::move(location))
    , m_options(std::move(options))
    , m_connectionName(std::move(connectionName))
{
}

// Qt wants no QSqlDatabase object left on a connection when it is removed, so the member is
// replaced by an empty one first. A store that never got a connection, for a missing file opened
// for reading, skips the close.
RecordStore::~RecordStore()
{
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

int RecordStore::schemaVersion()
{
    return RecordSchema::Version;
}

Result<std::unique_ptr<RecordStore>> RecordStore::open(const RecordsLocation &location)
{
    return open(location, Options{});
}

Result<std::unique_ptr<RecordStore>> RecordStore::open(const RecordsLocation &location, Options options)
{
    // Every failure of open() names the database through display(), which leaves out the
    // connection options.
    const auto fail = [&location](const QString &reason) {
        return Failure{QStringLiteral("cannot use the records database ") + location.display()
                          + QStringLiteral(": ") + reason};
    };
    quietDriverWarnings();
    const QString driver = driverName(location.kind);
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        return fail(QStringLiteral("Qt's ") + driver + QStringLiteral(" driver is not installed (Debian package ")
                    + driverPackage(location.kind) + u')');
    }

    // Read before the options are moved into the store below; afterwards they could no longer be
    // relied on.
    const bool write = options.access == Access::Write;
    // Qt keeps connections by name in one list for the whole process, and adding a name again
    // replaces the connection that had it. The random id gives each store a connection of its own.
    std::unique_ptr<RecordStore> store(new RecordStore(
        location, std::move(options), QStringLiteral("ixo-records-") + QUuid::createUuid().toString(QUuid::Id128)));

    if (location.kind == RecordsLocation::Kind::SQLite) {
        const QFileInfo file(location.path);
        // SQLite creates a missing file when it opens one. Reading must not leave an empty
        // database behind, so the store is returned marked as empty, without a connection, and the
        // read methods answer from that mark.
        if (!write && !file.exists()) {
            store->m_empty = true;
            return store;
        }
        if (file.isDir())
            return fail(QStringLiteral("it is a folder"));
        if (!QDir().mkpath(file.absolutePath()))
            return fail(QStringLiteral("cannot create the folder ") + file.absolutePath());
    }

    store->m_db = QSqlDatabase::addDatabase(driver, store->m_connectionName);
    QSqlDatabase &db = store->m_db;
    if (location.kind == RecordsLocation::Kind::SQLite) {
        db.setDatabaseName(location.path);
        // How long a statement waits for a lock that another connection holds on the file before
        // it fails, in milliseconds.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(store->m_options.busyTimeout.count()));
    } else {
        db.setHostName(location.host);
        if (location.port > 0)
            db.setPort(location.port);
        db.setDatabaseName(location.database);
        db.setUserName(location.user);
        db.setConnectOptions(location.options.join(u';'));
    }
    if (Result<void> connected = store->connect(); !connected)
        return fail(connected.error().reason);

    // create() returns early without writing when the schema is already current, so a successful
    // create() does not show that the database takes writes. proveWritable() finds that out now,
    // before a device has been worked on.
    if (write) {
        if (Result<void> created = RecordSchema::create(db); !created)
            return fail(created.error().reason);
        if (Result<void> proven = store->proveWritable(); !proven)
            return fail(proven.error().reason);
        store->m_version = RecordSchema::Version;
    } else {
        const Result<int> version = RecordSchema::versionOf(db);
        if (!version)
            return fail(version.error().reason);
        if (version.value() > RecordSchema::Version)
            return fail(QStringLiteral("the records were written by a newer program (schema version %1): update "
                                       "IXO Config")
                            .arg(version.value()));
        // Version 0 means there is no schema yet, so there is no records table to ask. Older
        // versions are read as they are, without an upgrade, and record() uses m_version to pick
        // the columns they have.
        store->m_empty = version.value() == 0;
        store->m_version = version.value();
    }
    return store;
}

// Opens the connection, or opens it anew, and applies the settings that belong to a session. These
// are lost with the connection: SQLite's synchronous and PostgreSQL's statement_timeout go back to
// their defaults, which is why every reconnect comes through here too.
Result<void> RecordStore::connect()
{
    if (m_db.isOpen())
        m_db.close();
    if (!m_db.open())
        return Failure{sqlErrorText(m_db.lastError())};
    m_broken = false;
    const bool write = m_options.access == Access::Write;
    if (m_location.kind == RecordsLocation::Kind::SQLite) {
        // WAL lets readers go on while a station writes. A committed record
        // is in the WAL file when its commit returns, so a program killed
        // right after keeps it; NORMAL leaves the flush to the disk to the
        // checkpoints (a power cut may cost the last records), which makes a
        // record a hundred times cheaper than FULL (docs/performance.md).
        for (const QString &pragma : {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL")}) {
            // The journal mode is kept in the database file itself, so setting it may write to the
            // file; a reader leaves it as it finds it.
            if (!write && pragma.contains(u"journal_mode"))
                continue;
            if (Result<QSqlQuery> set = runStatement(m_db, pragma); !set)
                return set.error();
        }
        return {};
    }
    // The statements run on the thread of the serial ports: a server that
    // stalls ends a statement with an error in bounded time rather than
    // holding every port's timers.
    if (Result<QSqlQuery> set = runStatement(m_db, QStringLiteral("SELECT set_config('statement_timeout', ?, false)"),
                                             {QString::number(m_options.statementTimeout.count())});
        !set)
        return set.error();
    return {};
}

// Does nothing while the connection is in order. The public methods call it before they start a
// transaction, as reopening in the middle of one would lose its earlier statements.
Result<void> RecordStore::reconnectIfBroken()
{
    if (!m_broken)
        return {};
    if (Result<void> connected = connect(); !connected) {
        // connect() clears the mark as soon as the connection opens, before its settings are
        // applied. If one of those fails, the mark has to be set again, or the next call would go
        // on with a half-prepared connection.
        m_broken = true;
        return Failure{QStringLiteral("cannot reconnect: ") + connected.error().reason};
    }
    return {};
}

// Passes the result through unchanged. It does not tell a lost connection from any other error, so
// the cost of a wrong guess is one needless reopening. Answers such as "held elsewhere" are
// values, not failures, and do not set the mark.
template <typename T>
Result<T> RecordStore::noteFailure(Result<T> result)
{
    if (!result)
        m_broken = true;
    return result;
}

// A write that changes nothing, committed: it fails as a record would
// (locked, read-only, no space left, no right to write).
Result<void> RecordStore::proveWritable()
{
    SqlTransaction transaction(m_db);
    if (!transaction.error().isEmpty())
        return Failure{transaction.error()};
    if (Result<QSqlQuery> touched
        = runStatement(m_db, QStringLiteral("UPDATE schema_version SET version = version WHERE id = 1"));
        !touched)
        return touched.error();
    return transaction.commit();
}

// All claim times come from here, so a clock given in the options moves the start and the end of a
// lease together.
QDateTime RecordStore::now() const
{
    return m_options.clock ? m_options.clock().toUTC() : QDateTime::currentDateTimeUtc();
}

QString RecordStore::hiddenMark()
{
    return HiddenText;
}

// Replaces the station's secrets first and the device's after them, without regard to case. A
// secret of 3 characters is left alone, one of 4 is replaced wherever it occurs, also inside a
// longer word.
QString RecordStore::hidden(QString text, const QStringList &deviceSecrets) const
{
    for (const QStringList *secrets : {&m_options.secrets, &deviceSecrets}) {
        for (const QString &secret : *secrets) {
            if (secret.size() >= ShortestSecret)
                text.replace(secret, HiddenText, Qt::CaseInsensitive);
        }
    }
    return text;
}

Result<ClaimAnswer> RecordStore::claim(const ClaimRequest &request)
{
    if (m_options.access != Access::Write)
        return Failure{QStringLiteral("the records database is open for reading only")};
    if (Result<void> connected = reconnectIfBroken(); !connected)
        return connected.error();
    return noteFailure(tryClaim(request));
}

// Moves the end of the lease to now plus the lease time: with a lease of 10 minutes, a renewal at
// 12:00 makes it end at 12:10. False means that no claim with this id is left, because it was
// released or because another attempt removed it after it lapsed.
Result<bool> RecordStore::renew(const QString &attemptId)
{
    if (m_options.access != Access::Write)
        return Failure{QStringLiteral("the records database is open for reading only")};
    if (Result<void> connected = reconnectIfBroken(); !connected)
        return connected.error();
    const QDateTime renewedAt = now();
    Result<QSqlQuery> renewed = noteFailure(runStatement(
        m_db, QStringLiteral("UPDATE claims SET expires_at = ?, renewed_at = ? WHERE attempt_id = ?"),
        {recordTimeText(renewedAt.addMSecs(m_options.claimLease.count())), recordTimeText(renewedAt),
         nonNull(attemptId)}));
    if (!renewed)
        return renewed.error();
    return renewed->numRowsAffected() == 1;
}

// Everything runs in one transaction, and only the commit at the end makes the claim count. Each
// earlier return undoes the removal of old claims as well as the new one. The steps are: drop a
// lapsed claim, insert the new one, look at the holder if that failed, then look for a finished
// record.
Result<ClaimAnswer> RecordStore::tryClaim(const ClaimRequest &request)
{
    const QDateTime claimedAt = now();
    ClaimAnswer answer;
    answer.attemptId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QVariantList key{nonNull(request.mac), nonNull(request.templateSha256)};

    SqlTransaction transaction(m_db);
    if (!transaction.error().isEmpty())
        return Failure{transaction.error()};

    // A claim whose attempt never ended frees the device after its time.
    if (Result<QSqlQuery> expired = runStatement(
            m_db, QStringLiteral("DELETE FROM claims WHERE mac = ? AND template_sha256 = ? AND expires_at < ?"),
            key + QVariantList{recordTimeText(claimedAt)});
        !expired)
        return expired.error();

    // Tries to take the key and tells whether it did. A conflict on device and template is not an
    // error here: the insert then changes no row, and the count of 0 becomes false. It is a lambda
    // because it may run a second time, after an abandoned claim is dropped.
    const auto insertClaim = [&]() -> Result<bool> {
        Result<QSqlQuery> inserted = runStatement(
            m_db,
            QStringLiteral("INSERT INTO claims (mac, template_sha256, attempt_id, station, port, process_id, "
                           "claimed_at, expires_at, renewed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT (mac, template_sha256) DO NOTHING"),
            key
                + QVariantList{answer.attemptId, nonNull(request.station), nonNull(request.port),
                               QCoreApplication::applicationPid(),
                               recordTimeText(claimedAt),
                               recordTimeText(claimedAt.addMSecs(m_options.claimLease.count())),
                               recordTimeText(claimedAt)});
        if (!inserted)
            return inserted.error();
        return inserted->numRowsAffected() == 1;
    };

    // The claim comes first and the look for a "done" record after it: once
    // the claim is in, an attempt that wrote "done" has committed before it
    // (writing releases the claim in the same transaction), so the look
    // below sees its record.
    Result<bool> claimed = insertClaim();
    if (!claimed)
        return claimed.error();
    if (!claimed.value()) {
        Result<QSqlQuery> holder = runStatement(
            m_db,
            QStringLiteral("SELECT attempt_id, station, port, process_id, claimed_at, renewed_at FROM claims "
                           "WHERE mac = ? AND template_sha256 = ?"),
            key);
        if (!holder)
            return holder.error();
        if (holder->next()) {
            const QString station = holder->value(1).toString();
            const qint64 pid = holder->value(3).toLongLong();
            // A process id means something only on the station that gave it, so a claim of another
            // station is never judged by it. A claim with this process's own id belongs to another
            // attempt in this program, which is alive, and it must stay.
            const bool abandoned = station == request.station && pid != QCoreApplication::applicationPid()
                                   && !processRuns(pid);
            answer.holder = QStringLiteral("station ") + station + QStringLiteral(", port ")
                            + holder->value(2).toString() + QStringLiteral(", since ")
                            + holder->value(4).toString();
            // The renewal time is NULL for a claim written before version 3 of the schema's claims
            // had one, that is, by version 1.
            if (!holder->value(5).isNull())
                answer.holder += QStringLiteral(", renewed ") + holder->value(5).toString();
            if (abandoned) {
                // Deletes by attempt id, not by device and template, so that a new claim that has
                // taken the key in the meantime is not removed.
                if (Result<QSqlQuery> dropped = runStatement(
                        m_db, QStringLiteral("DELETE FROM claims WHERE attempt_id = ?"), {holder->value(0)});
                    !dropped)
                    return dropped.error();
                // The second insert can lose as well, if another station takes the freed key
                // first; the check below then reports the claim as held.
                claimed = insertClaim();
                if (!claimed)
                    return claimed.error();
            }
        }
        if (!claimed.value()) {
            answer.kind = ClaimAnswer::Kind::HeldElsewhere;
            answer.attemptId.clear();
            return answer; // the transaction rolls back
        }
        // The text was filled in from the abandoned claim, and the answer is now a claim of our
        // own, which has no other holder.
        answer.holder.clear();
    }

    // A request to provision again skips the look for a finished record, but not the claim: it
    // still cannot run beside another attempt.
    if (!request.again) {
        Result<QSqlQuery> done = runStatement(
            m_db,
            QStringLiteral("SELECT id FROM records WHERE mac = ? AND template_sha256 = ? AND outcome = ? LIMIT 1"),
            key + QVariantList{outcomeText(RecordOutcome::Done)});
        if (!done)
            return done.error();
        if (done->next()) {
            answer.kind = ClaimAnswer::Kind::AlreadyDone;
            answer.attemptId.clear();
            return answer; // the transaction rolls back
        }
    }
    if (Result<void> committed = transaction.commit(); !committed)
        return committed.error();
    return answer;
}

// Takes the record by copy because it may fill in the id. That happens before the first try, so
// both tries write the same id. For the claim to be released, the id must be the attemptId that
// claim() returned.
Result<void> RecordStore::write(ProvisioningRecord record, const QStringList &deviceSecrets)
{
    if (m_options.access != Access::Write)
        return Failure{QStringLiteral("the records database is open for reading only")};
    if (record.id.isEmpty())
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A connection lost since the last statement (a server restarted
    // between two devices) is opened again, once, before the record is
    // given up.
    if (Result<void> connected = reconnectIfBroken(); !connected)
        return connected.error();
    Result<void> written = noteFailure(tryWrite(record, deviceSecrets));
    // Only PostgreSQL gets a second try, as its server can go away between two statements. With
    // SQLite the first error is final, and the wait for locks has already been spent by the busy
    // timeout.
    if (written || m_location.kind != RecordsLocation::Kind::PostgreSQL)
        return written;
    // noteFailure() has just set the mark, so this does reconnect. If it fails, the message gives
    // both reasons: why the write failed and why the server cannot be reached.
    if (Result<void> connected = reconnectIfBroken(); !connected)
        return Failure{written.error().reason + QStringLiteral("; ") + connected.error().reason};
    return noteFailure(tryWrite(record, deviceSecrets));
}

Result<void> RecordStore::tryWrite(const ProvisioningRecord &record, const QStringList &deviceSecrets)
{
    const auto text = [&](const QString &value) { return nonNull(hidden(value, deviceSecrets)); };

    SqlTransaction transaction(m_db);
    if (!transaction.error().isEmpty())
        return Failure{transaction.error()};
    QVariantList values;
    QStringList marks;
    // Values and question marks are gathered in the order of RecordFields::all(), the same order
    // the columns are listed in. The binding goes by position, so a field skipped here would shift
    // all values after it.
    for (const RecordField &field : RecordFields::all()) {
        const QVariant value = field.value(record);
        marks << QStringLiteral("?");
        // A duration is bound as the number it is; going through a text as the other fields do
        // would change its type.
        if (field.kind == RecordField::Kind::Duration) {
            values << value;
            continue;
        }
        const QString stored = field.kind == RecordField::Kind::Secret ? text(value.toString())
                                                                      : nonNull(value.toString());
        // An empty text becomes NULL only in the columns that ask for it; elsewhere it stays an
        // empty text, which a NOT NULL column accepts.
        values << (field.emptyIsNull ? textOrNull(stored) : QVariant(stored));
    }
    if (Result<QSqlQuery> inserted = runStatement(m_db,
                                                  QStringLiteral("INSERT INTO records (") + RecordFields::columnList()
                                                      + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
                                                      + u')',
                                                  values);
        !inserted)
        return inserted.error();
    // In the same transaction as the insert, so no other attempt can find the device free while
    // its record is still missing. A record written without a claim deletes nothing here, and that
    // is not an error.
    if (Result<QSqlQuery> released
        = runStatement(m_db, QStringLiteral("DELETE FROM claims WHERE attempt_id = ?"), {record.id});
        !released)
        return released.error();
    return transaction.commit();
}

// Only looks, without taking a claim, so the answer can be out of date by the time an attempt
// starts; claim() looks again under its own claim.
Result<bool> RecordStore::hasDone(const QString &mac, const QString &templateSha256)
{
    if (m_empty)
        return false;
    Result<QSqlQuery> done = runStatement(
        m_db, QStringLiteral("SELECT id FROM records WHERE mac = ? AND template_sha256 = ? AND outcome = ? LIMIT 1"),
        {nonNull(mac), nonNull(templateSha256), outcomeText(RecordOutcome::Done)});
    if (!done)
        return done.error();
    return done->next();
}

Result<QList<ProvisioningRecord>> RecordStore::records(const RecordFilter &filter)
{
    if (m_empty)
        return QList<ProvisioningRecord>();
    QString sql = QStringLiteral("SELECT ") + RecordFields::listedColumnList() + QStringLiteral(" FROM records");
    QVariantList values;
    // Each condition is added together with its value, which keeps the marks and the values in
    // step. A filter with a start time and a station gives WHERE started_at >= ? AND station = ?,
    // and an empty filter gives no WHERE at all.
    QStringList conditions;
    if (filter.since.isValid()) {
        conditions << QStringLiteral("started_at >= ?");
        values << recordTimeText(filter.since);
    }
    if (filter.outcome) {
        conditions << QStringLiteral("outcome = ?");
        values << outcomeText(*filter.outcome);
    }
    if (!filter.templateName.isEmpty()) {
        conditions << QStringLiteral("template_name = ?");
        values << filter.templateName;
    }
    if (!filter.station.isEmpty()) {
        conditions << QStringLiteral("station = ?");
        values << filter.station;
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (Result<void> connected = reconnectIfBroken(); !connected)
        return connected.error();
    // Records can start at the same moment; the id as second key gives them the same order on
    // every call.
    Result<QSqlQuery> query
        = noteFailure(runStatement(m_db, sql + QStringLiteral(" ORDER BY started_at, id"), values));
    if (!query)
        return query.error();
    return readRows(query.value(), RecordFields::listedFields());
}

// Reads one record with all its fields, also those too big for the lists. An unknown id is no
// failure but an empty optional.
Result<std::optional<ProvisioningRecord>> RecordStore::record(const QString &id)
{
    if (m_empty)
        return std::optional<ProvisioningRecord>();
    // A database of an older version, open for reading, lacks the newer
    // columns: its records read as written.
    QList<const RecordField *> fields;
    QStringList columns;
    for (const RecordField &field : RecordFields::all()) {
        // In a database of version 2, for example, a field with sinceVersion 3 is left out of the
        // SELECT and keeps the value a new record has. The fields are collected alongside the
        // columns because readRows() matches the two by position.
        if (field.sinceVersion <= m_version) {
            fields << &field;
            columns << field.column;
        }
    }
    if (Result<void> connected = reconnectIfBroken(); !connected)
        return connected.error();
    const QString sql
        = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM records WHERE id = ?");
    Result<QSqlQuery> query = noteFailure(runStatement(m_db, sql, {nonNull(id)}));
    if (!query)
        return query.error();
    Result<QList<ProvisioningRecord>> found = readRows(query.value(), fields);
    if (!found)
        return found.error();
    if (found->isEmpty())
        return std::optional<ProvisioningRecord>();
    return std::optional<ProvisioningRecord>(found->first());
}

// The fields must be in the order of the SELECT's columns. One stored value that its field does
// not accept fails the whole read, so a list is never returned with a record silently left out.
Result<QList<ProvisioningRecord>> RecordStore::readRows(QSqlQuery &query, const QList<const RecordField *> &fields)
{
    QList<ProvisioningRecord> found;
    while (query.next()) {
        ProvisioningRecord record;
        int column = 0;
        for (const RecordField *field : fields) {
            // The column number moves on before the check for a reader: a derived field has none,
            // but its column is still in the row and has to be passed over.
            const QString stored = query.value(column++).toString();
            if (field->read && !field->read(record, stored))
                return Failure{QStringLiteral("record ") + record.id + QStringLiteral(" has an unknown ")
                               + field->column + QStringLiteral(": ") + stored};
        }
        found << record;
    }
    // next() returns false at the end of the rows and on an error alike. Without this check, a
    // connection lost halfway would look like a shorter list.
    if (query.lastError().isValid())
        return Failure{sqlErrorText(query.lastError())};
    return found;
}
