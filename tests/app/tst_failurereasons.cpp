// The day's failures told by kind: what varies from board to board (port,
// MAC, time, the length of a wait) does not split a reason in two.

#include "app/failurereasons.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestFailureReasons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
    void groups_data();
    void groups();
};

void TestFailureReasons::kinds_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("kind");

    QTest::newRow("seconds") << u"no answer from the device within 10 s"_s
                             << u"no answer from the device within … s"_s;
    QTest::newRow("decimal seconds and ms") << u"waited 1.5 s then 250 ms"_s << u"waited … s then … ms"_s;
    QTest::newRow("device path") << u"cannot open the port: /dev/ttyUSB3 is busy"_s
                                 << u"cannot open the port: … is busy"_s;
    QTest::newRow("short port name") << u"port lost: ttyACM12 went away"_s << u"port lost: … went away"_s;
    QTest::newRow("MAC with colons")
        << u"a different device answered after the flash: MAC AA:BB:CC:00:11:22, not DD:00:00:00:01:05"_s
        << u"a different device answered after the flash: MAC …, not …"_s;
    QTest::newRow("MAC with dashes") << u"held: aa-bb-cc-00-11-22"_s << u"held: …"_s;
    QTest::newRow("holder with time")
        << u"the device is held by another attempt (station line-2, port /dev/ttyUSB1, since "
           "2026-12-18T09:14:03.120Z), not given up within 60 s"_s
        << u"the device is held by another attempt (station line-2, port …, since …), not given up within … s"_s;
    QTest::newRow("process id") << u"cannot open the port: in use by another program: ixo-config (PID 28787)"_s
                                << u"cannot open the port: in use by another program: ixo-config (PID …)"_s;
    QTest::newRow("clock time") << u"server down since 09:14:03"_s << u"server down since …"_s;
    // Numbers that tell the kind stay.
    QTest::newRow("HTTP status") << u"the server refused the registration (status 403): bad token"_s
                                 << u"the server refused the registration (status 403): bad token"_s;
    QTest::newRow("exit code") << u"the flasher ended with exit code 2"_s << u"the flasher ended with exit code 2"_s;
    QTest::newRow("spaces") << u"  port   lost  "_s << u"port lost"_s;
}

void TestFailureReasons::kinds()
{
    QFETCH(QString, reason);
    QFETCH(QString, kind);
    QCOMPARE(reasonKind(reason), kind);
}

void TestFailureReasons::groups_data()
{
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<QString>("grouped"); // reasonCountsText of the groups

    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("one wait on two ports, two waits")
        << QStringList{u"no answer from the device within 10 s"_s, u"port lost: /dev/ttyUSB0 went away"_s,
                       u"no answer from the device within 10 s"_s, u"no answer from the device within 3 s"_s}
        << u"no answer from the device within … s: 3; port lost: … went away: 1"_s;
    QTest::newRow("most frequent first, ties in first order")
        << QStringList{u"the flasher ended with exit code 1"_s, u"registration failed: timeout"_s,
                       u"port lost: ttyUSB1 went away"_s, u"port lost: ttyUSB2 went away"_s,
                       u"registration failed: timeout"_s, u"registration failed: timeout"_s}
        << u"registration failed: timeout: 3; port lost: … went away: 2; the flasher ended with exit code 1: 1"_s;
    QTest::newRow("different statuses stay apart")
        << QStringList{u"the server refused the registration (status 403): no"_s,
                       u"the server refused the registration (status 500): no"_s}
        << u"the server refused the registration (status 403): no: 1; "
           "the server refused the registration (status 500): no: 1"_s;
    QTest::newRow("no reason") << QStringList{QString(), u" "_s} << u"no reason given: 2"_s;
}

void TestFailureReasons::groups()
{
    QFETCH(QStringList, reasons);
    QFETCH(QString, grouped);
    const QList<ReasonCount> groups = groupReasons(reasons);
    QCOMPARE(reasonCountsText(groups), grouped);
    int total = 0;
    for (const ReasonCount &group : groups)
        total += group.count;
    QCOMPARE(total, reasons.size());
}

QTEST_GUILESS_MAIN(TestFailureReasons)
#include "tst_failurereasons.moc"
