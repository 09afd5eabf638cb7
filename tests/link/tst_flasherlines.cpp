/*
 * Feeds raw reads to a LineSplitter and compares the lines that come out, then reads the
 * percentage from single lines with flashPercent. A split row passes its reads to one splitter in
 * order, so line ends and lines cut between reads are covered, and finish comes last to hand over
 * text that had no end. Each _data method fills the table that the method of the same name runs
 * through row by row.
 */
#include "link/flasherlines.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Bytes = QList<QByteArray>;

class TestFlasherLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void percent_data();
    void percent();
};

void TestFlasherLines::split_data()
{
    QTest::addColumn<Bytes>("reads");
    QTest::addColumn<Bytes>("lines");
    QTest::newRow("newlines") << Bytes{"one\ntwo\n"} << Bytes{"one", "two"};
    QTest::newRow("crlf") << Bytes{"one\r\ntwo\r\n"} << Bytes{"one", "two"};
    QTest::newRow("carriage returns") << Bytes{"10 %\r20 %\r"} << Bytes{"10 %", "20 %"};
    QTest::newRow("last line without end") << Bytes{"one\ntwo"} << Bytes{"one", "two"};
    // The return at the end of the first read already ends "one"; the newline that opens the next
    // read belongs to the same line end. Counted apart, it would put an empty line before "two".
    QTest::newRow("crlf cut between reads") << Bytes{"one\r", "\ntwo\n"} << Bytes{"one", "two"};
    QTest::newRow("line cut between reads") << Bytes{"o", "ne", "\n"} << Bytes{"one"};
    // These four bytes are three line ends: a newline, a return with its newline, and a lone
    // return.
    QTest::newRow("empty lines") << Bytes{"\n\r\n\r"} << Bytes{"", "", ""};
    QTest::newRow("cr then empty line") << Bytes{"a\r\rb"} << Bytes{"a", "", "b"};
    QTest::newRow("nothing") << Bytes{""} << Bytes{};
}

void TestFlasherLines::split()
{
    QFETCH(Bytes, reads);
    LineSplitter splitter;
    Bytes lines;
    for (const QByteArray &read : reads)
        lines << splitter.feed(read);
    // finish gives a line only if text is left over, so input that ends with a line end gains no
    // empty last line.
    if (const auto last = splitter.finish())
        lines << *last;
    QTEST(lines, "lines");
}

void TestFlasherLines::percent_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("percent"); // -1: none
    QTest::newRow("parenthesised") << u"Writing at 0x00010000... (42 %)"_s << 42;
    // The fraction is cut off, not rounded: 84.8 gives 84. The counts after the percent sign play
    // no part.
    QTest::newRow("bar") << u"Writing at 0x000cf943 [===>    ] 84.8% 491520/579918 bytes..."_s << 84;
    QTest::newRow("done") << u"Writing at 0x000d0000... (100 %)"_s << 100;
    QTest::newRow("zero") << u"(0 %)"_s << 0;
    // The colour code stands between the number and its percent sign, so it has to be passed over
    // before the two can be matched.
    QTest::newRow("colour codes") << u"\x1b[32m[=====] \x1b[1;33m57.1\x1b[0m% 1/2"_s << 57;
    QTest::newRow("colour code in the parentheses") << u"Writing (\x1b[1m7 %\x1b[0m)"_s << 7;
    QTest::newRow("no percentage") << u"Hash of data verified."_s << -1;
    QTest::newRow("over 100") << u"load 150%"_s << -1;
    QTest::newRow("reset line") << u"Hard resetting via RTS pin..."_s << -1;
    // The last percent sign has no number before it and must not hide the valid 100 earlier in the
    // line.
    QTest::newRow("bare percent sign") << u"100 % done, % left"_s << 100;
}

void TestFlasherLines::percent()
{
    QFETCH(QString, line);
    QFETCH(int, percent);
    QCOMPARE(flashPercent(line).value_or(-1), percent);
}

QTEST_GUILESS_MAIN(TestFlasherLines)
#include "tst_flasherlines.moc"
