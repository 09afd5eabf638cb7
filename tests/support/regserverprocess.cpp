/*
 * Makes throwaway certificates with openssl and runs the regserver tool as a child process that a
 * test talks to over pipes. The server writes JSON lines on its standard output: the one with a
 * port ends the wait in start(), and those with a method are collected for requests(). command()
 * goes the other way, through standard input. Output is taken in only while the event loop runs or
 * something waits on the process, so a test has to do one of these before it looks for new
 * requests.
 */
#include "regserverprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

QString toolsDir()
{
    const QString fromTest = QProcessEnvironment::systemEnvironment().value(QStringLiteral("IXO_TOOLS_DIR"));
    // Tests started by hand: the tools sit beside the tests' folder.
    return fromTest.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../tools") : fromTest;
}

bool TestCertificates::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("openssl"), arguments);
    // There is no separate wait for the start: when openssl is missing, waitForFinished() returns
    // false at once and the same branch reports it.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2")
                      .arg(arguments.value(0), QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

bool TestCertificates::make()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QFile extensions(m_dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                     "extendedKeyUsage=serverAuth\n");
    extensions.close();
    const QString days = QStringLiteral("2");
    // The order matters, and the first failure ends the chain: the signing step needs ca.pem and
    // ca.key from the first call, server.csr from the second and the server.ext written above. The
    // names are relative to m_dir, the working folder of openssl(). -nodes leaves the keys without
    // a passphrase, so nothing asks for one.
    return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                    QStringLiteral("ca.pem"), QStringLiteral("-days"), days, QStringLiteral("-subj"),
                    QStringLiteral("/CN=IXO Test CA")})
           && openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                       QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
           && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                       QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                       QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                       QStringLiteral("-days"), days, QStringLiteral("-extfile"), QStringLiteral("server.ext")})
           && openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("self.key"), QStringLiteral("-out"),
                       QStringLiteral("self.pem"), QStringLiteral("-days"), days, QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
}

RegServerProcess::~RegServerProcess()
{
    // Ends the process while the other members still exist. They are destroyed before m_process,
    // and the wait can still deliver output to readLines(), which uses them.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool RegServerProcess::start(const QString &cert, const QString &key, const QStringList &arguments)
{
    // Connected before the start, so that the line with the port cannot be missed.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &RegServerProcess::readLines);
    // The server's error output appears with the test's own, which leaves standard output to the
    // JSON lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QDir(toolsDir()).filePath(QStringLiteral("regserver")),
                    QStringList{QStringLiteral("--cert"), cert, QStringLiteral("--key"), key} + arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("regserver did not start: ") + m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(20000);
    // Each wait lets readLines() run, which sets m_port. One read may bring half a line or a line
    // without a port, hence the loop; it also ends when the server exits or the 20 s are over.
    while (m_port == 0 && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    if (m_port == 0)
        m_error = QStringLiteral("regserver gave no port");
    return m_port != 0;
}

void RegServerProcess::command(const QByteArray &line)
{
    // The wait sends the line without an event loop. It shows that the bytes were written, not
    // that the server has acted on them.
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(5000);
}

void RegServerProcess::readLines()
{
    // A read can end in the middle of a line. After {"port":80 the rest, 80} and a line break,
    // completes it on the next call; until then the piece stays in m_pending.
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        // With exceptions off, a line that is not JSON gives a discarded value and is skipped.
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(line.toStdString(), nullptr, false);
        if (value.is_discarded())
            continue;
        // Only the first port counts. Once it is known, an object that has both a port and a
        // method is still collected as a request.
        if (m_port == 0 && value.contains("port"))
            m_port = value["port"].get<quint16>();
        else if (value.contains("method"))
            m_requests.append(std::move(value));
    }
}
