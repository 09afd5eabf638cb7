#include "cloud/registration.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestFormEscape : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void escape_data();
    void escape();
    void everyByte();
    void body();
    void charset_data();
    void charset();
};

void TestFormEscape::escape_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("unreserved stay") << QByteArray("AZaz09-._~") << QByteArray("AZaz09-._~");
    QTest::newRow("space is plus") << QByteArray("a b") << QByteArray("a+b");
    QTest::newRow("plus is escaped") << QByteArray("a+b") << QByteArray("a%2Bb");
    QTest::newRow("reserved") << QByteArray("&=?/#%*!'()") << QByteArray("%26%3D%3F%2F%23%25%2A%21%27%28%29");
    QTest::newRow("json") << QByteArray(R"({"id":"0",})") << QByteArray("%7B%22id%22%3A%220%22%2C%7D");
    QTest::newRow("utf-8 bytes upper-case") << QString(u"\u00e9\u20ac"_s).toUtf8() << QByteArray("%C3%A9%E2%82%AC");
    QTest::newRow("control bytes") << QByteArray("\n\t\x7f", 3) << QByteArray("%0A%09%7F");
    QTest::newRow("hex key unescaped") << QByteArray("45535038322d41423a") << QByteArray("45535038322d41423a");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestFormEscape::escape()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, escaped);
    QCOMPARE(formEscape(input), escaped);
}

void TestFormEscape::everyByte()
{
    QByteArray all;
    QByteArray expected;
    for (int value = 0; value < 256; ++value) {
        const char byte = char(value);
        all += byte;
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
            expected += byte;
        else if (byte == '-' || byte == '.' || byte == '_' || byte == '~')
            expected += byte;
        else if (byte == ' ')
            expected += '+';
        else
            expected += '%' + QByteArray::number(value, 16).toUpper().rightJustified(2, '0');
    }
    QCOMPARE(formEscape(all), expected);
}

void TestFormEscape::body()
{
    QCOMPARE(registrationBody(u"abcdefghijklmn"_s, u"0a1B"_s, R"({"type":"1socket","Icon":"75"})"),
             QByteArray("api=abcdefghijklmn&key=0a1B&type=%7B%22type%22%3A%221socket%22%2C%22Icon%22%3A%2275%22%7D"));
}

void TestFormEscape::charset_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    const QByteArray utf8 = QString(u"caf\u00e9"_s).toUtf8();
    QTest::newRow("utf-8 named") << utf8 << QByteArray("text/plain; charset=utf-8") << true << u"caf\u00e9"_s;
    QTest::newRow("quoted, upper case") << utf8 << QByteArray("text/plain;Charset=\"UTF-8\"") << true
                                        << u"caf\u00e9"_s;
    QTest::newRow("no charset is latin-1") << utf8 << QByteArray("text/plain") << true << u"caf\u00c3\u00a9"_s;
    QTest::newRow("no content type") << QByteArray("\xe9") << QByteArray() << true << u"\u00e9"_s;
    QTest::newRow("unknown charset is latin-1") << QByteArray("\xe9") << QByteArray("text/plain; charset=x-none")
                                                << true << u"\u00e9"_s;
    QTest::newRow("invalid utf-8") << QByteArray("ab\xff") << QByteArray("text/plain; charset=utf-8") << false
                                   << QString();
    QTest::newRow("utf-8 cut inside a character") << QByteArray("caf\xc3") << QByteArray("text/plain; charset=utf-8")
                                                  << false << QString();
    QTest::newRow("empty body") << QByteArray() << QByteArray("text/plain; charset=utf-8") << true << QString();
}

void TestFormEscape::charset()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    const Result<QString> decoded = decodeResponseBody(body, contentType);
    QCOMPARE(decoded.ok(), ok);
    if (ok)
        QCOMPARE(*decoded, text);
}

QTEST_GUILESS_MAIN(TestFormEscape)
#include "tst_formescape.moc"
