/*
 * Checks the text conversions behind the property dialogs as plain string functions, so no widget
 * is built. Qt Test runs a slot ending in _data first and then calls the slot of the same name
 * once per row, where QFETCH reads the columns by name. The tests share no state and can run in
 * any order.
 */
#include "model/entryprops.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The value rules of the property dialogs: kind texts, limits, the step
// slider and the field filters.
class TestEntryProps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kindTexts_data();
    void kindTexts();
    void kindCodes();
    void limits_data();
    void limits();
    void steps_data();
    void steps();
    void stepTexts();
    void filters();
};

void TestEntryProps::kindTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << u"0"_s << u"Voltage"_s;
    QTest::newRow("1") << u"1"_s << u"percentage"_s;
    QTest::newRow("2") << u"2"_s << u"NTC"_s;
    QTest::newRow("200") << u"200"_s << u"none"_s;
    // A code without a text of its own comes back unchanged: 7 is shown as 7.
    QTest::newRow("other") << u"7"_s << u"7"_s;
}

void TestEntryProps::kindTexts()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QCOMPARE(analogKindText(kind), text);
}

void TestEntryProps::kindCodes()
{
    QCOMPARE(analogKindCode(u"Voltage"_s), u"0"_s);
    QCOMPARE(analogKindCode(u"percentage"_s), u"1"_s);
    QCOMPARE(analogKindCode(u"NTC"_s), u"2"_s);
    // An unlisted text gives code 0, the same as Voltage, so the result does not tell the two
    // apart.
    QCOMPARE(analogKindCode(u"anything"_s), u"0"_s);
}

void TestEntryProps::limits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("007") << u"007"_s << true << qint64(7);
    QTest::newRow("100") << u"100"_s << true << qint64(100);
    QTest::newRow("negative") << u"-5"_s << true << qint64(-5);
    QTest::newRow("empty") << QString() << false << qint64(0);
    QTest::newRow("fraction") << u"1.5"_s << false << qint64(0);
    QTest::newRow("letters") << u"12a"_s << false << qint64(0);
}

void TestEntryProps::limits()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    const std::optional<qint64> parsed = parseLimit(text);
    QCOMPARE(parsed.has_value(), ok);
    // On a refused text there is no value to compare, and dereferencing an empty optional is
    // undefined.
    if (ok)
        QCOMPARE(*parsed, value);
}

void TestEntryProps::steps_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("position"); // 0 when the step is not usable
    QTest::newRow("1") << u"1"_s << 10;
    QTest::newRow("1.0") << u"1.0"_s << 10;
    QTest::newRow("0.5") << u"0.5"_s << 5;
    QTest::newRow("0.1") << u"0.1"_s << 1;
    // The step is rounded to the nearest tenth: 0.26 is 2.6 tenths, which gives position 3.
    QTest::newRow("between tenths") << u"0.26"_s << 3;
    QTest::newRow("too small") << u"0.05"_s << 0;
    QTest::newRow("too big") << u"2"_s << 0;
    QTest::newRow("not a number") << u"abc"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("nan") << u"nan"_s << 0;
}

void TestEntryProps::steps()
{
    QFETCH(QString, step);
    QFETCH(int, position);
    // A refused step holds no position; value_or turns that into the 0 the table uses.
    QCOMPARE(stepPosition(step).value_or(0), position);
}

void TestEntryProps::stepTexts()
{
    QCOMPARE(stepText(1), u"0.1"_s);
    QCOMPARE(stepText(5), u"0.5"_s);
    QCOMPARE(stepText(10), u"1.0"_s);
}

void TestEntryProps::filters()
{
    QCOMPARE(digitsOnly(u"12a"_s), u"12"_s);
    // Sign and decimal point are dropped and the digits close up, so -3.5 becomes 35.
    QCOMPARE(digitsOnly(u"-3.5"_s), u"35"_s);
    QCOMPARE(digitsOnly(u"\u0663"_s), QString()); // other scripts' digits are not 0 to 9
    // A unit keeps its first three characters at most.
    QCOMPARE(limitUnit(u"mbar"_s), u"mba"_s);
    QCOMPARE(limitUnit(u"kWh"_s), u"kWh"_s);
    QCOMPARE(limitUnit(QString()), QString());
}

QTEST_GUILESS_MAIN(TestEntryProps)
#include "tst_entryprops.moc"
