#pragma once

#include "model/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// Everything one registration needs. Token and access code are secrets: they
// go into the request and nowhere else.
struct RegistrationRequest
{
    QString server;      // host or host:port of the HTTPS endpoint
    QString token;       // sent as the whole "authorization" value
    QString accessCode;  // form field "api"
    QString caFile;      // extra trusted CA (PEM), empty for none
    QString deviceKey;   // form field "key"
    QByteArray description; // the widget description as JSON text, form field "type"
    // The request gives up when the server sends nothing for this long.
    int timeoutMs = DefaultTimeoutMs;

    static constexpr int DefaultTimeoutMs = 30000;
};

// The server's answer, whatever its status.
struct RegistrationAnswer
{
    int status = 0;
    QString body; // decoded by the response's charset
};

// Why a request got no whole answer; never holds a secret.
struct RegistrationFailure
{
    QString reason;
    // The server sent nothing within the request's timeout.
    bool timedOut = false;
};

using RegistrationResult = Result<RegistrationAnswer, RegistrationFailure>;

// Whether the settings that every request needs (server, token, access
// code) are there; a failure names the missing ones, never their values.
Result<void> checkRegistrationSettings(const QString &server, const QString &token, const QString &accessCode);

// Form escaping of one name or value: letters, digits and "-", ".", "_", "~"
// stay, a space becomes "+", every other byte "%XX" with upper-case digits.
// QUrlQuery leaves "+" alone, which the server would read as a space.
QByteArray formEscape(QByteArrayView utf8);

// The request body: api=..&key=..&type=.. in this order.
QByteArray registrationBody(const QString &accessCode, const QString &deviceKey,
                            QByteArrayView description);

// The body as text by the charset the content type names; ISO-8859-1 when it
// names none or one without a decoder. Fails when the bytes are not valid in
// the named charset.
Result<QString> decodeResponseBody(const QByteArray &body, const QByteArray &contentType);

// The registration request over HTTPS with certificate verification on. One
// POST per call, bounded by the request's timeout, nothing retried,
// redirects not followed (their status is the answer).
class RegistrationClient : public QObject
{
    Q_OBJECT
public:
    explicit RegistrationClient(QObject *parent = nullptr);
    ~RegistrationClient() override;

    // Sends the request; `done` runs once, later, on this thread, unless
    // `context` is gone by then. A request that cannot be made (a setting
    // missing, an unreadable CA file) fails without touching the network.
    void post(const RegistrationRequest &request, QObject *context,
              std::function<void(const RegistrationResult &)> done);

private:
    QNetworkAccessManager *m_network;
    // The TLS configuration for a private CA, built on first use: reading
    // the system's CA list is the slow part of a request. Built again only
    // when the CA file holds other certificates.
    std::optional<QSslConfiguration> m_ssl;
    QList<QSslCertificate> m_sslExtraCas;
};
