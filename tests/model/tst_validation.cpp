/*
 * Tests the checks on a device list: errorchck and validateList get lists built from hex payloads,
 * palette defaults or JSON, and the tests compare the answer text, its kind and the diagnostic
 * lines. Bad entries are found first, then shared main pins, then repeated types, and the tests
 * hold that ranking in place. Shared pins are also checked against a plain comparison of pairs,
 * fed with seeded random lists, as an independent reference. The tests share only constants and
 * helpers, so their order does not matter.
 */
#include "model/adddefaults.h"
#include "model/catalogue.h"
#include "model/payload.h"
#include "model/validation.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

DeviceList listOf(const QStringList &payloads)
{
    // Entries here all get the name x, so rows that expect ok also show that equal names are no
    // clash.
    DeviceList list;
    for (const QString &data : payloads)
        list.push_back(DeviceEntry{{"data", data.toStdString()}, {"name", "x"}});
    return list;
}

// Entries as the palette adds them on an ESP8266.
DeviceList added(std::initializer_list<int> codes)
{
    DeviceList list;
    // Each code must have a catalogue row and yield an entry, since both results are dereferenced
    // without a check.
    for (int code : codes)
        list.push_back(*addDefaults(paletteRowJson(*catalogueRowByCode(code)), QStringLiteral("ESP8266")).entry);
    return list;
}

const QString Clash = QStringLiteral("You Use Same Gpios(pin) Try Change!!");

// The shared-pin pass as written out in full: every ordered pair compared,
// four lines per pair that is not skipped. The reference for the grouped
// count and the listing.
struct Pairwise
{
    // Four texts per pair: the two payloads, then the id of the second and the id of the first.
    QStringList pairLines;
    // Counts ordered pairs, so two relays on one pin make 2, not 1. It can be lower than the
    // number of listed pairs.
    qint64 clashes = 0;
};

// Decodes both payloads anew for every pair, so it suits only short lists: 300 entries already
// make 89,700 ordered pairs. Payloads must be valid hex of at least three bytes, as they are
// dereferenced and read without a check.
Pairwise pairwise(const QStringList &payloads)
{
    Pairwise result;
    for (qsizetype a = 0; a < payloads.size(); ++a) {
        for (qsizetype b = 0; b < payloads.size(); ++b) {
            if (a == b)
                continue;
            const Payload first = *hexStringToList(payloads[a]);
            const Payload second = *hexStringToList(payloads[b]);
            // Byte 0 is the type and byte 2 the main pin. Type 9 drops out on either side, type 16
            // only as the second. A type 16 entry paired with a relay on its pin is therefore
            // listed with the sensor first, but not with the relay first.
            if (second[0] == 16 || first[0] == 9 || second[0] == 9 || first[2] != second[2])
                continue;
            // The ids come in reverse: for a = 0 and b = 1 the lines end with id1, id0.
            // diagnosticLines expects the same order.
            result.pairLines << payloads[a] << payloads[b] << QStringLiteral("id%1").arg(b)
                             << QStringLiteral("id%1").arg(a);
            // Listed pairs are not counted on pin 210 (Serial) or when the first type is 16, so
            // two relays on Serial give eight lines and 0 clashes.
            if (first[2] != 210 && first[0] != 16)
                ++result.clashes;
        }
    }
    return result;
}

// A list whose entries crowd onto a few pins, "Serial" among them, with the
// types the pass treats apart (9, 16) and those it counts (0, 3, 5, 7).
QStringList randomPayloads(int count, quint32 seed)
{
    static const int types[] = {0, 1, 2, 3, 4, 5, 7, 9, 16, 17};
    static const int pins[] = {2, 4, 5, 16, 210};
    // A fixed seed gives the same list on each run, so a failing row can be repeated.
    QRandomGenerator random(seed);
    QStringList payloads;
    for (int i = 0; i < count; ++i) {
        const int type = types[random.bounded(int(std::size(types)))];
        const int pin = pins[random.bounded(int(std::size(pins)))];
        // Only the type and the main pin vary. Type 2 on pin 5 gives 2, 1, 5, 13, 0, 200, 0, the
        // relay used in the other tests.
        payloads << byteListToHexString({type, 1, pin, 13, 0, 200, 0});
    }
    return payloads;
}

} // namespace

// Lets Qt's meta-type system carry the enum for the kind column in kinds_data and for QFETCH in
// kinds. The macro belongs at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ValidationKind)

class TestValidation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
    void kinds_data();
    void kinds();
    void paletteDefaults_data();
    void paletteDefaults();
    void badData_data();
    void badData();
    void entryLimit();
    void diagnosticLines();
    void sharedPinsAsPairwise_data();
    void sharedPinsAsPairwise();
    void hugeListAnswers();
    void listUnchanged();
};

void TestValidation::rules_data()
{
    QTest::addColumn<QStringList>("payloads");
    QTest::addColumn<QString>("answer");
    QTest::newRow("empty list") << QStringList() << QStringLiteral("No Data For Upload");
    QTest::newRow("one relay") << QStringList{QStringLiteral("0201050d00c800")} << QStringLiteral("ok");
    QTest::newRow("dht and relay on pin 5") << QStringList{QStringLiteral("0001050d0b1100"), QStringLiteral("0201050d00c800")}
                                             << Clash;
    QTest::newRow("two relays on Serial") << QStringList{QStringLiteral("0201d20d00c800"), QStringLiteral("0201d20d00c800")}
                                          << QStringLiteral("ok");
    // Both entries have main pin 16 (10 in hex), and the next row swaps them. Both orders are
    // worth a row because the pair rule treats type 16 differently as first and as second.
    QTest::newRow("serial sensor and relay on 16")
        << QStringList{QStringLiteral("1001100d001100"), QStringLiteral("0201100d00c800")} << QStringLiteral("ok");
    QTest::newRow("relay and serial sensor on 16")
        << QStringList{QStringLiteral("0201100d00c800"), QStringLiteral("1001100d001100")} << QStringLiteral("ok");
    QTest::newRow("wifi led shares with relay")
        << QStringList{QStringLiteral("0901050d001100"), QStringLiteral("0201050d00c800")} << QStringLiteral("ok");
    // The relay's input byte is 04, the other entry's main pin. Only main pins are compared, so
    // this passes; the next row does the same with the LED byte.
    QTest::newRow("relay input pin is another main pin")
        << QStringList{QStringLiteral("0201050400c800"), QStringLiteral("0101040d001100")} << QStringLiteral("ok");
    QTest::newRow("relay LED pin is another main pin")
        << QStringList{QStringLiteral("0201050d000400"), QStringLiteral("0101040d001100")} << QStringLiteral("ok");
    // Types 5 and 7 count towards one limit, so one of each is already too many.
    QTest::newRow("remote and irhub") << QStringList{QStringLiteral("05010c0d001100"), QStringLiteral("0701020d001100")}
                                      << QStringLiteral("Multi Remotes");
    QTest::newRow("two remotes") << QStringList{QStringLiteral("05010c0d001100"), QStringLiteral("05010e0d001100")}
                                 << QStringLiteral("Multi Remotes");
    QTest::newRow("two irhubs") << QStringList{QStringLiteral("0701020d001100"), QStringLiteral("0701040d001100")}
                                << QStringLiteral("Multi Remotes");
    QTest::newRow("two rgb") << QStringList{QStringLiteral("0301050d00c800"), QStringLiteral("0301040d00c800")}
                             << QStringLiteral("Multi Rgb");
    QTest::newRow("two dht") << QStringList{QStringLiteral("0001050d0b1100"), QStringLiteral("0001040d0b1100")}
                             << QStringLiteral("Multi Dht");
    // The last two entries share pin 4 and the first two are both type 3. Two rules apply, and the
    // clash answers.
    QTest::newRow("clash before multi rgb")
        << QStringList{QStringLiteral("0301050d00c800"), QStringLiteral("0301040d00c800"), QStringLiteral("0201040d00c800")}
        << Clash;
    // The remotes stand after the two RGB entries, so the rank of the rules decides and not the
    // order of the list.
    QTest::newRow("multi remotes before multi rgb")
        << QStringList{QStringLiteral("0301050d00c800"), QStringLiteral("0301040d00c800"), QStringLiteral("05010c0d001100"),
                       QStringLiteral("0701020d001100")}
        << QStringLiteral("Multi Remotes");
    QTest::newRow("multi rgb before multi dht")
        << QStringList{QStringLiteral("0001010d0b1100"), QStringLiteral("0001020d0b1100"), QStringLiteral("0301050d00c800"),
                       QStringLiteral("0301040d00c800")}
        << QStringLiteral("Multi Rgb");
    // Three bytes are enough, since the rules need only the first (type) and the third (main pin).
    // Two bytes are refused in badData.
    QTest::newRow("three-byte payloads") << QStringList{QStringLiteral("020105"), QStringLiteral("020104")}
                                          << QStringLiteral("ok");
    QTest::newRow("upper-case hex") << QStringList{QStringLiteral("0201050D00C800")} << QStringLiteral("ok");
}

void TestValidation::rules()
{
    QFETCH(QStringList, payloads);
    QFETCH(QString, answer);
    QCOMPARE(errorchck(listOf(payloads)), answer);
}

void TestValidation::kinds_data()
{
    QTest::addColumn<QString>("listJson");
    QTest::addColumn<ValidationKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("entryNumber");
    // Builds entries with a data member only, so these rows also show that validation needs no
    // name.
    const auto list = [](const QStringList &payloads) -> QString {
        QStringList entries;
        for (const QString &data : payloads)
            entries << QStringLiteral(R"({"data":"%1"})").arg(data);
        return u'[' + entries.join(u',') + u']';
    };
    QTest::newRow("ok") << list({QStringLiteral("0201050d00c800")}) << ValidationKind::Ok << QStringLiteral("ok") << 0;
    // 0201 ends before the main pin byte. Entries are numbered from 1; a 0 in the last column goes
    // with kinds that name no entry.
    QTest::newRow("invalid entry") << list({QStringLiteral("0201050d00c800"), QStringLiteral("0201")})
                                   << ValidationKind::InvalidEntry << QStringLiteral("Invalid Device Data In Entry 2") << 2;
    QTest::newRow("same pin") << list({QStringLiteral("0001050d0b1100"), QStringLiteral("0201050d00c800")})
                              << ValidationKind::SamePin << Clash << 0;
    QTest::newRow("multi remotes") << list({QStringLiteral("05010c0d001100"), QStringLiteral("0701020d001100")})
                                   << ValidationKind::MultiRemotes << QStringLiteral("Multi Remotes") << 0;
    QTest::newRow("multi rgb") << list({QStringLiteral("0301050d00c800"), QStringLiteral("0301040d00c800")})
                               << ValidationKind::MultiRgb << QStringLiteral("Multi Rgb") << 0;
    QTest::newRow("multi dht") << list({QStringLiteral("0001050d0b1100"), QStringLiteral("0001040d0b1100")})
                               << ValidationKind::MultiDht << QStringLiteral("Multi Dht") << 0;
    QTest::newRow("empty") << QStringLiteral("[]") << ValidationKind::Empty << QStringLiteral("No Data For Upload") << 0;
    // Type 16 entries on one pin raise no clash, so the 33 entries get as far as the limit rule.
    QTest::newRow("too many") << list(QStringList(33, QStringLiteral("1001100d001100"))) << ValidationKind::TooMany
                              << QStringLiteral("Max 18 Widget!") << 0;
}

void TestValidation::kinds()
{
    QFETCH(QString, listJson);
    QFETCH(ValidationKind, kind);
    QFETCH(QString, text);
    QFETCH(int, entryNumber);
    const std::optional<DeviceList> list = deviceListFromJson(*parseJson(listJson.toUtf8()));
    QVERIFY(list);
    const ValidationAnswer answer = validateList(*list);
    QCOMPARE(answer.kind, kind);
    QCOMPARE(answer.text, text);
    QCOMPARE(answer.ok(), kind == ValidationKind::Ok);
    // validationText has to give the same text from the kind and the entry number alone, without
    // the list.
    QCOMPARE(validationText(kind, entryNumber), text);
    // The text-only form answers the same text.
    QCOMPARE(errorchck(*list), text);
}

void TestValidation::paletteDefaults_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("answer");
    // Types 0 and 2 get the same default main pin on ESP8266, so adding both unchanged is a clash.
    QTest::newRow("dht and relay") << QList<int>{0, 2} << Clash;
    QTest::newRow("wifi led and irhub") << QList<int>{9, 7} << QStringLiteral("ok");
    QTest::newRow("same relay twice") << QList<int>{2, 2} << Clash;
    QTest::newRow("serial sensor twice") << QList<int>{16, 16} << QStringLiteral("ok");
}

void TestValidation::paletteDefaults()
{
    QFETCH(QList<int>, codes);
    QFETCH(QString, answer);
    DeviceList list;
    // added takes an initializer list, which cannot be made from a QList, so each code goes
    // through it alone and its single entry is taken out.
    for (int code : codes)
        list.push_back(added({code}).front());
    QCOMPARE(errorchck(list), answer);
}

void TestValidation::badData_data()
{
    QTest::addColumn<QString>("listJson");
    QTest::addColumn<QString>("answer");
    const QString good = QStringLiteral(R"({"data":"0201050d00c800"})");
    QTest::newRow("no data") << QStringLiteral(R"([{"name":"x"}])") << QStringLiteral("Invalid Device Data In Entry 1");
    QTest::newRow("number data") << u"[" + good + uR"(,{"data":201050})" + u"]"
                                 << QStringLiteral("Invalid Device Data In Entry 2");
    QTest::newRow("odd length") << u"[" + good + u"," + good + uR"(,{"data":"020"})" + u"]"
                                << QStringLiteral("Invalid Device Data In Entry 3");
    QTest::newRow("not hex") << QStringLiteral(R"([{"data":"0g0105"}])") << QStringLiteral("Invalid Device Data In Entry 1");
    QTest::newRow("empty payload") << QStringLiteral(R"([{"data":""}])") << QStringLiteral("Invalid Device Data In Entry 1");
    QTest::newRow("two bytes") << QStringLiteral(R"([{"data":"0201"}])") << QStringLiteral("Invalid Device Data In Entry 1");
    // The text would be a valid payload but is no entry. deviceListFromJson still lets it through,
    // as badData verifies, and it is errorchck that refuses it.
    QTest::newRow("entry is a text") << QStringLiteral(R"(["0201050d00c800"])")
                                     << QStringLiteral("Invalid Device Data In Entry 1");
    QTest::newRow("entry is null") << u"[" + good + u",null]" << QStringLiteral("Invalid Device Data In Entry 2");
    // Bad data is found before any rule, even a clash among earlier entries.
    QTest::newRow("before clash") << u"[" + good + u"," + good + uR"(,{"data":"zz"})" + u"]"
                                  << QStringLiteral("Invalid Device Data In Entry 3");
    // Both entries are bad, the first for its length and the second for its digit; only the first
    // is reported.
    QTest::newRow("first bad one named") << QStringLiteral(R"([{"data":"01"},{"data":"x"}])")
                                         << QStringLiteral("Invalid Device Data In Entry 1");
}

void TestValidation::badData()
{
    QFETCH(QString, listJson);
    QFETCH(QString, answer);
    const std::optional<DeviceList> list = deviceListFromJson(*parseJson(listJson.toUtf8()));
    QVERIFY(list);
    QCOMPARE(errorchck(*list), answer);
}

void TestValidation::entryLimit()
{
    QStringList sensors;
    // Serial sensors may share a main pin, so the list can grow without a clash. With relays on
    // one pin the clash would answer before the limit.
    for (int i = 0; i < 32; ++i)
        sensors << QStringLiteral("1001100d001100");
    QCOMPARE(errorchck(listOf(sensors)), QStringLiteral("ok"));
    sensors << QStringLiteral("1001100d001100");
    // Entry 33 tips it over: the limit is 32, whatever number the text gives.
    QCOMPARE(errorchck(listOf(sensors)), QStringLiteral("Max 18 Widget!"));
}

void TestValidation::diagnosticLines()
{
    QStringList lines;
    // Entries 0 and 1 share pin 5; entry 2 is type 9 on pin 2 and adds no lines. The pair is
    // written in both orders, eight lines, and the last line gives the count, 2.
    const DeviceList list = listOf({QStringLiteral("0001050d0b1100"), QStringLiteral("0201050d00c800"),
                                    QStringLiteral("0901020d001100")});
    errorchck(list, [&](const QString &line) { lines << line; });
    QCOMPARE(lines, (QStringList{QStringLiteral("0001050d0b1100"), QStringLiteral("0201050d00c800"),
                                 QStringLiteral("id1"), QStringLiteral("id0"), QStringLiteral("0201050d00c800"),
                                 QStringLiteral("0001050d0b1100"), QStringLiteral("id0"), QStringLiteral("id1"),
                                 QStringLiteral("2samegpio")}));

    // Pairs on "Serial" are written but not counted.
    lines.clear();
    errorchck(listOf({QStringLiteral("0201d20d00c800"), QStringLiteral("0401d20d00c800")}),
              [&](const QString &line) { lines << line; });
    // Two ordered pairs of four lines each, plus the count line.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines.last(), QStringLiteral("0samegpio"));
}

void TestValidation::sharedPinsAsPairwise_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("seed");
    // With 0 or 1 entries there is no pair, and the count line is the only one expected. 31, 32
    // and 33 lie around the entry limit, which must not affect the shared-pin result.
    for (const int count : {0, 1, 2, 3, 8, 31, 32, 33, 40, 100, 300}) {
        for (const quint32 seed : {1u, 2u, 3u})
            QTest::addRow("%d entries, seed %u", count, seed) << count << seed;
    }
    // One pin for all: every pair shares it.
    QTest::addRow("crowded") << 250 << 0u;
}

void TestValidation::sharedPinsAsPairwise()
{
    QFETCH(int, count);
    QFETCH(quint32, seed);
    // Seed 0 marks a list of identical relays and is not used as a random seed. The 250 copies
    // make 250 * 249 = 62,250 ordered pairs.
    QStringList payloads = seed == 0 ? QStringList(count, QStringLiteral("0201050d00c800")) : randomPayloads(count, seed);
    const Pairwise expected = pairwise(payloads);
    QStringList lines;
    const QString answer = errorchck(listOf(payloads), [&](const QString &line) { lines << line; });

    QStringList expectedLines;
    // Up to ErrorchckFullListing entries, all pairs are expected; above that, only the first
    // ErrorchckListedPairs of them in the same order.
    if (count <= ErrorchckFullListing) {
        expectedLines = expected.pairLines;
    } else {
        expectedLines = expected.pairLines.mid(0, 4 * ErrorchckListedPairs);
        // Four lines make one pair, so the division gives the number of pairs cut off. If there
        // were no more than the listing holds, mid returns them all, the result is 0 and no extra
        // line is expected.
        const qsizetype more = (expected.pairLines.size() - expectedLines.size()) / 4;
        if (more > 0)
            expectedLines << QStringLiteral("%1 more pairs share a main pin").arg(more);
    }
    expectedLines << QString::number(expected.clashes) + QStringLiteral("samegpio");
    QCOMPARE(lines, expectedLines);
    // This holds in both directions because a clash outranks the repeated types and the entry
    // limit. If either came first, crowded random lists would fail here.
    QCOMPARE(answer == Clash, expected.clashes > 0);
    // Without a sink the answer is the same.
    QCOMPARE(errorchck(listOf(payloads)), answer);
}

void TestValidation::hugeListAnswers()
{
    // 100,000 entries on one pin: ten thousand million ordered pairs, more
    // than an int counts. Checked at once, with a bounded listing.
    const DeviceList relays = listOf(QStringList(100000, QStringLiteral("0201050d00c800")));
    QStringList lines;
    QCOMPARE(errorchck(relays, [&](const QString &line) { lines << line; }), Clash);
    // Four lines for each listed pair, then the line about the remaining pairs and the count line.
    QCOMPARE(lines.size(), 4 * ErrorchckListedPairs + 2);
    // 100,000 * 99,999 makes 9,999,900,000 ordered pairs; without the 32 listed ones,
    // 9,999,899,968 remain.
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("9999899968 more pairs share a main pin"));
    QCOMPARE(lines.last(), QStringLiteral("9999900000samegpio"));

    // No clash among many: the later rules still answer.
    QCOMPARE(errorchck(listOf(QStringList(100000, QStringLiteral("1001100d001100")))),
             QStringLiteral("Max 18 Widget!"));
}

void TestValidation::listUnchanged()
{
    // Types 0 and 2 clash, so the list is checked here on a path that ends in a refusal.
    const DeviceList list = added({0, 2, 16});
    const DeviceList copy = list;
    errorchck(list);
    // Comparing the compact text also catches an added member or a changed member order.
    QCOMPARE(toCompactJsonText(deviceListToJson(list)), toCompactJsonText(deviceListToJson(copy)));
}

// The moc file has to come after the class, since the generated code needs its full definition.
QTEST_GUILESS_MAIN(TestValidation)
#include "tst_validation.moc"
