#include "app/boardrate.h"

#include <QTest>

namespace {

constexpr qint64 minute = 60 * 1000;

} // namespace

// The rolling rate shows only once it means something, and follows the
// last hour.
class TestBoardRate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void perHour_data();
    void perHour();
};

void TestBoardRate::perHour_data()
{
    QTest::addColumn<QList<qint64>>("boards"); // the minutes of the run at which boards were done
    QTest::addColumn<qint64>("atMinute");
    QTest::addColumn<int>("expected"); // -1: none shown

    QTest::newRow("no boards") << QList<qint64>{} << qint64(30) << -1;
    QTest::newRow("four boards, an hour") << QList<qint64>{10, 20, 30, 40} << qint64(60) << -1;
    // A burst of five in the first seconds is not 9000 an hour.
    QTest::newRow("a burst, at once") << QList<qint64>{0, 0, 0, 0, 1} << qint64(1) << -1;
    QTest::newRow("a burst, five minutes on") << QList<qint64>{0, 0, 0, 0, 1} << qint64(5) << 60;
    QTest::newRow("ten in ten minutes") << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << qint64(10) << 60;
    QTest::newRow("a whole hour") << QList<qint64>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 59} << qint64(60) << 12;
    // Only the last hour counts: the morning's twenty do not lift the
    // afternoon's six.
    QList<qint64> morningThenAfternoon;
    for (int i = 0; i < 20; ++i)
        morningThenAfternoon << 10 + i;
    for (int i = 0; i < 6; ++i)
        morningThenAfternoon << 130 + 10 * i;
    QTest::newRow("the last hour only") << morningThenAfternoon << qint64(185) << 6;
    QTest::newRow("an hour with none") << QList<qint64>{1, 2, 3, 4, 5} << qint64(70) << 0;
}

void TestBoardRate::perHour()
{
    QFETCH(QList<qint64>, boards);
    QFETCH(qint64, atMinute);
    QFETCH(int, expected);
    BoardRate rate;
    const qint64 start = 1'000'000; // any clock
    rate.start(start);
    for (const qint64 at : std::as_const(boards))
        rate.add(start + at * minute);
    const std::optional<int> perHour = rate.perHour(start + atMinute * minute);
    QCOMPARE(perHour.value_or(-1), expected);
}

QTEST_GUILESS_MAIN(TestBoardRate)
#include "tst_boardrate.moc"
