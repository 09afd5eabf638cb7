#pragma once

#include "model/result.h"

#include <QSqlDatabase>

// The tables of the records, the same for SQLite and PostgreSQL. Times are
// ISO 8601 texts in UTC (records/record.h), so both databases compare and
// sort them alike.
namespace RecordSchema {

// The version this program writes, kept in the one row of schema_version.
inline constexpr int Version = 3;

// The version a database holds: 0 when it has no tables yet.
Result<int> versionOf(QSqlDatabase &database);

// Creates what is missing, or upgrades the tables of an older version
// where they are, in one transaction, and stamps the version.
// A database of a newer version than this program knows is refused.
Result<void> create(QSqlDatabase &database);

} // namespace RecordSchema
