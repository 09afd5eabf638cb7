#include "cloud/registration.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>

QByteArray formEscape(QByteArrayView utf8)
{
    // Qt keeps the unreserved set and writes upper-case digits. A space is
    // kept through it to become "+"; a "+" of the text is escaped (%2B)
    // before, so the two never mix.
    return utf8.toByteArray().toPercentEncoding(" ").replace(' ', '+');
}

QByteArray registrationBody(const QString &accessCode, const QString &deviceKey, QByteArrayView description)
{
    return "api=" + formEscape(accessCode.toUtf8()) + "&key=" + formEscape(deviceKey.toUtf8()) + "&type="
           + formEscape(description);
}

namespace {

// The "charset" parameter of a content type, without quotes; empty when the
// type names none.
QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

Result<QString> decodeResponseBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    // Stateless: a body cut off inside a character is an error, not a
    // shorter text.
    const auto flags = QStringConverter::Flag::Stateless;
    QStringDecoder decoder(charset.isEmpty() ? "ISO-8859-1" : charset.constData(), flags);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1, flags);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return Failure{QStringLiteral("response body is not valid in its charset (") + QString::fromLatin1(contentType)
                       + u')'};
    return text;
}

namespace {

// Errors of the connection itself: with these the response, if any began, is
// not whole.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code > 0 && code < 100) || (code >= 101 && code < 200)
           || error == QNetworkReply::ProtocolFailure;
}

} // namespace

Result<void> checkRegistrationSettings(const QString &server, const QString &token, const QString &accessCode)
{
    QStringList missing;
    if (server.trimmed().isEmpty())
        missing << QStringLiteral("server");
    if (token.isEmpty())
        missing << QStringLiteral("token");
    if (accessCode.isEmpty())
        missing << QStringLiteral("access code");
    if (missing.isEmpty())
        return {};
    return Failure{QStringLiteral("registration setting missing: ") + missing.join(QStringLiteral(", "))};
}

namespace {

// Why a request got no whole answer, naming the server: the certificate
// checks that failed, or the connection's error.
QString transportFailure(const QNetworkReply *reply, const QStringList &tlsErrors, const QString &server)
{
    if (!tlsErrors.isEmpty() || reply->error() == QNetworkReply::SslHandshakeFailedError) {
        QString reason = QStringLiteral("TLS verification of ") + server + QStringLiteral(" failed: ");
        reason += tlsErrors.isEmpty() ? reply->errorString() : tlsErrors.join(QStringLiteral("; "));
        return reason;
    }
    return server + QStringLiteral(": ") + reply->errorString();
}

} // namespace

RegistrationClient::RegistrationClient(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

RegistrationClient::~RegistrationClient() = default;

void RegistrationClient::post(const RegistrationRequest &request, QObject *context,
                              std::function<void(const RegistrationResult &)> done)
{
    auto fail = [&](const QString &error) {
        QTimer::singleShot(0, context, [done, error] { done(RegistrationFailure{error}); });
    };

    if (const Result<void> settings = checkRegistrationSettings(request.server, request.token, request.accessCode);
        !settings)
        return fail(settings.error().reason);

    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(request.server.trimmed(), QUrl::StrictMode);
    url.setPath(QStringLiteral("/devices/winsert"));
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return fail(QStringLiteral("registration server is not a host or host:port: ") + request.server);

    QNetworkRequest http(url);
    http.setRawHeader("authorization", request.token.toUtf8());
    http.setRawHeader("content-type", "application/x-www-form-urlencoded; charset=utf-8");
    // A redirect's status is the server's answer; the form is posted once,
    // to the configured server only.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A server that takes the request and then says nothing would otherwise
    // keep the upload waiting for good.
    http.setTransferTimeout(request.timeoutMs);

    if (!request.caFile.isEmpty()) {
        if (QFile file(request.caFile); !file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("CA file ") + request.caFile + QStringLiteral(" cannot be read: ")
                        + file.errorString());
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(request.caFile, QSsl::Pem);
        if (extra.isEmpty())
            return fail(QStringLiteral("CA file holds no PEM certificate: ") + request.caFile);
        if (!m_ssl || m_sslExtraCas != extra) {
            // Setting the list replaces the system's on-demand lookup, so the
            // system CAs go in explicitly beside the private one.
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
            ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
            m_ssl = ssl;
            m_sslExtraCas = extra;
        }
        http.setSslConfiguration(*m_ssl);
    }

    QNetworkReply *reply = m_network->post(http, registrationBody(request.accessCode, request.deviceKey,
                                                                  request.description));
    // Why the server's certificate was not trusted: the reply's own error
    // text says only that the handshake failed.
    auto tlsErrors = std::make_shared<QStringList>();
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [tlsErrors](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            *tlsErrors << error.errorString();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, tlsErrors, server = url.authority(), timeoutMs = request.timeoutMs, done = std::move(done)] {
        // Nothing but the transfer timeout cancels a request.
        if (reply->error() == QNetworkReply::OperationCanceledError)
            return done(RegistrationFailure{
                QStringLiteral("the registration server did not answer within %1 s").arg(timeoutMs / 1000.0), true});
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || isTransportError(reply->error()))
            return done(RegistrationFailure{transportFailure(reply, *tlsErrors, server)});
        Result<QString> body = decodeResponseBody(reply->readAll(), reply->rawHeader("content-type"));
        if (!body)
            return done(RegistrationFailure{body.error().reason});
        done(RegistrationAnswer{status.toInt(), std::move(*body)});
    });
}
