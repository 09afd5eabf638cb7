/*
 * Checks the conversion between an entry's hex text and its list of byte values, in both
 * directions and then as a round trip over the values 0 to 255. Decoding is strict and yields an
 * empty optional on any fault in the tables, while encoding takes the numbers as they come. The
 * last test reaches the decoder through a whole JSON entry.
 */
#include "model/payload.h"

#include <QTest>

class TestPayload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void everyByte();
    void entryPayloadNeedsText();
};

void TestPayload::decode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("bytes");
    QTest::newRow("empty") << QString() << true << QList<int>{};
    // Two digits make one number: 0d is 13 and c8 is 200.
    QTest::newRow("relay") << QStringLiteral("0201050d00c800") << true << QList<int>{2, 1, 5, 13, 0, 200, 0};
    QTest::newRow("upper case") << QStringLiteral("0A") << true << QList<int>{10};
    QTest::newRow("ff") << QStringLiteral("ffFF") << true << QList<int>{255, 255};
    QTest::newRow("odd length") << QStringLiteral("020") << false << QList<int>{};
    QTest::newRow("not hex") << QStringLiteral("0g") << false << QList<int>{};
    // One bad pair refuses the whole text; the good pairs before it are not handed out.
    QTest::newRow("bad pair after good ones") << QStringLiteral("0201zz") << false << QList<int>{};
    // Number parsers such as QString::toInt accept a sign, so the digits have to be checked one by
    // one.
    QTest::newRow("sign is not a digit") << QStringLiteral("+1") << false << QList<int>{};
    // Nothing between the digits is passed over.
    QTest::newRow("space between pairs") << QStringLiteral("02 105") << false << QList<int>{};
    // In ASCII the colon comes right after 9, just outside the range of digits.
    QTest::newRow("separator in a pair") << QStringLiteral("0:") << false << QList<int>{};
    // QChar::isDigit is true for this character, so it is no substitute for a check on 0 to 9.
    QTest::newRow("digit outside ASCII") << QStringLiteral("0\u0661") << false << QList<int>{};
    QTest::newRow("letter outside Latin-1") << QStringLiteral("0\u0100") << false << QList<int>{};
}

void TestPayload::decode()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QList<int>, bytes);
    const std::optional<Payload> decoded = hexStringToList(text);
    QCOMPARE(decoded.has_value(), ok);
    if (ok)
        QCOMPARE(*decoded, bytes);
}

void TestPayload::encode_data()
{
    QTest::addColumn<QList<int>>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QList<int>{} << QString();
    QTest::newRow("relay") << QList<int>{2, 1, 5, 13, 0, 200, 0} << QStringLiteral("0201050d00c800");
    QTest::newRow("padding") << QList<int>{0, 9, 10, 255} << QStringLiteral("00090aff");
    // The encoder neither checks nor truncates.
    QTest::newRow("beyond a byte") << QList<int>{2, 256, 4095} << QStringLiteral("02100fff");
}

void TestPayload::encode()
{
    QFETCH(QList<int>, bytes);
    QFETCH(QString, text);
    QCOMPARE(byteListToHexString(bytes), text);
}

void TestPayload::everyByte()
{
    Payload bytes;
    QString lower;
    for (int value = 0; value < 256; ++value) {
        bytes << value;
        // High digit first: 200 is 12 times 16 plus 8, which gives c8.
        lower += QStringLiteral("0123456789abcdef")[value / 16];
        lower += QStringLiteral("0123456789abcdef")[value % 16];
    }
    QCOMPARE(byteListToHexString(bytes), lower);
    QCOMPARE(*hexStringToList(lower), bytes);
    QCOMPARE(*hexStringToList(lower.toUpper()), bytes);
}

void TestPayload::entryPayloadNeedsText()
{
    // The nested braces make a JSON object with one key, not an array, which is what lets the key
    // be assigned below.
    DeviceEntry entry = {{"data", "0a01"}};
    QCOMPARE(entryPayload(entry), std::optional<Payload>(Payload{10, 1}));
    entry["data"] = 5;
    QVERIFY(!entryPayload(entry));
    QVERIFY(!entryPayload(DeviceEntry::object()));
    QVERIFY(!entryPayload(DeviceEntry::array()));
}

QTEST_GUILESS_MAIN(TestPayload)
#include "tst_payload.moc"
