#pragma once

#include "model/result.h"

#include <QString>
#include <QStringList>

// Where the records live: an SQLite file on this station, or a PostgreSQL
// database that several stations share.
//
// A PostgreSQL database is named by a URL, as libpq's own tools take it:
//   postgresql://user@host:port/dbname?sslmode=require
//   postgresql:///dbname?host=/run/postgresql        (a Unix socket folder)
// The password is never part of it: libpq reads it from the password file
// (~/.pgpass, or the file PGPASSFILE names) or from PGPASSWORD. Anything else
// is the path of an SQLite file.
struct RecordsLocation
{
    enum class Kind { SQLite, PostgreSQL };
    Kind kind = Kind::SQLite;

    QString path; // SQLite: the absolute file path

    // PostgreSQL: "" leaves a part to libpq's defaults (PGHOST, PGUSER, ...).
    QString host; // a host name, or a Unix socket folder (starting with "/")
    int port = -1;
    QString database;
    QString user;
    // libpq connection options as "name=value" (sslmode, connect_timeout,
    // ...), checked to hold no spaces, quotes or separators.
    QStringList options;

    // For messages: the path, or the URL without anything secret.
    QString display() const;
};

// A location from the recordsDb setting or a --db argument; an empty text
// is the per-user default, records.sqlite in the application's data folder.
Result<RecordsLocation> parseRecordsLocation(const QString &text);
