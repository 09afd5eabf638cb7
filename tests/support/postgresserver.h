#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL server of the test's own: initdb and pg_ctl from Debian's
// postgresql package, a cluster in a temporary folder, listening only on a
// Unix socket in that folder (no TCP), stopped and removed when the object
// goes. initdb refuses to run as root, so under root (CI) the server runs as
// the unprivileged "postgres" user that the package creates.
//
// Passwords reach libpq through a password file made for the test; start()
// points PGPASSFILE of this process (and so of the programs it starts) at it.
class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // Makes the cluster and starts the server; false (and error()) when it
    // cannot.
    bool start();
    // pg_ctl stop and start on the same cluster (for "server down" cases).
    bool stop();
    bool restart();
    const QString &error() const { return m_error; }

    // A login role with `password` (added to the password file) and a
    // database that it owns.
    bool createDatabase(const QString &database, const QString &role, const QString &password);
    // Runs SQL as the superuser through psql; false (and error()) on failure.
    bool superuserSql(const QString &database, const QString &sql);

    // A program of the server's package (psql, pg_dump, ...).
    QString tool(const QString &name) const { return m_binDir + u'/' + name; }
    QString socketDir() const { return m_dir.path(); }
    int port() const { return Port; }
    QString passFile() const { return m_dir.filePath(QStringLiteral("pgpass")); }
    // The address of a database on this server as the recordsDb setting
    // takes it.
    QString url(const QString &database, const QString &user) const;

private:
    static constexpr int Port = 5432; // only the socket's name: no TCP
    bool run(const QString &program, const QStringList &arguments, bool asServerUser, const QByteArray &input = {});
    bool addPassword(const QString &role, const QString &password);
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    QTemporaryDir m_dir;
    QString m_binDir;
    QString m_error;
    bool m_running = false;
    bool m_asRoot = false;
};
