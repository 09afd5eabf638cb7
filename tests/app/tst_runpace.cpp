#include "app/runpace.h"

#include <QTest>

using namespace Qt::StringLiterals;

// A run's pace as people read it: no rate from a burst of a few boards or
// a few seconds.
class TestRunPace : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void boardsPerHour_data();
    void boardsPerHour();
    void elapsedText_data();
    void elapsedText();
};

void TestRunPace::boardsPerHour_data()
{
    QTest::addColumn<int>("boards");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("expected"); // -1: none shown

    QTest::newRow("a burst of four in 0.35 s") << 4 << qint64(352) << -1;
    QTest::newRow("two boards over an hour") << 2 << qint64(3600000) << -1;
    QTest::newRow("many boards in under five minutes") << 40 << qint64(299999) << -1;
    QTest::newRow("four over ten minutes") << 4 << qint64(600000) << -1;
    QTest::newRow("five in five minutes") << 5 << qint64(300000) << 60;
    QTest::newRow("115 an hour") << 10 << qint64(313000) << 115;
    QTest::newRow("a shift") << 812 << qint64(8 * 3600000) << 102;
}

void TestRunPace::boardsPerHour()
{
    QFETCH(int, boards);
    QFETCH(qint64, elapsedMs);
    QFETCH(int, expected);
    const std::optional<int> rate = RunPace::boardsPerHour(boards, elapsedMs);
    QCOMPARE(rate.value_or(-1), expected);
}

void TestRunPace::elapsedText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing") << qint64(0) << u"0.0 s"_s;
    QTest::newRow("under a minute") << qint64(59940) << u"59.9 s"_s;
    QTest::newRow("a minute") << qint64(60000) << u"1 min 00 s"_s;
    QTest::newRow("minutes") << qint64(125400) << u"2 min 05 s"_s;
    QTest::newRow("hours") << qint64(7620000) << u"2 h 07 min"_s;
    QTest::newRow("a clock that went back") << qint64(-5) << u"0.0 s"_s;
}

void TestRunPace::elapsedText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, expected);
    QCOMPARE(RunPace::elapsedText(ms), expected);
}

QTEST_GUILESS_MAIN(TestRunPace)
#include "tst_runpace.moc"
