/*
 * Runs a private PostgreSQL cluster for a test by starting the package's programs as child
 * processes. start() goes in a fixed order: find the programs, hand over the folder, write the
 * passwords, initdb, append the settings, then restart() to bring the server up. It also sets
 * m_binDir, on which tool() and so the later psql and pg_ctl calls rely, so it has to come before
 * them. The programs go through run(), which waits for the end and leaves the reason of a failure
 * in m_error. m_running tells stop() whether there is a server to shut down.
 */
#include "postgresserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QVersionNumber>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

const QString Superuser = QStringLiteral("postgres");
const QString SuperuserPassword = QStringLiteral("superuser-test-password");

// The newest server of Debian's packages: /usr/lib/postgresql/<version>/bin.
// Other installations on the PATH (such as /usr/local/bin) are not used; a
// fresh machine has only the package's.
QString packagedBinDir()
{
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString &version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        // A version folder may hold only client programs such as psql; without both of these it
        // cannot make and start a cluster.
        if (!QFile::exists(bin + QStringLiteral("/initdb")) || !QFile::exists(bin + QStringLiteral("/pg_ctl")))
            continue;
        const QVersionNumber number = QVersionNumber::fromString(version);
        // Versions compare as numbers, so 15 beats 9.6, which would win as text. The isEmpty()
        // test lets the first usable folder in even when its name gives a null version, which is
        // not greater than the null bestVersion.
        if (best.isEmpty() || number > bestVersion) {
            best = bin;
            bestVersion = number;
        }
    }
    return best;
}

bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions, bool append = false)
{
    QFile file(path);
    if (!file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure, not only an error of write().
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.setPermissions(permissions);
}

} // namespace

PostgresServer::PostgresServer()
{
#ifdef Q_OS_UNIX
    // The effective user decides, as it is the one initdb looks at. The flag later selects both
    // the chown in start() and setpriv in run().
    m_asRoot = ::geteuid() == 0;
#endif
}

PostgresServer::~PostgresServer()
{
    // The body of the destructor runs before the members go, so the server is down before m_dir
    // deletes the folder it works in.
    stop();
}

// Runs one program to its end. Not starting, taking over 120 s, crashing and a non-zero exit code
// all give false with a message in m_error.
bool PostgresServer::run(const QString &program, const QStringList &arguments, bool asServerUser,
                         const QByteArray &input)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSFILE"), passFile());
    // Keeps the programs' messages untranslated, whatever the machine's locale.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    if (asServerUser && m_asRoot) {
        // setpriv changes user, group and supplementary groups and then becomes the program
        // itself, so the pipes and the exit code below are the program's own.
        process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=postgres"),
                                                             QStringLiteral("--regid=postgres"),
                                                             QStringLiteral("--init-groups"), program}
                                                     + arguments);
    } else {
        process.start(program, arguments);
    }
    // Under setpriv only a missing setpriv is caught here; a missing program shows as a non-zero
    // exit code further down.
    if (!process.waitForStarted(10000)) {
        m_error = program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    // psql reads its script up to the end of input. With the channel left open it would wait for
    // more until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // dirName() of a program path is its last part: .../bin/initdb gives "initdb". Both
        // outputs go in through one arg() call, so a "%4" inside the error text is not taken for a
        // placeholder.
        m_error = QStringLiteral("%1 failed (%2): %3%4")
                      .arg(QDir(program).dirName())
                      .arg(process.exitCode())
                      .arg(QString::fromLocal8Bit(process.readAllStandardError()),
                           QString::fromLocal8Bit(process.readAllStandardOutput()));
        // Matters after a timeout, when the program still runs; a program that has ended is not
        // affected.
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return true;
}

bool PostgresServer::addPassword(const QString &role, const QString &password)
{
    // host:port:database:user:password; "*" matches the socket folder.
    const QString line = QStringLiteral("*:*:*:") + role + u':' + password + u'\n';
    // Appends, so the lines of earlier roles stay. Owner-only permissions are required: libpq
    // ignores a password file that group or others can read.
    if (!writeFile(passFile(), line.toUtf8(), QFileDevice::ReadOwner | QFileDevice::WriteOwner, true)) {
        m_error = QStringLiteral("cannot write the password file");
        return false;
    }
    return true;
}

bool PostgresServer::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_binDir = packagedBinDir();
    if (m_binDir.isEmpty()) {
        m_error = QStringLiteral("no PostgreSQL server under /usr/lib/postgresql (Debian package postgresql)");
        return false;
    }
#ifdef Q_OS_UNIX
    if (m_asRoot) {
        const passwd *server = ::getpwnam("postgres");
        // The server user has to create the data folder in here, and QTemporaryDir makes a folder
        // that only its owner can enter. Root keeps its access after the change.
        if (!server || ::chown(QFile::encodeName(m_dir.path()).constData(), server->pw_uid, server->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the temporary folder to the postgres user");
            return false;
        }
    }
#endif
    const QString pwFile = m_dir.filePath(QStringLiteral("superuser-password"));
    // ReadOther is for the root case: root owns the file, but initdb reads it as the postgres
    // user.
    if (!writeFile(pwFile, SuperuserPassword.toUtf8(), QFileDevice::ReadOwner | QFileDevice::ReadOther)
        || !addPassword(Superuser, SuperuserPassword))
        return false;
    qputenv("PGPASSFILE", QFile::encodeName(passFile()));

    // scram-sha-256 holds for socket connections too, so psql needs the password file even on the
    // same machine. --no-sync skips flushing a cluster that is thrown away anyway.
    if (!run(tool(QStringLiteral("initdb")),
             {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), Superuser, QStringLiteral("--pwfile=") + pwFile,
              QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
             true))
        return false;
    QFile::remove(pwFile);
    // Appended after initdb's own settings, since the last entry for a name wins in
    // postgresql.conf. An empty listen_addresses turns TCP off, and the socket lies in this
    // object's folder, so several servers can use the same port number. fsync off gives up crash
    // recovery for speed.
    const QString settings = QStringLiteral("\nlisten_addresses = ''\n"
                                            "unix_socket_directories = '%1'\n"
                                            "port = %2\n"
                                            "fsync = off\n"
                                            "synchronous_commit = off\n"
                                            "shared_buffers = 16MB\n"
                                            "max_connections = 30\n")
                                 .arg(socketDir())
                                 .arg(Port);
    if (!writeFile(dataDir() + QStringLiteral("/postgresql.conf"), settings.toUtf8(),
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner, true)) {
        m_error = QStringLiteral("cannot write postgresql.conf");
        return false;
    }
    return restart();
}

bool PostgresServer::restart()
{
    // Only starts, so the cluster must be down: fresh from initdb or after stop(). -w waits until
    // the server accepts connections, so a true result means it can be used at once. The server
    // outlives pg_ctl, and -l sends its output to a file.
    m_running = run(tool(QStringLiteral("pg_ctl")),
                    {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")),
                     QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("start")},
                    true);
    return m_running;
}

bool PostgresServer::stop()
{
    // A server that never started counts as stopped, so the destructor can call this in any state.
    if (!m_running)
        return true;
    // Fast mode disconnects open clients instead of waiting for them to leave. When pg_ctl fails,
    // m_running stays true and a later stop() tries again.
    m_running = !run(tool(QStringLiteral("pg_ctl")),
                     {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                      QStringLiteral("stop")},
                     true);
    return !m_running;
}

bool PostgresServer::superuserSql(const QString &database, const QString &sql)
{
    // ON_ERROR_STOP makes psql exit with a non-zero code at the first failing statement, which
    // run() turns into false. -X keeps a personal psqlrc out. It runs as the test's own user,
    // because the password file is readable only by its owner.
    return run(tool(QStringLiteral("psql")),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-h"), socketDir(), QStringLiteral("-p"), QString::number(Port), QStringLiteral("-U"),
                Superuser, QStringLiteral("-d"), database},
               false, sql.toUtf8());
}

bool PostgresServer::createDatabase(const QString &database, const QString &role, const QString &password)
{
    if (!addPassword(role, password))
        return false;
    // psql's own quoting (:"name" for names, :'value' for texts) keeps the
    // values out of the statement text.
    const QString script = QStringLiteral("\\set role '%1'\n\\set password '%2'\n\\set database '%3'\n"
                                          "CREATE ROLE :\"role\" LOGIN PASSWORD :'password';\n"
                                          "CREATE DATABASE :\"database\" OWNER :\"role\";\n")
                               .arg(role, password, database);
    // Connects to the database "postgres", which initdb creates; the new one does not exist yet.
    return superuserSql(QStringLiteral("postgres"), script);
}

QString PostgresServer::url(const QString &database, const QString &user) const
{
    return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=%4").arg(database, socketDir()).arg(Port).arg(user);
}
