/*
 * Checks which entries of a list use the same main pin, which is byte 2 of the payload, and how
 * such a group is put into words. Small lists are built from hex payloads, and the groups found
 * are flattened to text for comparison. A randomized test then holds the finder against
 * validateList, so a change to the rule in one of them has to be made in the other as well.
 */
#include "model/pinclash.h"
#include "model/validation.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Entries with these payloads, named "e1", "e2", ... by position.
DeviceList listOf(const QStringList &payloads)
{
    DeviceList list;
    for (const QString &data : payloads)
        list.push_back(DeviceEntry{{"data", data.toStdString()}, {"name", "e" + std::to_string(list.size() + 1)}});
    return list;
}

// Writes a group as its pin, a colon and the zero-based positions, with spaces between groups, so
// a failed comparison prints readable text such as 4:0,2,4 5:1,3.
QString groupsText(const QList<SharedPin> &groups)
{
    QStringList parts;
    for (const SharedPin &group : groups) {
        QStringList positions;
        for (int position : group.positions)
            positions << QString::number(position);
        parts << QString::number(group.pin) + u':' + positions.join(u',');
    }
    return parts.join(u' ');
}

} // namespace

// Which entries share a main pin, by the rule of the upload's validation.
class TestPinClash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void groups_data();
    void groups();
    void agreesWithValidation();
    void labels_data();
    void labels();
    void description();
};

void TestPinClash::groups_data()
{
    QTest::addColumn<QStringList>("payloads");
    QTest::addColumn<QString>("groups"); // pin:positions, in order of first use
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("dht and relay on 5") << QStringList{u"0001050d0b1100"_s, u"0201050d00c800"_s} << u"5:0,1"_s;
    QTest::newRow("two pins, in order of first use")
        << QStringList{u"0201040d00c800"_s, u"0101050d001100"_s, u"0401040d00c800"_s, u"0201050d00c800"_s,
                       u"0201040d00c800"_s}
        << u"4:0,2,4 5:1,3"_s;
    // Hex d2 is 210, the value stored for Serial output.
    QTest::newRow("Serial value shares with nobody") << QStringList{u"0201d20d00c800"_s, u"0201d20d00c800"_s}
                                                      << QString();
    // Type 9 takes no part, which leaves the relay alone on pin 5 and so no group.
    QTest::newRow("wifi led shares with nobody")
        << QStringList{u"0901050d001100"_s, u"0201050d00c800"_s, u"0901050d001100"_s} << QString();
    QTest::newRow("serial sensor shares with nobody, either order")
        << QStringList{u"1001100d001100"_s, u"0201100d00c800"_s, u"1001100d001100"_s} << QString();
    // The second entry has pin 4 in byte 2; its 05 is in byte 3, the input.
    QTest::newRow("only the main pin counts") << QStringList{u"0201050d00c800"_s, u"0201040500c800"_s} << QString();
    // The last payload decodes but has no byte 2. Skipped entries still count for the positions,
    // so the two relays stay at 1 and 3.
    QTest::newRow("undecodable entries take no part")
        << QStringList{u"02010"_s, u"0201050d00c800"_s, u"zz"_s, u"0201050d00c800"_s, u"0201"_s} << u"5:1,3"_s;
}

void TestPinClash::groups()
{
    QFETCH(QStringList, payloads);
    QTEST(groupsText(sharedMainPins(listOf(payloads))), "groups");
}

// errorchck refuses a list for a shared pin exactly when the finder names
// one, over many lists of types and pins that meet every special case.
void TestPinClash::agreesWithValidation()
{
    const QList<int> types = {0, 1, 2, 3, 5, 9, 10, 11, 13, 16, 17};
    const QList<int> pins = {4, 5, 16, 210};
    // The fixed seed gives the same lists on each run, so a failure can be repeated.
    QRandomGenerator random(19);
    int clashing = 0;
    for (int round = 0; round < 3000; ++round) {
        QStringList payloads;
        const int size = 1 + int(random.bounded(5));
        for (int i = 0; i < size; ++i) {
            const int type = types[random.bounded(int(types.size()))];
            const int pin = pins[random.bounded(int(pins.size()))];
            // Fields are hex, padded to two digits: type 9 on pin 5 gives 0901050d001100.
            payloads << u"%1%2%3%4"_s.arg(type, 2, 16, QChar(u'0'))
                            .arg(1, 2, 16, QChar(u'0'))
                            .arg(pin, 2, 16, QChar(u'0'))
                            .arg(u"0d001100"_s);
        }
        const DeviceList list = listOf(payloads);
        // Any other verdict of the validation counts as not refused for a shared pin.
        const bool refused = validateList(list).kind == ValidationKind::SamePin;
        const bool found = !sharedMainPins(list).isEmpty();
        QVERIFY2(refused == found, qPrintable(payloads.join(u' ')));
        clashing += found;
    }
    // Agreement would prove little if nearly all lists gave the same answer, so both answers must
    // make up more than a tenth of the 3000 rounds.
    QVERIFY(clashing > 300 && clashing < 2700); // both answers were tried
}

void TestPinClash::labels_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("label");
    QTest::newRow("named") << QByteArray(R"({"data":"0201050d00c800","name":"Lamp"})") << u"entry 1 \"Lamp\""_s;
    QTest::newRow("no name: the palette text")
        << QByteArray(R"({"data":"0a01000d001100","name":""})") << u"entry 1 (pairing button)"_s;
    // A name of spaces alone counts as no name.
    QTest::newRow("blank name") << QByteArray(R"({"data":"0d010d0d001100","name":"  "})") << u"entry 1 (Fan)"_s;
    QTest::newRow("no name, no palette row") << QByteArray(R"({"data":"0c01050d00c800"})") << u"entry 1"_s;
    QTest::newRow("not an object") << QByteArray("[1]") << u"entry 1"_s;
}

void TestPinClash::labels()
{
    QFETCH(QByteArray, entry);
    // The parse result is dereferenced unchecked, so the rows must hold valid JSON.
    const DeviceList list{*parseJson(entry)};
    QTEST(entryLabel(list, 0), "label");
}

void TestPinClash::description()
{
    const DeviceList list = listOf({u"0201050d00c800"_s, u"0001050d0b1100"_s, u"0401050d00c800"_s});
    const QList<SharedPin> groups = sharedMainPins(list);
    // Stops the test before first() is called on an empty list.
    QCOMPARE(groups.size(), 1);
    QCOMPARE(describeSharedPin(groups.first(), list),
             u"Pin 5 is the main pin of entry 1 \"e1\", entry 2 \"e2\" and entry 3 \"e3\""_s);
}

QTEST_GUILESS_MAIN(TestPinClash)
#include "tst_pinclash.moc"
