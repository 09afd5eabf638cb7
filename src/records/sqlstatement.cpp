#include "records/sqlstatement.h"

#include <QSqlError>

QString sqlErrorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        text = driver;
    else if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QStringLiteral(": ") + text;
    // Server messages come in several lines; a record or a console line
    // holds one.
    text.replace(u'\n', u' ');
    return text.simplified();
}

Result<QSqlQuery> runStatement(QSqlDatabase &database, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(database);
    // PostgreSQL prepares no schema statements (CREATE, ...); those, like
    // every statement without values, are fixed texts of the program.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            return Failure{sqlErrorText(query.lastError())};
        return query;
    }
    if (!query.prepare(sql))
        return Failure{sqlErrorText(query.lastError())};
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return Failure{sqlErrorText(query.lastError())};
    return query;
}

SqlTransaction::SqlTransaction(QSqlDatabase &database)
    : m_database(database)
{
    m_open = m_database.transaction();
    if (!m_open)
        m_error = sqlErrorText(m_database.lastError());
}

SqlTransaction::~SqlTransaction()
{
    if (m_open)
        m_database.rollback();
}

Result<void> SqlTransaction::commit()
{
    if (!m_open)
        return Failure{m_error};
    m_open = false;
    if (!m_database.commit()) {
        const QString reason = sqlErrorText(m_database.lastError());
        m_database.rollback();
        return Failure{reason};
    }
    return {};
}
