#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

// Certificates made at test time with the openssl command-line tool: a test
// CA, a server certificate for 127.0.0.1 signed by it, and a self-signed one
// that no CA vouches for.
class TestCertificates
{
public:
    // Makes the files; false (and error()) when openssl fails.
    bool make();
    QString error() const { return m_error; }

    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString serverCert() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString serverKey() const { return m_dir.filePath(QStringLiteral("server.key")); }
    QString selfSignedCert() const { return m_dir.filePath(QStringLiteral("self.pem")); }
    QString selfSignedKey() const { return m_dir.filePath(QStringLiteral("self.key")); }

private:
    bool openssl(const QStringList &arguments);

    QTemporaryDir m_dir;
    QString m_error;
};

// tools/regserver running on 127.0.0.1, its request lines collected.
class RegServerProcess : public QObject
{
    Q_OBJECT
public:
    ~RegServerProcess() override;

    // Starts the server with a certificate and key and extra arguments
    // (--mode, --token, ...); waits for its port.
    bool start(const QString &cert, const QString &key, const QStringList &arguments = {});
    // With the test CA's server certificate.
    bool start(const TestCertificates &certificates, const QStringList &arguments = {})
    {
        return start(certificates.serverCert(), certificates.serverKey(), arguments);
    }
    QString error() const { return m_error; }

    quint16 port() const { return m_port; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // A line for the server's standard input: "mode 500", "delay 3000", ...
    void command(const QByteArray &line);

    const QList<nlohmann::ordered_json> &requests() const { return m_requests; }

private:
    void readLines();

    QProcess m_process;
    QByteArray m_pending;
    QString m_error;
    quint16 m_port = 0;
    QList<nlohmann::ordered_json> m_requests;
};

// The folder of the project's tools (IXO_TOOLS_DIR).
QString toolsDir();
