/*
 * Checks how a payload becomes the rows of the pin editor and how a picked menu text goes back
 * into a byte. Hex text is decoded to a payload, pinFormRows makes the rows for its type code and
 * chip, and applyPick returns a changed copy or nothing. The picks test then builds the rows again
 * from that copy, since the text shown after a pick can differ from the text picked. The last
 * tests cover the labels that tell which other entries use a pin.
 */
#include "model/pinform.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The pin editor's form without widgets: rows, shown values, menus and the
// bytes a pick stores, for every type code.
class TestPinForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resistorLists();
    void extension_data();
    void extension();
    void rows_data();
    void rows();
    void choices_data();
    void choices();
    void picks_data();
    void picks();
    void translation_data();
    void translation();
    void countsAreLimited();
    void noneShownForStoredNoPin();
    void mainPinUsersNamesOtherEntries();
    void mainPinUsersOfALongList();
};

namespace {

// Hex that does not decode gives an empty payload instead of a failure. A typing error in a table
// then shows up as missing rows, because an empty payload has none.
Payload bytes(const QString &hex)
{
    const std::optional<Payload> payload = hexStringToList(hex);
    return payload.value_or(Payload{});
}

// The pointer leads into the caller's list, so that list must be a named variable that outlives
// it; passing the result of pinFormRows directly would leave it dangling. The first row with the
// title wins, and the result is null when there is none, which callers check before use.
const PinRow *rowTitled(const QList<PinRow> &rows, const QString &title)
{
    for (const PinRow &row : rows) {
        if (row.title == title)
            return &row;
    }
    return nullptr;
}

DeviceEntry entry(const char *data, const char *name)
{
    DeviceEntry e = DeviceEntry::object();
    e["data"] = data;
    e["name"] = name;
    return e;
}

} // namespace

void TestPinForm::resistorLists()
{
    const QStringList steps = generateResistorValues();
    // Both ends count: 0 to 50 makes 51 steps.
    QCOMPARE(steps.size(), 51);
    QCOMPARE(steps.first(), u"0"_s);
    QCOMPARE(steps.at(1), u"1"_s);
    QCOMPARE(steps.last(), u"50"_s);
    // The same 51 steps times 500: index 3 is 1500 and index 50 is 25000. The index is what the
    // payload stores.
    const QStringList values = generateResistorValuesres();
    QCOMPARE(values.size(), 51);
    QCOMPARE(values.at(1), u"500"_s);
    QCOMPARE(values.at(3), u"1500"_s);
    QCOMPARE(values.last(), u"25000"_s);
}

void TestPinForm::extension_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("extended");
    // Payloads shorter than 6 bytes get two zero bytes at the end, whatever their length. One of 4
    // bytes therefore still lacks byte 6 afterwards, while one of 5 bytes gains it.
    QTest::newRow("4 bytes become 6") << u"0201050d"_s << u"0201050d0000"_s;
    QTest::newRow("5 bytes become 7") << u"0201050d01"_s << u"0201050d010000"_s;
    QTest::newRow("6 bytes stay") << u"0201050d0100"_s << u"0201050d0100"_s;
    QTest::newRow("7 bytes stay") << u"0201050d00c801"_s << u"0201050d00c801"_s;
}

void TestPinForm::extension()
{
    QFETCH(QString, hex);
    QFETCH(QString, extended);
    QCOMPARE(byteListToHexString(extendForEditing(bytes(hex))), extended);
}

void TestPinForm::rows_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("current");
    // Types 2, 3 and 4 share these rows. In this order they read bytes 6, 2, 1, 3, 4 and 5, so the
    // order on screen is not the order in the payload.
    const QStringList relayTitles{u"HIGH OR LOW"_s, u"Pin Output"_s, u"Pull Up OR Down For Input"_s,
                                  u"Input"_s,       u"Input type"_s, u"LED"_s};
    QTest::newRow("0 DHT") << u"0001050d161100"_s << QStringList{u"Pin Output"_s, u"type"_s} << QStringList{u"5"_s, u"22"_s};
    QTest::newRow("1 contact") << u"0101050d001100"_s << QStringList{u"Pin Output"_s, u"Pull Up OR Down For Input"_s}
                               << QStringList{u"5"_s, u"Active_LOW"_s};
    // The bytes are 2, 1, 5, 13, 0, 200, 1. Byte 6 is 1 and gives Active_LOW, byte 4 is 0 and
    // gives Push, and the 200 in byte 5 gives none for the LED.
    QTest::newRow("2 relay") << u"0201050d00c801"_s << relayTitles
                             << QStringList{u"Active_LOW"_s, u"5"_s, u"Active_LOW"_s, u"13"_s, u"Push"_s, u"none"_s};
    // The stored 200 appears as a number in the Input row, while the LED row turns the same value
    // into none.
    QTest::newRow("3 RGB") << u"0300d2c8010500"_s << relayTitles
                           << QStringList{u"Active_HIGH"_s, u"Serial"_s, u"Active_HIGH"_s, u"200"_s, u"Switch"_s, u"5"_s};
    // Without a byte 6 the level row is still there and reads Active_HIGH, as it does for a stored
    // 0.
    QTest::newRow("4 dimmer of 6 bytes") << u"040105c80101"_s << relayTitles
                                         << QStringList{u"Active_HIGH"_s, u"5"_s, u"Active_LOW"_s, u"200"_s, u"Switch"_s, u"1"_s};
    // The two added zeros are bytes 4 and 5, so the LED row shows pin 0 and not none.
    QTest::newRow("2 relay of 4 bytes, extended") << u"0201050d0000"_s << relayTitles
                                                  << QStringList{u"Active_HIGH"_s, u"5"_s, u"Active_LOW"_s, u"13"_s, u"Push"_s, u"0"_s};
    QTest::newRow("5 remote ir") << u"05010c0d001100"_s << QStringList{u"Pin Output"_s, u"type:"_s} << QStringList{u"12"_s, u"ir"_s};
    // Hex 2a is 42, which reads as rf; the 13 in the row above reads as ir.
    QTest::newRow("5 remote rf") << u"05010c2a001100"_s << QStringList{u"Pin Output"_s, u"type:"_s} << QStringList{u"12"_s, u"rf"_s};
    // This type has its own layout: byte 1 is a pin, not a level, and the level is in byte 3. The
    // inputs are bytes 4 and 5, and the stop pin is byte 6.
    QTest::newRow("6 latching") << u"06100500020e0c"_s
                                << QStringList{u"Out1:"_s, u"Out2:"_s, u"HIGH OR LOW"_s, u"IN 1:"_s, u"IN 2:"_s, u"Stop:"_s}
                                << QStringList{u"16"_s, u"5"_s, u"Active_HIGH"_s, u"2"_s, u"14"_s, u"12"_s};
    // Byte 6 is missing here, so the Stop row stays but its value is empty.
    QTest::newRow("6 latching of 6 bytes") << u"06100501020e"_s
                                           << QStringList{u"Out1:"_s, u"Out2:"_s, u"HIGH OR LOW"_s, u"IN 1:"_s, u"IN 2:"_s, u"Stop:"_s}
                                           << QStringList{u"16"_s, u"5"_s, u"Active_LOW"_s, u"2"_s, u"14"_s, u""_s};
    QTest::newRow("7 IR hub") << u"070102c8001100"_s << QStringList{u"Transmitter Pin"_s, u"Receiver Pin"_s}
                              << QStringList{u"2"_s, u"200"_s};
    // The loop state is byte 3, and the 13 found there reads as false. The next row stores 1 in
    // that byte and reads as true.
    QTest::newRow("9 Wi-Fi LED") << u"0901020d001100"_s
                                 << QStringList{u"Pin Output"_s, u"State"_s, u"loop state"_s, u"LED WIFI FAIL Blink"_s}
                                 << QStringList{u"2"_s, u"1"_s, u"false"_s, u"false"_s};
    QTest::newRow("9 Wi-Fi LED flags") << u"09000201011100"_s
                                       << QStringList{u"Pin Output"_s, u"State"_s, u"loop state"_s, u"LED WIFI FAIL Blink"_s}
                                       << QStringList{u"2"_s, u"0"_s, u"true"_s, u"true"_s};
    QTest::newRow("10 pairing button") << u"0a01000d001100"_s << QStringList{u"Pin Output"_s, u"PULL UP||DOWN"_s}
                                       << QStringList{u"0"_s, u"Active_LOW"_s};
    // Byte 4 is the analog kind and decides which rows follow the pin. For kind 0 the two resistor
    // rows are byte 1 and byte 3, here 1 and 13.
    QTest::newRow("11 analog kind 0")
        << u"0b01110d001100"_s << QStringList{u"Pin Analog Input"_s, u"RES (Analog pin -GND)"_s, u"RES (Source-Analog pin )"_s}
        << QStringList{u"17"_s, u"1"_s, u"13"_s};
    QTest::newRow("11 analog kind 1") << u"0b00110d011100"_s << QStringList{u"Pin Analog Input"_s, u"Reverse"_s}
                                      << QStringList{u"17"_s, u"false"_s};
    // Byte 1 holds 5 and reads as true, so this flag is not limited to a stored 1 as its true
    // value.
    QTest::newRow("11 analog kind 1 reversed") << u"0b05110d011100"_s << QStringList{u"Pin Analog Input"_s, u"Reverse"_s}
                                               << QStringList{u"17"_s, u"true"_s};
    // Byte 3 holds the step, not the resistance: 3 times 500 is shown as 1500.
    QTest::newRow("11 analog kind 2") << u"0b011103021100"_s << QStringList{u"Pin Analog Input"_s, u"Resistor Value"_s}
                                      << QStringList{u"17"_s, u"1500"_s};
    // A kind without a form gives no rows at all, not even the one for the pin.
    QTest::newRow("11 analog kind 3") << u"0b011103031100"_s << QStringList{} << QStringList{};
    // The rows read bytes 2, 1, 3 and 4. The 0 in byte 4 is shown as pin 0.
    QTest::newRow("12 stop input") << u"0c010504001100"_s
                                   << QStringList{u"Input:"_s, u"Pull Up OR Down For Input"_s, u"Gpio Stop 1:"_s, u"Gpio Stop 2:"_s}
                                   << QStringList{u"5"_s, u"Active_LOW"_s, u"4"_s, u"0"_s};
    QTest::newRow("13 fan") << u"0d010d0d001100"_s
                            << QStringList{u"Out 1"_s, u"Out 2"_s, u"Out 3"_s, u"HIGH OR LOW"_s, u"analog pin control"_s}
                            << QStringList{u"1"_s, u"13"_s, u"13"_s, u"Active_HIGH"_s, u"17"_s};
    // Hex 37 is 55, the value that means none for the fan control. The pin rows of the other types
    // store 200 for it.
    QTest::newRow("13 fan without control") << u"0d010d0d003701"_s
                                            << QStringList{u"Out 1"_s, u"Out 2"_s, u"Out 3"_s, u"HIGH OR LOW"_s, u"analog pin control"_s}
                                            << QStringList{u"1"_s, u"13"_s, u"13"_s, u"Active_LOW"_s, u"none"_s};
    // Bytes 1 to 3 are the inputs, so the level is in byte 4.
    QTest::newRow("14 three inputs") << u"0e010203011100"_s
                                     << QStringList{u"IN 1"_s, u"IN 2"_s, u"IN 3"_s, u"ACTIVE_HIGH OR ACTIVE_LOW"_s}
                                     << QStringList{u"1"_s, u"2"_s, u"3"_s, u"Active_LOW"_s};
    QTest::newRow("16 serial sensor") << u"1001100d001100"_s << QStringList{} << QStringList{};
    // Byte 1 is the count and byte 2 the pin, although the pin's row comes first.
    QTest::newRow("17 DS18b20") << u"1103040d001100"_s << QStringList{u"Input:"_s, u"Count:"_s} << QStringList{u"4"_s, u"3"_s};
    QTest::newRow("8 unused") << u"0801050d001100"_s << QStringList{} << QStringList{};
    QTest::newRow("empty payload") << u""_s << QStringList{} << QStringList{};
}

void TestPinForm::rows()
{
    QFETCH(QString, hex);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, current);
    // One chip is enough here, because the menus that depend on it are checked in choices().
    const QList<PinRow> rows = pinFormRows(bytes(hex), u"ESP8266"_s);
    QStringList gotTitles;
    QStringList gotCurrent;
    for (const PinRow &row : rows) {
        gotTitles << row.title;
        gotCurrent << row.current;
    }
    QCOMPARE(gotTitles, titles);
    QCOMPARE(gotCurrent, current);
}

void TestPinForm::choices_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("head");
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<bool>("pins");
    // The 26 choices are the chip's 25 output pins and Serial at the end. The RGB row below has
    // the same 25 pins without it.
    QTest::newRow("relay output on ESP32 ends with Serial")
        << u"0201050d00c800"_s << u"ESP32"_s << u"Pin Output"_s << 26 << QStringList{u"36"_s, u"39"_s} << QStringList{u"15"_s, u"Serial"_s} << true;
    QTest::newRow("dimmer output offers Serial")
        << u"0401050d00c800"_s << u"ESP8266"_s << u"Pin Output"_s << 12 << QStringList{u"16"_s} << QStringList{u"1"_s, u"Serial"_s} << true;
    QTest::newRow("RGB output has no Serial")
        << u"0301050d00c800"_s << u"ESP32"_s << u"Pin Output"_s << 25 << QStringList{u"36"_s} << QStringList{u"2"_s, u"15"_s} << true;
    // Chip names are matched with their case, so esp32 is unknown and has no pins. The added
    // choice remains, which keeps the menu from being empty.
    QTest::newRow("unknown chip keeps Serial")
        << u"0201050d00c800"_s << u"esp32"_s << u"Pin Output"_s << 1 << QStringList{u"Serial"_s} << QStringList{u"Serial"_s} << true;
    QTest::newRow("unknown chip keeps the fan's none")
        << u"0d010d0d001100"_s << u"ESP9000"_s << u"analog pin control"_s << 1 << QStringList{u"none"_s} << QStringList{u"none"_s} << true;
    // The analog list of this chip is pin 17 alone, and none is added after it for the fan.
    QTest::newRow("fan control is the analog list and none")
        << u"0d010d0d001100"_s << u"ESP8266"_s << u"analog pin control"_s << 2 << QStringList{u"17"_s} << QStringList{u"17"_s, u"none"_s} << true;
    // Input lists carry none as their last choice, so the 39 choices are 38 pins and none.
    QTest::newRow("ESP32-S3 input list")
        << u"0201050d00c800"_s << u"ESP32S3"_s << u"Input"_s << 39 << QStringList{u"0"_s, u"1"_s} << QStringList{u"47"_s, u"48"_s, u"none"_s} << true;
    QTest::newRow("LED is the input list")
        << u"0201050d00c800"_s << u"ESP32C3"_s << u"LED"_s << 16 << QStringList{u"0"_s} << QStringList{u"21"_s, u"none"_s} << true;
    QTest::newRow("analog pins on ESP32C3")
        << u"0b01110d001100"_s << u"ESP32C3"_s << u"Pin Analog Input"_s << 6 << QStringList{u"2"_s, u"3"_s} << QStringList{u"4"_s} << true;
    QTest::newRow("levels") << u"0101050d001100"_s << u"ESP8266"_s << u"Pull Up OR Down For Input"_s << 2
                            << QStringList{u"Active_LOW"_s} << QStringList{u"Active_HIGH"_s} << false;
    QTest::newRow("input modes") << u"0201050d00c800"_s << u"ESP8266"_s << u"Input type"_s << 2 << QStringList{u"Switch"_s}
                                 << QStringList{u"Push"_s} << false;
    QTest::newRow("DHT models") << u"0001050d0b1100"_s << u"ESP8266"_s << u"type"_s << 3 << QStringList{u"DHT11"_s, u"DHT22"_s}
                                << QStringList{u"DHT21"_s} << false;
    QTest::newRow("Wi-Fi LED states") << u"0901020d001100"_s << u"ESP8266"_s << u"State"_s << 2
                                      << QStringList{u"ON When Wifi Connected"_s} << QStringList{u"Off When Wifi Connected"_s} << false;
    QTest::newRow("loop state") << u"0901020d001100"_s << u"ESP8266"_s << u"loop state"_s << 2 << QStringList{u"true"_s}
                                << QStringList{u"false"_s} << false;
    QTest::newRow("remote kinds") << u"05010c0d001100"_s << u"ESP8266"_s << u"type:"_s << 2 << QStringList{u"rf"_s}
                                  << QStringList{u"ir"_s} << false;
    QTest::newRow("reverse") << u"0b00110d011100"_s << u"ESP8266"_s << u"Reverse"_s << 2 << QStringList{u"false"_s}
                             << QStringList{u"true"_s} << false;
    QTest::newRow("resistor steps") << u"0b01110d001100"_s << u"ESP8266"_s << u"RES (Analog pin -GND)"_s << 51
                                    << QStringList{u"0"_s, u"1"_s} << QStringList{u"50"_s} << false;
    QTest::newRow("resistor values") << u"0b011103021100"_s << u"ESP8266"_s << u"Resistor Value"_s << 51
                                     << QStringList{u"0"_s, u"500"_s} << QStringList{u"24500"_s, u"25000"_s} << false;
    QTest::newRow("counts") << u"1103040d001100"_s << u"ESP8266"_s << u"Count:"_s << 8 << QStringList{u"1"_s, u"2"_s}
                            << QStringList{u"8"_s} << false;
}

void TestPinForm::choices()
{
    QFETCH(QString, hex);
    QFETCH(QString, chip);
    QFETCH(QString, title);
    QFETCH(int, count);
    QFETCH(QStringList, head);
    QFETCH(QStringList, tail);
    QFETCH(bool, pins);
    const QList<PinRow> rows = pinFormRows(bytes(hex), chip);
    const PinRow *row = rowTitled(rows, title);
    // Stops the test before a null row is dereferenced.
    QVERIFY(row);
    QCOMPARE(row->choices.size(), count);
    QCOMPARE(row->choices.mid(0, head.size()), head);
    // Takes as many choices from the end as the row lists: with 26 choices and a tail of 2 it
    // starts at index 24. The count is compared first, so a short menu fails there and does not
    // lead to a negative start.
    QCOMPARE(row->choices.mid(row->choices.size() - tail.size()), tail);
    // The flag tells pin menus from menus of fixed words or numbers. It stays set when an unknown
    // chip leaves nothing but Serial or none in the menu.
    QCOMPARE(row->pins, pins);
}

void TestPinForm::picks_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("picked");
    // The empty text stands for an empty optional from applyPick, not for an empty payload.
    QTest::addColumn<QString>("stored"); // u""_s when the pick changes nothing
    QTest::addColumn<QString>("shown");  // the row's value after the pick
    QTest::newRow("Active_HIGH on byte 6 of a 7-byte relay")
        << u"0201050d00c801"_s << u"ESP32"_s << u"HIGH OR LOW"_s << u"Active_HIGH"_s << u"0201050d00c800"_s << u"Active_HIGH"_s;
    QTest::newRow("Active_LOW on byte 6") << u"0201050d00c800"_s << u"ESP32"_s << u"HIGH OR LOW"_s << u"Active_LOW"_s
                                          << u"0201050d00c801"_s << u"Active_LOW"_s;
    // There is no byte 6 to write to, and a pick does not lengthen the payload, so nothing is
    // stored.
    QTest::newRow("byte 6 of a 6-byte relay changes nothing")
        << u"0201050d00c8"_s << u"ESP32"_s << u"HIGH OR LOW"_s << u"Active_LOW"_s << u""_s << u""_s;
    // Serial is stored as 210, hex d2, in the byte that otherwise holds the pin number.
    QTest::newRow("Serial output of a relay") << u"0201050d00c800"_s << u"ESP32"_s << u"Pin Output"_s << u"Serial"_s
                                              << u"0201d20d00c800"_s << u"Serial"_s;
    QTest::newRow("a pin output") << u"0201d20d00c800"_s << u"ESP32"_s << u"Pin Output"_s << u"23"_s << u"0201170d00c800"_s << u"23"_s;
    // None is stored as 200, hex c8. The Input row then shows the number, unlike the LED row in
    // the next line, which shows none again.
    QTest::newRow("none as input") << u"0201050d00c800"_s << u"ESP8266"_s << u"Input"_s << u"none"_s << u"020105c800c800"_s << u"200"_s;
    QTest::newRow("none as LED") << u"0201050d000500"_s << u"ESP32"_s << u"LED"_s << u"none"_s << u"0201050d00c800"_s << u"none"_s;
    QTest::newRow("LED pin") << u"0201050d00c800"_s << u"ESP32"_s << u"LED"_s << u"4"_s << u"0201050d000400"_s << u"4"_s;
    QTest::newRow("Switch") << u"0201050d00c800"_s << u"ESP8266"_s << u"Input type"_s << u"Switch"_s << u"0201050d01c800"_s << u"Switch"_s;
    QTest::newRow("Push") << u"0201050d01c800"_s << u"ESP8266"_s << u"Input type"_s << u"Push"_s << u"0201050d00c800"_s << u"Push"_s;
    QTest::newRow("pull level") << u"0200050d00c800"_s << u"ESP8266"_s << u"Pull Up OR Down For Input"_s << u"Active_LOW"_s
                                << u"0201050d00c800"_s << u"Active_LOW"_s;
    // The same word is stored as 55, hex 37, in this row. The value thus depends on the row as
    // well as on the picked text.
    QTest::newRow("fan control none") << u"0d010d0d001100"_s << u"ESP8266"_s << u"analog pin control"_s << u"none"_s
                                      << u"0d010d0d003700"_s << u"none"_s;
    QTest::newRow("fan control pin") << u"0d010d0d003700"_s << u"ESP8266"_s << u"analog pin control"_s << u"17"_s
                                     << u"0d010d0d001100"_s << u"17"_s;
    QTest::newRow("fan level") << u"0d010d0d001100"_s << u"ESP8266"_s << u"HIGH OR LOW"_s << u"Active_LOW"_s
                               << u"0d010d0d001101"_s << u"Active_LOW"_s;
    // The resistance is divided by 500 before it is stored: 25000 gives 50, hex 32.
    QTest::newRow("resistor value 25000") << u"0b011103021100"_s << u"ESP8266"_s << u"Resistor Value"_s << u"25000"_s
                                          << u"0b011132021100"_s << u"25000"_s;
    QTest::newRow("resistor value 1500") << u"0b011100021100"_s << u"ESP8266"_s << u"Resistor Value"_s << u"1500"_s
                                         << u"0b011103021100"_s << u"1500"_s;
    // A plain step is stored as it is, so 50 is also hex 32, but without a division.
    QTest::newRow("resistor step") << u"0b01110d001100"_s << u"ESP8266"_s << u"RES (Source-Analog pin )"_s << u"50"_s
                                   << u"0b011132001100"_s << u"50"_s;
    QTest::newRow("reverse true") << u"0b00110d011100"_s << u"ESP8266"_s << u"Reverse"_s << u"true"_s << u"0b01110d011100"_s << u"true"_s;
    QTest::newRow("reverse false") << u"0b01110d011100"_s << u"ESP8266"_s << u"Reverse"_s << u"false"_s << u"0b00110d011100"_s << u"false"_s;
    QTest::newRow("count 1") << u"1103040d001100"_s << u"ESP8266"_s << u"Count:"_s << u"1"_s << u"1101040d001100"_s << u"1"_s;
    QTest::newRow("count 8") << u"1103040d001100"_s << u"ESP8266"_s << u"Count:"_s << u"8"_s << u"1108040d001100"_s << u"8"_s;
    QTest::newRow("S3 input 48") << u"0201050d00c800"_s << u"ESP32S3"_s << u"Input"_s << u"48"_s << u"0201053000c800"_s
                                 << u"48"_s;
    QTest::newRow("S3 input none") << u"0201053000c800"_s << u"ESP32S3"_s << u"Input"_s << u"none"_s << u"020105c800c800"_s << u"200"_s;
    // The model's number is stored and shown, not its name: 22 is hex 16.
    QTest::newRow("DHT22") << u"0001050d0b1100"_s << u"ESP8266"_s << u"type"_s << u"DHT22"_s << u"0001050d161100"_s << u"22"_s;
    QTest::newRow("DHT21") << u"0001050d0b1100"_s << u"ESP8266"_s << u"type"_s << u"DHT21"_s << u"0001050d151100"_s << u"21"_s;
    QTest::newRow("DHT11") << u"0001050d161100"_s << u"ESP8266"_s << u"type"_s << u"DHT11"_s << u"0001050d0b1100"_s << u"11"_s;
    QTest::newRow("rf") << u"05010c0d001100"_s << u"ESP8266"_s << u"type:"_s << u"rf"_s << u"05010c2a001100"_s << u"rf"_s;
    // Picking ir writes 0, although 13 reads as ir too. Going to rf and back therefore does not
    // restore a 13 that was there before.
    QTest::newRow("ir writes 0") << u"05010c2a001100"_s << u"ESP8266"_s << u"type:"_s << u"ir"_s << u"05010c00001100"_s << u"ir"_s;
    // The menu offers a sentence, the byte holds 0 or 1, and the row shows that number.
    QTest::newRow("Wi-Fi LED off") << u"0901020d001100"_s << u"ESP8266"_s << u"State"_s << u"Off When Wifi Connected"_s
                                   << u"0900020d001100"_s << u"0"_s;
    QTest::newRow("Wi-Fi LED on") << u"0900020d001100"_s << u"ESP8266"_s << u"State"_s << u"ON When Wifi Connected"_s
                                  << u"0901020d001100"_s << u"1"_s;
    // Writing true replaces the 13 in byte 3 by 1.
    QTest::newRow("loop state true") << u"0901020d001100"_s << u"ESP8266"_s << u"loop state"_s << u"true"_s
                                     << u"09010201001100"_s << u"true"_s;
    QTest::newRow("blink true") << u"0901020d001100"_s << u"ESP8266"_s << u"LED WIFI FAIL Blink"_s << u"true"_s
                                << u"0901020d011100"_s << u"true"_s;
    QTest::newRow("latching stop") << u"06100500020e0c"_s << u"ESP8266"_s << u"Stop:"_s << u"15"_s << u"06100500020e0f"_s << u"15"_s;
    // As with the 6-byte relay, the missing byte is not added.
    QTest::newRow("latching stop of 6 bytes") << u"06100500020e"_s << u"ESP8266"_s << u"Stop:"_s << u"15"_s << u""_s << u""_s;
    QTest::newRow("stop input pin 2") << u"0c010504001100"_s << u"ESP8266"_s << u"Gpio Stop 2:"_s << u"14"_s
                                      << u"0c0105040e1100"_s << u"14"_s;
    QTest::newRow("three-input level") << u"0e010203011100"_s << u"ESP8266"_s << u"ACTIVE_HIGH OR ACTIVE_LOW"_s
                                       << u"Active_HIGH"_s << u"0e010203001100"_s << u"Active_HIGH"_s;
    QTest::newRow("IR hub receiver none") << u"0701020d001100"_s << u"ESP8266"_s << u"Receiver Pin"_s << u"none"_s
                                          << u"070102c8001100"_s << u"200"_s;
    QTest::newRow("pairing pull") << u"0a01000d001100"_s << u"ESP8266"_s << u"PULL UP||DOWN"_s << u"Active_HIGH"_s
                                  << u"0a00000d001100"_s << u"Active_HIGH"_s;
}

void TestPinForm::picks()
{
    QFETCH(QString, hex);
    QFETCH(QString, chip);
    QFETCH(QString, title);
    QFETCH(QString, picked);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    const Payload payload = bytes(hex);
    const QList<PinRow> rows = pinFormRows(payload, chip);
    const PinRow *row = rowTitled(rows, title);
    QVERIFY(row);
    // Keeps the table honest: a pick that the menu does not offer could not be made in the editor.
    QVERIFY2(row->choices.contains(picked), qPrintable(picked));
    const std::optional<Payload> after = applyPick(payload, *row, picked);
    if (stored.isEmpty()) {
        // Nothing was stored, so there are no new rows to look at.
        QVERIFY(!after);
        return;
    }
    QVERIFY(after);
    QCOMPARE(byteListToHexString(*after), stored);
    // The rows are made again from the stored bytes alone, which shows that the pick survived the
    // way through the payload. The list needs a name of its own, as the row found below points
    // into it.
    const QList<PinRow> redrawnRows = pinFormRows(*after, chip);
    const PinRow *redrawn = rowTitled(redrawnRows, title);
    QVERIFY(redrawn);
    QCOMPARE(redrawn->current, shown);
}

void TestPinForm::translation_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("handedOn");
    // These words have one number whatever the row. That the fan stores 55 for none is therefore
    // not decided here.
    QTest::newRow("none") << u"none"_s << u"200"_s;
    QTest::newRow("Active_LOW") << u"Active_LOW"_s << u"1"_s;
    QTest::newRow("Switch") << u"Switch"_s << u"1"_s;
    QTest::newRow("ON When Wifi Connected") << u"ON When Wifi Connected"_s << u"1"_s;
    QTest::newRow("Active_HIGH") << u"Active_HIGH"_s << u"0"_s;
    QTest::newRow("Push") << u"Push"_s << u"0"_s;
    QTest::newRow("Off When Wifi Connected") << u"Off When Wifi Connected"_s << u"0"_s;
    QTest::newRow("DHT11") << u"DHT11"_s << u"11"_s;
    QTest::newRow("DHT21") << u"DHT21"_s << u"21"_s;
    QTest::newRow("DHT22") << u"DHT22"_s << u"22"_s;
    QTest::newRow("a pin") << u"48"_s << u"48"_s;
    // Serial, rf and true pass unchanged. What they are stored as, such as 210 for Serial on a
    // relay's output, is settled when the row encodes the pick.
    QTest::newRow("Serial") << u"Serial"_s << u"Serial"_s;
    QTest::newRow("rf") << u"rf"_s << u"rf"_s;
    QTest::newRow("true") << u"true"_s << u"true"_s;
}

void TestPinForm::translation()
{
    QFETCH(QString, picked);
    QFETCH(QString, handedOn);
    QCOMPARE(translatePick(picked), handedOn);
}

void TestPinForm::countsAreLimited()
{
    const QList<PinRow> rows = pinFormRows(bytes(u"1103040d001100"_s), u"ESP8266"_s);
    const PinRow *count = rowTitled(rows, u"Count:"_s);
    QVERIFY(count);
    // Counts outside 1 to 8 are moved to the nearer end and not refused: 0 becomes 1 and 9 becomes
    // 8. Text that is no number has no nearer end and gives nothing.
    QCOMPARE(encodePick(*count, u"0"_s), std::optional<int>(1));
    QCOMPARE(encodePick(*count, u"9"_s), std::optional<int>(8));
    QCOMPARE(encodePick(*count, u"x"_s), std::nullopt);
    const PinRow *input = rowTitled(rows, u"Input:"_s);
    QVERIFY(input);
    // Text that is no byte value is never stored.
    QCOMPARE(encodePick(*input, u"256"_s), std::nullopt);
    // The relay's output row takes Serial, but this input row does not, so the word is tied to the
    // rows that offer it.
    QCOMPARE(encodePick(*input, u"Serial"_s), std::nullopt);
}

void TestPinForm::noneShownForStoredNoPin()
{
    // Works on the shown text, so the 200 that an Input row holds as its current value can still
    // appear as none.
    QCOMPARE(displayValue(u"200"_s), u"none"_s);
    // The whole text has to match, not its beginning.
    QCOMPARE(displayValue(u"20"_s), u"20"_s);
    QCOMPARE(displayValue(u"Active_LOW"_s), u"Active_LOW"_s);
}

void TestPinForm::mainPinUsersNamesOtherEntries()
{
    DeviceList list;
    list.push_back(entry("0201050d00c800", "Switch"));      // 0: relay on 5, being edited
    list.push_back(entry("0001050d0b1100", "DHT"));         // 1: DHT on 5
    list.push_back(entry("0901020d001100", ""));            // 2: Wi-Fi LED on 2, no name
    list.push_back(entry("1001100d001100", "Sensor"));      // 3: serial sensor, byte 2 is no pin
    list.push_back(entry("0201d20d00c800", "Serial out"));  // 4: Serial output
    list.push_back(entry("zz", "broken"));                  // 5: undecodable
    list.push_back(entry("0e01040301", ""));                // 6: code 14, no template, no name
    list.push_back(entry("0101050d001100", "Door"));        // 7: contact on 5
    // The second argument is the position of the entry being edited, which is left out so that it
    // is not named as a rival for its own pin.
    const QMap<int, QStringList> users = mainPinUsers(list, 0);
    // QMap returns its keys in ascending order. Pins 16 and 210 are absent because the serial
    // sensor and the Serial output occupy no main pin, and the undecodable entry adds nothing. The
    // outer parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(users.keys(), (QList<int>{2, 4, 5}));
    QCOMPARE(users.value(5), (QStringList{u"DHT"_s, u"Door"_s}));
    // An empty name is replaced by the text for the type.
    QCOMPARE(users.value(2), QStringList{u"Wifi Led"_s});
    // Type 14 has no such text, so the position counted from one is used: index 6 becomes device
    // 7.
    QCOMPARE(users.value(4), QStringList{u"device 7"_s});

    QCOMPARE(choiceLabel(u"5"_s, users), u"5 (used by DHT, Door)"_s);
    // A choice without users, or one that is no pin number, keeps its plain text.
    QCOMPARE(choiceLabel(u"16"_s, users), u"16"_s);
    QCOMPARE(choiceLabel(u"none"_s, users), u"none"_s);

    // Seen from the DHT, the relay is the other user of pin 5.
    QCOMPARE(mainPinUsers(list, 1).value(5), (QStringList{u"Switch"_s, u"Door"_s}));
}

void TestPinForm::mainPinUsersOfALongList()
{
    // A loaded file of thousands of entries on one pin: the menu label
    // names the first users and counts the rest.
    DeviceList list;
    for (int i = 0; i < 10000; ++i)
        list.push_back(entry("0201050d00c800", qPrintable(u"Relay %1"_s.arg(i))));
    const QMap<int, QStringList> users = mainPinUsers(list, 3);
    const QStringList names = users.value(5);
    // The extra element is the text that counts the users left out.
    QCOMPARE(names.size(), MaxNamedPinUsers + 1);
    QCOMPARE(names.first(), u"Relay 0"_s);
    QCOMPARE(names.at(MaxNamedPinUsers - 1), u"Relay 32"_s); // "Relay 3" is the one edited
    // Of the 10000 entries 9999 are others; 32 of them are named, which leaves 9967.
    QCOMPARE(names.last(), u"9967 more"_s);
    QVERIFY(choiceLabel(u"5"_s, users).endsWith(u"Relay 32, 9967 more)"_s));

    // As many users as are named: no count.
    list.resize(MaxNamedPinUsers + 1);
    QCOMPARE(mainPinUsers(list, 0).value(5).size(), MaxNamedPinUsers);
    QCOMPARE(mainPinUsers(list, 0).value(5).last(), u"Relay 32"_s);
}

// Runs the tests on a QCoreApplication, which needs no display; the form logic is free of widgets,
// so that is enough.
QTEST_GUILESS_MAIN(TestPinForm)
#include "tst_pinform.moc"
