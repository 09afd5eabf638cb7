/*
 * Feeds parseJson with texts at the edge of what it accepts: nesting around the limit of 256
 * levels, brackets that are mere text, and zero bytes. Refusals must also name their cause, so the
 * tests look for a key word in the error's reason.
 */
#include "model/deviceentry.h"

#include <QTest>

// JSON text in: how deep a text may nest before it is refused, and which
// bytes end it.
class TestJsonText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nesting_data();
    void nesting();
    void zeroByte_data();
    void zeroByte();
};

namespace {

QByteArray nested(int depth)
{
    // All opening brackets come before the closing ones: depth 2 gives [[]].
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

void TestJsonText::nesting_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parses");
    QTest::newRow("256 levels") << nested(256) << true;
    QTest::newRow("257 levels") << nested(257) << false;
    QTest::newRow("257 levels of objects") << QByteArray(QByteArray(R"({"a":)").repeated(257) + "1"
                                                         + QByteArray(257, '}'))
                                           << false;
    // Objects and arrays count towards the same limit: 128 pairs of one object and one array make
    // 256 levels.
    QTest::newRow("256 levels, mixed") << QByteArray(QByteArray(R"({"a":[)").repeated(128) + "1"
                                                     + QByteArray("]}").repeated(128))
                                       << true;
    QTest::newRow("brackets inside a text") << QByteArray("[\"" + QByteArray(300, '[') + "\"]") << true;
    // The escaped quote must not end the text. If it did, the 300 braces would count as nesting.
    QTest::newRow("escaped quote inside a text")
        << QByteArray(R"(["\"" , ")" + QByteArray(300, '{') + "\"]") << true;
    QTest::newRow("list of entries") << QByteArray(R"([{"data":"0201050d00c800","name":"[{"}])") << true;
}

void TestJsonText::nesting()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, parses);
    const Result<nlohmann::ordered_json> json = parseJson(text);
    QCOMPARE(json.ok(), parses);
    if (!parses)
        QVERIFY(json.error().reason.contains(QLatin1StringView("256")));
}

void TestJsonText::zeroByte_data()
{
    // The parser alone stops at a zero byte and calls what it read so far a
    // whole text.
    QTest::addColumn<QByteArray>("text");
    // The length is passed because a QByteArray built from a bare char pointer ends at the first
    // zero byte. Here it is 22 bytes of message, the zero byte and 4 more.
    QTest::newRow("after a message") << QByteArray(R"({"event":"configdone"})" "\0" "junk", 27);
    QTest::newRow("after a list") << QByteArray("[]\0[1]", 6);
    QTest::newRow("at the end") << QByteArray("[]\0", 3);
}

void TestJsonText::zeroByte()
{
    QFETCH(QByteArray, text);
    const Result<nlohmann::ordered_json> json = parseJson(text);
    QVERIFY(!json);
    QVERIFY2(json.error().reason.contains(QLatin1StringView("zero byte")), qPrintable(json.error().reason));
}

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
