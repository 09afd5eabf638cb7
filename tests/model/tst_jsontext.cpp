#include "model/deviceentry.h"

#include <QTest>

// JSON text in and out: how deep a text may nest before it is refused.
class TestJsonText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nesting_data();
    void nesting();
};

namespace {

QByteArray nested(int depth)
{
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
    QTest::newRow("256 levels, mixed") << QByteArray(QByteArray(R"({"a":[)").repeated(128) + "1"
                                                     + QByteArray("]}").repeated(128))
                                       << true;
    QTest::newRow("brackets inside a text") << QByteArray("[\"" + QByteArray(300, '[') + "\"]") << true;
    QTest::newRow("escaped quote inside a text")
        << QByteArray(R"(["\"" , ")" + QByteArray(300, '{') + "\"]") << true;
    QTest::newRow("list of entries") << QByteArray(R"([{"data":"0201050d00c800","name":"[{"}])") << true;
}

void TestJsonText::nesting()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, parses);
    QString error;
    const std::optional<nlohmann::ordered_json> json = parseJson(text, &error);
    QCOMPARE(json.has_value(), parses);
    if (!parses)
        QVERIFY(error.contains(QLatin1StringView("256")));
}

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
