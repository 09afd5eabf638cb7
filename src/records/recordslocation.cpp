/*
 * Turns the text of a setting or an argument into a place for the records, and back into a text
 * for messages. An empty text gives the default file, a PostgreSQL scheme goes through the URL
 * parser, and anything else is taken as a file path. The URL parser refuses what it does not know
 * instead of ignoring it, so a misspelt option ends in an error. Nothing here opens a file or a
 * connection.
 */
#include "records/recordslocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Connection options passed on to libpq. Host, port, database and user have
// their own fields; "password" is refused on purpose.
const QStringList PassedOptions = {QStringLiteral("sslmode"),     QStringLiteral("sslrootcert"),
                                   QStringLiteral("sslcert"),     QStringLiteral("sslkey"),
                                   QStringLiteral("sslcrl"),      QStringLiteral("connect_timeout"),
                                   QStringLiteral("application_name"), QStringLiteral("target_session_attrs")};

// A connection to a server that does not answer ends after this long.
constexpr int DefaultConnectTimeoutSeconds = 10;

const QString PasswordAdvice = QStringLiteral(
    "put the password in the PostgreSQL password file (~/.pgpass or the file PGPASSFILE names) or in PGPASSWORD, "
    "not in the address");

// Qt hands the options to libpq as one "name=value name=value" text, so a
// value with a space, a quote or a separator would smuggle in options of
// its own.
bool safeOptionValue(const QString &value)
{
    if (value.isEmpty())
        return false;
    for (QChar c : value) {
        if (c.isSpace() || c == u'\'' || c == u'"' || c == u'\\' || c == u';' || c == u'=' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

// Reads the parts of the URL first and its query after them, so a host, port, dbname or user in
// the query replaces the one before it: //a:5432/x?port=6000 gives port 6000.
Result<RecordsLocation> parsePostgresUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return Failure{QStringLiteral("not a valid PostgreSQL address: ") + url.errorString()};
    if (!url.password().isEmpty())
        return Failure{QStringLiteral("the records database address holds a password; ") + PasswordAdvice};
    if (!url.fragment().isEmpty())
        return Failure{QStringLiteral("a PostgreSQL address takes no \"#\" part")};

    RecordsLocation location;
    location.kind = RecordsLocation::Kind::PostgreSQL;
    location.host = url.host();
    // Stays -1 when the address names no port; RecordStore::open() then sets none on the
    // connection.
    location.port = url.port(-1);
    location.user = url.userName();
    QString path = url.path();
    // A URL path brings its leading slash along: /ixo names the database ixo. A slash that is
    // still there afterwards would mean a second path part, which is refused.
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.contains(u'/'))
        return Failure{QStringLiteral("a PostgreSQL address names one database: ") + path};
    location.database = path;

    bool timeoutGiven = false;
    const QUrlQuery query(url);
    // The values are decoded before they are checked, so a space written as %20 is caught by
    // safeOptionValue() like a plain one.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == u"password")
            return Failure{QStringLiteral("the records database address holds a password; ") + PasswordAdvice};
        if (name == u"host") {
            location.host = value;
        } else if (name == u"port") {
            bool ok = false;
            location.port = value.toInt(&ok);
            if (!ok || location.port < 1 || location.port > 65535)
                return Failure{QStringLiteral("not a port number: ") + value};
        } else if (name == u"dbname") {
            location.database = value;
        } else if (name == u"user") {
            location.user = value;
        } else if (PassedOptions.contains(name)) {
            if (!safeOptionValue(value))
                return Failure{QStringLiteral("the value of ") + name
                                  + QStringLiteral(" may not be empty or hold spaces, quotes, \";\" or \"=\"")};
            location.options << name + u'=' + value;
            timeoutGiven = timeoutGiven || name == u"connect_timeout";
        } else {
            return Failure{QStringLiteral("unknown PostgreSQL connection option: ") + name
                              + QStringLiteral(" (known: host, port, dbname, user, ") + PassedOptions.join(u", ")
                              + u')'};
        }
    }
    // libpq by itself waits without limit for a server that does not answer, so an address without
    // a timeout of its own gets connect_timeout=10.
    if (!timeoutGiven)
        location.options << QStringLiteral("connect_timeout=%1").arg(DefaultConnectTimeoutSeconds);
    return location;
}

} // namespace

QString RecordsLocation::display() const
{
    if (kind == Kind::SQLite)
        return path;
    const bool socket = host.startsWith(u'/');
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += user + u'@';
    if (!socket)
        text += host;
    if (port > 0)
        text += u':' + QString::number(port);
    text += u'/' + database;
    if (socket)
        text += QStringLiteral("?host=") + host;
    return text;
}

Result<RecordsLocation> parseRecordsLocation(const QString &text)
{
    RecordsLocation location;
    if (text.trimmed().isEmpty()) {
        location.path = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                            .filePath(QStringLiteral("records.sqlite"));
        return location;
    }
    if (text.startsWith(QLatin1StringView("postgresql:"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1StringView("postgres:"), Qt::CaseInsensitive))
        return parsePostgresUrl(text);
    // The kind keeps its default, SQLite. A relative path is fixed against the current folder
    // here, so a later change of folder does not move the database.
    location.path = QFileInfo(text).absoluteFilePath();
    return location;
}
