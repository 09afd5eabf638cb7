#include "app/provisionjoblog.h"

#include <QTest>

using namespace Qt::StringLiterals;

// A board's log for its record: whole while it is short, its first and last
// lines with the count left out between them once it is long, never over
// its bound.
class TestProvisionJobLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keptWithinItsBound_data();
    void keptWithinItsBound();
    void shortLogIsWhole();
    void keyHiddenAlsoInPieces();
};

// A device sends its key cut into pieces, each logged as it came: the key
// is hidden across them, and nothing else is.
void TestProvisionJobLog::keyHiddenAlsoInPieces()
{
    const QString key = u"4c494e45312d42423a30303a30303a30303a30303a3031"_s;
    ProvisionJobLog log;
    log.append(u"pts/3: {\"type\":\"getkey\"}"_s);
    log.append(u"pts/3: {\"event\":\"getkey\",\"ct\":\"ESP8266\",\"key\":\""_s + key.left(5));
    log.append(u"pts/3: "_s + key.mid(5, 30).toUpper());
    log.append(u"pts/3: "_s + key.mid(35) + u"\"}"_s);
    log.append(u"pts/3: its json"_s);
    log.append(u"pts/3: again "_s + key + u" and "_s + key);
    log.append(u"pts/3: 4c49"_s); // a part of the key alone is other text
    log.hide(key, 7, u"[hidden]"_s);
    log.hide(u"4c4"_s, 7, u"[hidden]"_s); // too short to hide
    QCOMPARE(log.text(), u"pts/3: {\"type\":\"getkey\"}\n"
                         "pts/3: {\"event\":\"getkey\",\"ct\":\"ESP8266\",\"key\":\"[hidden]\n"
                         "pts/3: [hidden]\n"
                         "pts/3: [hidden]\"}\n"
                         "pts/3: its json\n"
                         "pts/3: again [hidden] and [hidden]\n"
                         "pts/3: 4c49\n"_s);
}

void TestProvisionJobLog::shortLogIsWhole()
{
    ProvisionJobLog log;
    log.append(u"pts/3: {\"type\":\"getkey\"}"_s);
    log.append(u""_s);
    log.append(u"pts/3: register sucsess"_s);
    QCOMPARE(log.text(), u"pts/3: {\"type\":\"getkey\"}\n\npts/3: register sucsess\n"_s);
    QCOMPARE(log.leftOut(), 0);
    QCOMPARE(ProvisionJobLog().text(), QString());
}

void TestProvisionJobLog::keptWithinItsBound_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<int>("leftOut");
    // 10 characters a line with its break: 5 lines in each half.
    QTest::newRow("fits exactly") << 100 << 10 << 9 << 0;
    QTest::newRow("one too many") << 100 << 11 << 9 << 1;
    QTest::newRow("a boot loop") << 100 << 100000 << 9 << 99990;
    QTest::newRow("lines longer than a half") << 100 << 5 << 70 << 4;
    QTest::newRow("the default bound") << int(ProvisionJobLog::DefaultLimit) << 200000 << 29 << 200000 - 2 * 4369;
}

void TestProvisionJobLog::keptWithinItsBound()
{
    QFETCH(int, limit);
    QFETCH(int, lines);
    QFETCH(int, lineLength);
    QFETCH(int, leftOut);
    ProvisionJobLog log(limit);
    for (int i = 0; i < lines; ++i)
        log.append(u"%1"_s.arg(i, lineLength, 10, QChar(u'0')).right(lineLength));
    QCOMPARE(log.leftOut(), leftOut);
    const QString text = log.text();
    const QString marker = u"... %1 lines left out ...\n"_s.arg(leftOut);
    QVERIFY2(text.size() <= limit + marker.size(), qPrintable(QString::number(text.size())));
    QCOMPARE(text.contains(u"lines left out"_s), leftOut > 0);
    if (leftOut == 0) {
        QCOMPARE(text.count(u'\n'), lines);
        return;
    }
    // The very first line stays when it fits the first half, and the
    // last one always does, in the order they came.
    const QString last = u"%1"_s.arg(lines - 1, lineLength, 10, QChar(u'0')).right(lineLength);
    QVERIFY(text.endsWith(last.left(limit / 2 - 1) + u'\n'));
    if (lineLength + 1 <= limit / 2)
        QVERIFY(text.startsWith(u"%1\n"_s.arg(0, lineLength, 10, QChar(u'0'))));
    const qsizetype at = text.indexOf(marker);
    QVERIFY(at >= 0);
    QCOMPARE(text.count(u'\n') - 1 + leftOut, lines); // every line kept or counted
}

QTEST_GUILESS_MAIN(TestProvisionJobLog)
#include "tst_provisionjoblog.moc"
