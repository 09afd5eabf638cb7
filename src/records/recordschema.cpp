#include "records/recordschema.h"

#include "records/recordfields.h"
#include "records/sqlstatement.h"

#include <QStringList>

namespace RecordSchema {

namespace {

// The records table's columns are the fields' (records/recordfields.h).
QStringList createVersion1()
{
    return {
    QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                   " id INTEGER PRIMARY KEY CHECK (id = 1),"
                   " version INTEGER NOT NULL)"),
    RecordFields::createTable(1),
    QStringLiteral("CREATE INDEX IF NOT EXISTS records_by_device ON records (mac, template_sha256, outcome)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS records_by_start ON records (started_at)"),
    // One attempt at a time per device and template, across stations.
    QStringLiteral("CREATE TABLE IF NOT EXISTS claims ("
                   " mac TEXT NOT NULL,"
                   " template_sha256 TEXT NOT NULL,"
                   " attempt_id TEXT NOT NULL UNIQUE,"
                   " station TEXT NOT NULL,"
                   " port TEXT NOT NULL,"
                   " process_id BIGINT NOT NULL,"
                   " claimed_at TEXT NOT NULL,"
                   " expires_at TEXT NOT NULL,"
                   " PRIMARY KEY (mac, template_sha256))"),
    };
}

// What each version adds to the one before it, from version 2 on: statements
// that work on SQLite and PostgreSQL alike, so a database written by an
// older program is brought up to date where it is.
struct Upgrade
{
    int to;
    QStringList statements;
};

// Built on first use: it reads the fields' table of another file.
const QList<Upgrade> &upgrades()
{
    static const QList<Upgrade> list = {
    // Claims are leases: a running attempt renews its claim, and a claim
    // whose holder stopped renewing lapses at expires_at. renewed_at is the
    // holder's last sign of life (NULL for a claim of version 1).
    {2, {QStringLiteral("ALTER TABLE claims ADD COLUMN renewed_at TEXT")}},
    // Each record keeps its device's log (NULL in the records before).
    {3, RecordFields::addedColumns(3)},
    };
    return list;
}

bool hasVersionTable(QSqlDatabase &database)
{
    return database.tables().contains(QStringLiteral("schema_version"));
}

} // namespace

Result<int> versionOf(QSqlDatabase &database)
{
    if (!hasVersionTable(database))
        return 0;
    Result<QSqlQuery> query = runStatement(database, QStringLiteral("SELECT version FROM schema_version WHERE id = 1"));
    if (!query)
        return query.error();
    return query->next() ? query->value(0).toInt() : 0;
}

Result<void> create(QSqlDatabase &database)
{
    const Result<int> found = versionOf(database);
    if (!found)
        return found.error();
    if (found.value() > Version) {
        return Failure{QStringLiteral("the records were written by a newer program (schema version %1; this one "
                                      "knows up to %2): update IXO Config")
                           .arg(found.value())
                           .arg(Version)};
    }
    if (found.value() == Version)
        return {};

    SqlTransaction transaction(database);
    if (!transaction.error().isEmpty())
        return Failure{transaction.error()};
    int version = found.value();
    if (version == 0) {
        for (const QString &statement : createVersion1()) {
            if (Result<QSqlQuery> done = runStatement(database, statement); !done)
                return done.error();
        }
        if (Result<QSqlQuery> stamped = runStatement(
                database,
                QStringLiteral("INSERT INTO schema_version (id, version) VALUES (1, ?) ON CONFLICT (id) DO NOTHING"),
                {1});
            !stamped)
            return stamped.error();
    }
    // The version row is locked before the version is read again: of two
    // stations upgrading at once, the second waits for the first and then
    // finds nothing left to do.
    if (Result<QSqlQuery> locked
        = runStatement(database, QStringLiteral("UPDATE schema_version SET version = version WHERE id = 1"));
        !locked)
        return locked.error();
    Result<QSqlQuery> current = runStatement(database, QStringLiteral("SELECT version FROM schema_version WHERE id = 1"));
    if (!current)
        return current.error();
    version = current->next() ? current->value(0).toInt() : 1;
    for (const Upgrade &upgrade : upgrades()) {
        if (upgrade.to <= version)
            continue;
        for (const QString &statement : upgrade.statements) {
            if (Result<QSqlQuery> done = runStatement(database, statement); !done)
                return done.error();
        }
        version = upgrade.to;
    }
    if (Result<QSqlQuery> stamped
        = runStatement(database, QStringLiteral("UPDATE schema_version SET version = ? WHERE id = 1"), {version});
        !stamped)
        return stamped.error();
    return transaction.commit();
}

} // namespace RecordSchema
