/*
 * Checks how a palette row and a chip name turn into a new device entry with default values. The
 * row text comes from the real catalogue through rowJsonForCode(), goes to addDefaults() with the
 * chip, and the outcome is checked for its entry, its member order and its diagnostics. An outcome
 * without an entry is a normal result, for a chip that has no defaults or a row that cannot be
 * used, and it still carries diagnostics.
 */
#include "model/adddefaults.h"
#include "model/catalogue.h"

#include <QTest>

namespace {

// Lists the keys in the entry's own order, so a comparison catches a moved, missing or extra
// member.
QStringList memberNames(const DeviceEntry &entry)
{
    QStringList names;
    for (auto it = entry.begin(); it != entry.end(); ++it)
        names << QString::fromStdString(it.key());
    return names;
}

// Dereferences the lookup unchecked, so the code must be in the catalogue. The tables below keep
// to 0 to 7, 9 to 11, 13, 16 and 17.
QString rowJsonForCode(int code)
{
    return paletteRowJson(*catalogueRowByCode(code));
}

} // namespace

class TestAddDefaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void payloads_data();
    void payloads();
    void entryMembers_data();
    void entryMembers();
    void diagnostics();
    void badRows_data();
    void badRows();
};

void TestAddDefaults::payloads_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("data"); // empty: nothing is added

    // Type code, data on ESP8266, data on every other chip.
    const struct
    {
        int code;
        const char *esp8266;
        const char *other;
    } rows[] = {
        {0, "0001050d0b1100", "0001050d0b0500"},  {1, "0101050d001100", "0101050d000500"},
        {2, "0201050d00c800", "0201050d00c800"},  {3, "0301050d00c800", "0301050d00c800"},
        {4, "0401050d00c800", "0401050d00c800"},  {5, "05010c0d001100", "05010c0d000500"},
        {7, "0701020d001100", "0701020d000500"},  {9, "0901020d001100", "0901020d000500"},
        {10, "0a01000d001100", "0a01000d000500"}, {11, "0b01110d001100", "0b01110d000500"},
        {13, "0d010d0d001100", "0d010d0d000500"}, {16, "1001100d001100", "1001100d000500"},
        {17, "1101040d001100", "1101040d000500"},
    };
    // An unknown, empty or lower-case chip name counts as "other" for these codes. "esp8266" must
    // not match "ESP8266", as names are compared with case. The 13 codes give one ESP8266 row and
    // six of these each, 91 rows.
    const char *otherChips[] = {"ESP32", "ESP32C3", "ESP32S3", "esp8266", "RP2040", ""};
    for (const auto &row : rows) {
        QTest::addRow("code %d ESP8266", row.code) << row.code << QStringLiteral("ESP8266")
                                                   << QString::fromLatin1(row.esp8266);
        for (const char *chip : otherChips)
            QTest::addRow("code %d '%s'", row.code, chip) << row.code << QString::fromLatin1(chip)
                                                          << QString::fromLatin1(row.other);
    }
    // Code 6 has data for four known chips, with ESP32C3 and ESP32S3 sharing theirs. There is no
    // fallback: a chip outside the four, or one in the wrong case, adds nothing.
    QTest::newRow("latching ESP8266") << 6 << QStringLiteral("ESP8266") << QStringLiteral("06100500020e0c");
    QTest::newRow("latching ESP32") << 6 << QStringLiteral("ESP32") << QStringLiteral("06242700202119");
    QTest::newRow("latching ESP32C3") << 6 << QStringLiteral("ESP32C3") << QStringLiteral("06000100040506");
    QTest::newRow("latching ESP32S3") << 6 << QStringLiteral("ESP32S3") << QStringLiteral("06000100040506");
    QTest::newRow("latching unknown chip") << 6 << QStringLiteral("RP2040") << QString();
    QTest::newRow("latching lower-case chip") << 6 << QStringLiteral("esp32") << QString();
    QTest::newRow("latching empty chip") << 6 << QString() << QString();
}

void TestAddDefaults::payloads()
{
    QFETCH(int, code);
    QFETCH(QString, chip);
    QFETCH(QString, data);
    const AddOutcome outcome = addDefaults(rowJsonForCode(code), chip);
    // Leaves early because there is no entry to dereference below.
    if (data.isEmpty()) {
        QVERIFY(!outcome.entry);
        return;
    }
    QVERIFY(outcome.entry);
    QCOMPARE(entryText(*outcome.entry, "data"), data);
    // The data text is 14 hex digits, which must read back as 7 bytes.
    QCOMPARE(entryPayload(*outcome.entry)->size(), 7);
}

void TestAddDefaults::entryMembers_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    // Entry names are not the palette names: code 0 is "DHT" here, but "Dht(temperature and
    // humidity)" in the catalogue.
    QTest::newRow("dht") << 0 << QStringLiteral("DHT") << QStringLiteral("4");
    QTest::newRow("contact") << 1 << QStringLiteral("Alarm Sensor") << QStringLiteral("57");
    QTest::newRow("relay") << 2 << QStringLiteral("Switch") << QStringLiteral("71");
    QTest::newRow("rgb") << 3 << QStringLiteral("RGB") << QStringLiteral("79");
    QTest::newRow("dimmer") << 4 << QStringLiteral("Dimmer") << QStringLiteral("71");
    QTest::newRow("remote") << 5 << QStringLiteral("Remote") << QStringLiteral("4");
    QTest::newRow("latching") << 6 << QStringLiteral("latching") << QStringLiteral("71");
    QTest::newRow("irhub") << 7 << QStringLiteral("Ir Hub") << QStringLiteral("71");
    // This code and the next get an empty name, yet the "name" member must still be present.
    QTest::newRow("wifi led") << 9 << QString() << QStringLiteral("4");
    QTest::newRow("pairing button") << 10 << QString() << QStringLiteral("4");
    // The trailing space is part of the expected name, here and for the fan.
    QTest::newRow("analog") << 11 << QStringLiteral("Voltage ") << QStringLiteral("63");
    QTest::newRow("fan") << 13 << QStringLiteral("FAN ") << QStringLiteral("63");
    QTest::newRow("serial sensor") << 16 << QStringLiteral("Sensor") << QStringLiteral("57");
    QTest::newRow("ds18b20") << 17 << QStringLiteral("Temperature") << QStringLiteral("63");
}

void TestAddDefaults::entryMembers()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, icon);
    // ESP8266 gives an entry for every code in the table, including code 6, which some chips
    // refuse.
    const AddOutcome outcome = addDefaults(rowJsonForCode(code), QStringLiteral("ESP8266"));
    QVERIFY(outcome.entry);
    const DeviceEntry &entry = *outcome.entry;
    QStringList members = {QStringLiteral("data"), QStringLiteral("name"), QStringLiteral("Icon"),
                           QStringLiteral("Min"), QStringLiteral("Max"), QStringLiteral("Unit")};
    // Only code 16 has these two, and they come after the six shared members.
    if (code == 16)
        members << QStringLiteral("step") << QStringLiteral("vari");
    QCOMPARE(memberNames(entry), members);
    QCOMPARE(entryText(entry, "name"), name);
    QCOMPARE(entryText(entry, "Icon"), icon);
    QCOMPARE(entryText(entry, "Min"), QStringLiteral("0"));
    QCOMPARE(entryText(entry, "Max"), QStringLiteral("100"));
    QCOMPARE(entryText(entry, "Unit"), QStringLiteral("V"));
    if (code == 16) {
        QCOMPARE(entryText(entry, "step"), QStringLiteral("1"));
        QCOMPARE(entryText(entry, "vari"), QStringLiteral("int"));
    }
}

void TestAddDefaults::diagnostics()
{
    // The decoded row, then the entry without "step" and "vari".
    const QString row = rowJsonForCode(16);
    const AddOutcome outcome = addDefaults(row, QStringLiteral("ESP32"));
    // The first diagnostic is the row text unchanged. The second is compact JSON in member order;
    // the two raw strings join without a gap. It differs from the entry itself, which does hold
    // "step" and "vari" for this code, as entryMembers() checks.
    QCOMPARE(outcome.diagnostics,
             (QStringList{row, QStringLiteral(R"({"data":"1001100d000500","name":"Sensor","Icon":"57",)"
                                              R"("Min":"0","Max":"100","Unit":"V"})")}));

    // A refusal also leaves two diagnostics: the row, then a message naming the chip in place of
    // the entry text.
    const AddOutcome latching = addDefaults(rowJsonForCode(6), QStringLiteral("RP2040"));
    QVERIFY(!latching.entry);
    QCOMPARE(latching.diagnostics.size(), 2);
    QCOMPARE(latching.diagnostics.first(), rowJsonForCode(6));
    QVERIFY(latching.diagnostics.last().contains(QStringLiteral("RP2040")));
}

// Both "id" and "v" must be JSON strings holding a plain decimal number that fits a byte.
void TestAddDefaults::badRows_data()
{
    QTest::addColumn<QString>("rowJson");
    QTest::newRow("empty text") << QString();
    QTest::newRow("not json") << QStringLiteral("Relay");
    QTest::newRow("truncated") << QStringLiteral(R"({"id":"2","v":"5")");
    QTest::newRow("array") << QStringLiteral(R"(["2","5"])");
    QTest::newRow("no id") << QStringLiteral(R"({"v":"5"})");
    QTest::newRow("no v") << QStringLiteral(R"({"id":"2"})");
    // The right value in the wrong JSON type: a bare 2 is refused where "2" is expected.
    QTest::newRow("number id") << QStringLiteral(R"({"id":2,"v":"5"})");
    QTest::newRow("letters") << QStringLiteral(R"({"id":"two","v":"5"})");
    QTest::newRow("negative") << QStringLiteral(R"({"id":"-2","v":"5"})");
    QTest::newRow("fraction") << QStringLiteral(R"({"id":"2","v":"5.5"})");
    // One past the largest byte value, 255.
    QTest::newRow("beyond a byte") << QStringLiteral(R"({"id":"2","v":"256"})");
    QTest::newRow("empty id") << QStringLiteral(R"({"id":"","v":"5"})");
    QTest::newRow("null v") << QStringLiteral(R"({"id":"2","v":null})");
}

void TestAddDefaults::badRows()
{
    QFETCH(QString, rowJson);
    const AddOutcome outcome = addDefaults(rowJson, QStringLiteral("ESP8266"));
    QVERIFY(!outcome.entry);
    // A refused row must leave some trace, even when the text was empty.
    QVERIFY(!outcome.diagnostics.isEmpty());
}

QTEST_GUILESS_MAIN(TestAddDefaults)
#include "tst_adddefaults.moc"
