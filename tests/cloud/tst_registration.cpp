#include "cloud/registration.h"

#include "../support/regserverprocess.h"

#include <QSignalSpy>
#include <QTest>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ0ZXN0In0.c2lnbmF0dXJl"_s;
const QString accessCode = u"abcdefghijklmn"_s;
// Braces, quotes, a plus, a space and non-ASCII: all must arrive as sent.
const QByteArray description = QString(u"{\"type\":\"1socket\",\"name\":\"a+b c\u00e9&=\"}"_s).toUtf8();

// A recorded value as text: strings as they are, anything else as JSON.
QString text(const ordered_json &value)
{
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void answers_data();
    void answers();
    void heldUntilReleased();
    void heldRequestWhoseClientLeft();
    void silentServerTimesOut();
    void failures_data();
    void failures();
    void missingSettingsSendNothing_data();
    void missingSettingsSendNothing();

private:
    RegistrationRequest request(const QString &server) const;
    RegistrationResult post(const RegistrationRequest &request);

    TestCertificates m_certificates;
};

void TestRegistration::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
}

RegistrationRequest TestRegistration::request(const QString &server) const
{
    RegistrationRequest r;
    r.server = server;
    r.token = token;
    r.accessCode = accessCode;
    r.caFile = m_certificates.caFile();
    r.deviceKey = u"3131312d41413a4242"_s;
    r.description = description;
    return r;
}

RegistrationResult TestRegistration::post(const RegistrationRequest &request)
{
    RegistrationClient client;
    std::optional<RegistrationResult> result;
    int calls = 0;
    client.post(request, this, [&](const RegistrationResult &r) {
        result = r;
        ++calls;
    });
    // The answer always comes later, never inside post().
    if (calls != 0)
        return RegistrationFailure{u"answered synchronously"_s};
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 30000))
        return RegistrationFailure{u"no answer within 30 s"_s};
    QTest::qWait(50);
    return calls == 1 ? *result : RegistrationResult(RegistrationFailure{u"answered twice"_s});
}

void TestRegistration::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    const QStringList credentials{u"--token"_s, token, u"--access-code"_s, accessCode};
    QTest::newRow("204") << credentials << 204 << QString();
    QTest::newRow("200 with body") << credentials + QStringList{u"--mode"_s, u"200"_s, u"--body"_s, u"D\u00e9j\u00e0 vu"_s}
                                   << 200 << u"D\u00e9j\u00e0 vu"_s;
    QTest::newRow("500") << credentials + QStringList{u"--mode"_s, u"500"_s} << 500 << u"server error"_s;
    QTest::newRow("delayed 204") << credentials + QStringList{u"--mode"_s, u"delay"_s, u"--delay"_s, u"500"_s} << 204
                                 << QString();
    QTest::newRow("wrong token") << QStringList{u"--token"_s, u"other"_s} << 401 << u"unauthorized"_s;
    QTest::newRow("wrong access code") << QStringList{u"--access-code"_s, u"other"_s} << 403
                                       << u"wrong access code"_s;
}

void TestRegistration::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, body);
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates.serverCert(), m_certificates.serverKey(), arguments),
             qPrintable(server.error()));
    const RegistrationResult result = post(request(server.server()));
    QVERIFY2(result, qPrintable(result ? QString() : result.error().reason));
    QCOMPARE(result->status, status);
    QCOMPARE(result->body, body);

    QTRY_COMPARE(server.requests().size(), 1);
    const ordered_json &seen = server.requests().first();
    QCOMPARE(text(seen["method"]), u"POST"_s);
    QCOMPARE(text(seen["path"]), u"/devices/winsert"_s);
    QCOMPARE(text(seen["headers"]["content-type"]), u"application/x-www-form-urlencoded; charset=utf-8"_s);
    QCOMPARE(text(seen["fieldOrder"]), u"[\"api\",\"key\",\"type\"]"_s);
    QCOMPARE(text(seen["fields"]["key"]), u"3131312d41413a4242"_s);
    QCOMPARE(QByteArray::fromStdString(seen["fields"]["type"].get<std::string>()), description);
    if (status != 401) {
        QCOMPARE(text(seen["headers"]["authorization"]), u"<token accepted>"_s);
    }
    if (status != 403 && status != 401) {
        QCOMPARE(text(seen["fields"]["api"]), u"<access code accepted>"_s);
    }
}

void TestRegistration::heldUntilReleased()
{
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates.serverCert(), m_certificates.serverKey(), {u"--mode"_s, u"hold"_s}),
             qPrintable(server.error()));
    RegistrationClient client;
    std::optional<RegistrationResult> result;
    client.post(request(server.server()), this, [&](const RegistrationResult &r) { result = r; });
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 20000);
    QTest::qWait(100);
    QVERIFY(!result);
    server.command("release");
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QVERIFY(result->ok());
    QCOMPARE(result->value().status, 204);
}

void TestRegistration::heldRequestWhoseClientLeft()
{
    // The test server itself: releasing a request whose client has gone
    // answers nothing and leaves the server serving.
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates.serverCert(), m_certificates.serverKey(), {u"--mode"_s, u"hold"_s}),
             qPrintable(server.error()));
    {
        RegistrationClient leaving;
        leaving.post(request(server.server()), this, [](const RegistrationResult &) {});
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 20000);
    } // the client and its connection go
    QTest::qWait(200);
    server.command("release");
    server.command("mode 204");

    RegistrationClient client;
    std::optional<RegistrationResult> result;
    client.post(request(server.server()), this, [&](const RegistrationResult &r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->error().reason));
    QCOMPARE(result->value().status, 204);
}

void TestRegistration::silentServerTimesOut()
{
    // The server takes the request and never answers: the request's own
    // timeout ends it, and says so.
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates.serverCert(), m_certificates.serverKey(), {u"--mode"_s, u"hold"_s}),
             qPrintable(server.error()));
    RegistrationRequest r = request(server.server());
    r.timeoutMs = 300;
    const RegistrationResult result = post(r);
    QVERIFY(!result);
    QVERIFY(result.error().timedOut);
    QCOMPARE(result.error().reason, u"the registration server did not answer within 0.3 s"_s);
    QCOMPARE(server.requests().size(), 1);
}

void TestRegistration::failures_data()
{
    QTest::addColumn<QString>("cert");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<QStringList>("reason"); // "SERVER" stands for the server's address
    QTest::newRow("closed without answer") << u"server"_s << QStringList{u"--mode"_s, u"close"_s} << true << true
                                           << QStringList{u"SERVER: "_s};
    QTest::newRow("self-signed server") << u"self"_s << QStringList() << true << false
                                        << QStringList{u"TLS verification of SERVER failed: "_s, u"self-signed"_s};
    QTest::newRow("test CA not trusted")
        << u"server"_s << QStringList() << false << false
        << QStringList{u"TLS verification of SERVER failed: "_s, u"issuer certificate"_s};
    QTest::newRow("unreachable") << QString() << QStringList() << true << false
                                 << QStringList{u"SERVER: Connection refused"_s};
}

void TestRegistration::failures()
{
    QFETCH(QString, cert);
    QFETCH(QStringList, arguments);
    QFETCH(bool, withCa);
    QFETCH(bool, reached);
    RegServerProcess server;
    QString address = u"127.0.0.1:1"_s; // nothing listens on port 1
    if (!cert.isEmpty()) {
        const bool self = cert == u"self"_s;
        QVERIFY2(server.start(self ? m_certificates.selfSignedCert() : m_certificates.serverCert(),
                              self ? m_certificates.selfSignedKey() : m_certificates.serverKey(), arguments),
                 qPrintable(server.error()));
        address = server.server();
    }
    RegistrationRequest r = request(address);
    if (!withCa)
        r.caFile.clear();
    const RegistrationResult result = post(r);
    QVERIFY(!result);
    QVERIFY(!result.error().reason.isEmpty());
    QFETCH(QStringList, reason);
    for (QString part : reason) {
        part.replace(u"SERVER"_s, address);
        QVERIFY2(result.error().reason.contains(part), qPrintable(result.error().reason));
    }
    QVERIFY(!result.error().reason.contains(token));
    QVERIFY(!result.error().reason.contains(accessCode));
    QVERIFY(!result.error().timedOut);
    // Qt's HTTP client sends a request again by itself when the connection
    // closes before any answer, so a closed connection may see a few.
    if (reached)
        QTRY_VERIFY(server.requests().size() >= 1);
    else
        QCOMPARE(server.requests().size(), 0);
}

void TestRegistration::missingSettingsSendNothing_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("server") << u"server"_s;
    QTest::newRow("token") << u"token"_s;
    QTest::newRow("access code") << u"access code"_s;
    QTest::newRow("unreadable CA file") << u"CA file"_s;
    QTest::newRow("bad server") << u"host or host:port"_s;
}

void TestRegistration::missingSettingsSendNothing()
{
    QFETCH(QString, missing);
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates.serverCert(), m_certificates.serverKey()), qPrintable(server.error()));
    RegistrationRequest r = request(server.server());
    if (missing == u"server"_s)
        r.server.clear();
    else if (missing == u"token"_s)
        r.token.clear();
    else if (missing == u"access code"_s)
        r.accessCode.clear();
    else if (missing == u"CA file"_s)
        r.caFile = u"/nonexistent/ca.pem"_s;
    else
        r.server = u"user@127.0.0.1:%1/x"_s.arg(server.port());
    const RegistrationResult result = post(r);
    QVERIFY(!result);
    QVERIFY2(result.error().reason.contains(missing), qPrintable(result.error().reason));
    QVERIFY(!result.error().reason.contains(token));
    QTest::qWait(200);
    QCOMPARE(server.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
