#pragma once

#include "model/result.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// Runs one statement, prepared, with `values` bound to its "?" in order;
// values never become part of the SQL text. A statement without values (the
// schema's) runs as it is. The failure is the database's own reason.
Result<QSqlQuery> runStatement(QSqlDatabase &database, const QString &sql, const QVariantList &values = {});

// A transaction that rolls back unless committed.
class SqlTransaction
{
public:
    explicit SqlTransaction(QSqlDatabase &database);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    // Why the transaction could not start, or "" when it runs.
    const QString &error() const { return m_error; }
    Result<void> commit();

private:
    QSqlDatabase &m_database;
    QString m_error;
    bool m_open = false;
};

// The reason of a failed statement or connection, in one line.
QString sqlErrorText(const class QSqlError &error);
