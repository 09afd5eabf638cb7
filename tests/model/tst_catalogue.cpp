/*
 * Pins down the fixed tables behind the device editor: the palette rows, the card templates and
 * the pin lists of each chip. The palette and the templates are separate lists with different
 * lengths and orders, so an entry is matched across them by its code and not by its position. The
 * lookups compare exactly, with case and without trimming, and report a miss as an empty result,
 * -1 or an empty list. A change to a table has to be made in the expected values here as well.
 */
#include "model/catalogue.h"
#include "model/pintables.h"

#include <QTest>

class TestCatalogue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void paletteRowText();
    void rowLookup();
    void templates();
    void findIndex_data();
    void findIndex();
    void pins_data();
    void pins();
    void pinsAreNewLists();
};

// The index is the row's place in the palette, which is not its code: "Wifi Led" sits at 8 with
// code 9, and "DS18b20" at 13 with code 17.
void TestCatalogue::rows_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("v");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("c");
    // The name serves both as the tag of the test row and as the expected value, so names must
    // stay unique to tell failures apart.
    const auto row = [](int index, const char *name, const char *v, const char *type, const char *c) {
        QTest::newRow(name) << index << QString::fromUtf8(name) << QString::fromUtf8(v) << QString::fromUtf8(type)
                            << QString::fromUtf8(c);
    };
    row(0, "Dht(temperature and humidity)", "5", "sensor", "0");
    row(1, "Contact(Alarm Sensor)", "5", "sensor", "1");
    row(2, "Relay(Relay or Digital Out)", "5", "switch", "2");
    row(3, "RGB(WS2812b)", "5", "switch", "3");
    row(4, "Dimmer(duty)", "5", "switch", "4");
    row(5, "Remote(ir and rf)", "12", "Remote", "5");
    row(6, "latching", "5", "latching", "6");
    row(7, "irhub(ir Hub)", "2", "irhub", "7");
    row(8, "Wifi Led(pairing and wifi status)", "2", "w", "9");
    row(9, "pairing button", "0", "p", "10");
    row(10, "Analog Sensor", "17", "an", "11");
    row(11, "Fan", "13", "fn", "13");
    row(12, "Serial Sensor", "16", "ss", "16");
    row(13, "DS18b20", "4", "ds", "17");
}

void TestCatalogue::rows()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, v);
    QFETCH(QString, type);
    QFETCH(QString, c);
    // Comes before at(), which asserts on an index out of range. It also makes an added or removed
    // row fail, which the checks by index could miss.
    QCOMPARE(catalogue().size(), 14);
    const CatalogueRow &row = catalogue().at(index);
    QCOMPARE(row.name, name);
    QCOMPARE(row.v, v);
    QCOMPARE(row.type, type);
    QCOMPARE(row.c, c);
}

void TestCatalogue::paletteRowText()
{
    // The row's c is written as "id", after "v", and numbers stay strings. The raw strings need
    // the j delimiter because the text itself contains a parenthesis followed by a quote, which
    // would end a plain one.
    QCOMPARE(paletteRowJson(catalogue().at(2)),
             QStringLiteral(R"j({"name":"Relay(Relay or Digital Out)","type":"switch","v":"5","id":"2"})j"));
    QCOMPARE(paletteRowJson(catalogue().at(5)),
             QStringLiteral(R"j({"name":"Remote(ir and rf)","type":"Remote","v":"12","id":"5"})j"));
}

void TestCatalogue::rowLookup()
{
    QCOMPARE(catalogueRowByName(QStringLiteral("Fan"))->c, QStringLiteral("13"));
    // The whole name must match, with case. "Relay" finds nothing because the row is called
    // "Relay(Relay or Digital Out)".
    QVERIFY(!catalogueRowByName(QStringLiteral("fan")));
    QVERIFY(!catalogueRowByName(QStringLiteral("Relay")));
    // The code is passed as a number although rows store it as text: 17 finds the row whose c is
    // "17".
    QCOMPARE(catalogueRowByCode(17)->name, QStringLiteral("DS18b20"));
    // Code 12 exists as a card template, "Stop Input", but cannot be picked from the palette. Code
    // 14 is in neither list.
    QVERIFY(!catalogueRowByCode(12));
    QVERIFY(!catalogueRowByCode(14));
    QVERIFY(!catalogueRowByCode(-1));
}

void TestCatalogue::templates()
{
    const QList<CardTemplate> &templates = configdata();
    // One more than the palette's 14 rows.
    QCOMPARE(templates.size(), 15);
    QCOMPARE(templates.first().name, QStringLiteral("Dht"));
    QCOMPARE(templates.first().type, QStringLiteral("sensor"));
    QCOMPARE(templates.at(9).name, QStringLiteral("Stop Input"));
    QCOMPARE(templates.at(9).type, QStringLiteral("p"));
    QCOMPARE(templates.at(9).c, QStringLiteral("12"));
    QCOMPARE(templates.at(5).type, QStringLiteral("Remote"));
    QCOMPARE(templates.last().name, QStringLiteral("DS18b20"));
    QCOMPARE(templates.last().c, QStringLiteral("17"));
}

// The result is a position in the templates, or -1 when no template has the code.
void TestCatalogue::findIndex_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("index");
    QTest::newRow("dht") << QStringLiteral("0") << 0;
    QTest::newRow("relay") << QStringLiteral("2") << 2;
    // Template order differs from palette order: code 9 is at 6 here and at 8 in the palette,
    // while code 6 is at 10 here and at 6 there.
    QTest::newRow("wifi led") << QStringLiteral("9") << 6;
    QTest::newRow("stop input") << QStringLiteral("12") << 9;
    QTest::newRow("latching") << QStringLiteral("6") << 10;
    QTest::newRow("ds18b20") << QStringLiteral("17") << 14;
    QTest::newRow("three inputs") << QStringLiteral("14") << -1;
    QTest::newRow("unused 8") << QStringLiteral("8") << -1;
    QTest::newRow("empty") << QString() << -1;
    // Codes are compared as text, so "02" is not the same as "2".
    QTest::newRow("padded") << QStringLiteral("02") << -1;
    QTest::newRow("name, not code") << QStringLiteral("Relay") << -1;
}

void TestCatalogue::findIndex()
{
    QFETCH(QString, code);
    QFETCH(int, index);
    QCOMPARE(findIndexWithKeyValue(code), index);
}

void TestCatalogue::pins_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QStringList>("pins");
    // Builds the list from plain literals in the order written. That order is part of the
    // expectation, because the lists are compared item by item.
    const auto list = [](std::initializer_list<const char *> items) {
        QStringList out;
        for (const char *item : items)
            out << QString::fromLatin1(item);
        return out;
    };
    // Role "o" gives the chip's base list as it stands, and role "i" gives the same list with
    // "none" added at the end.
    const QStringList esp8266 = list({"16", "5", "4", "0", "2", "14", "12", "13", "15", "3", "1"});
    const QStringList esp32 = list({"36", "39", "34", "35", "32", "33", "25", "26", "27", "14", "12", "13", "23",
                                    "22", "1", "3", "21", "19", "18", "5", "17", "16", "4", "2", "15"});
    const QStringList c3 = list({"0", "1", "2", "3", "4", "5", "6", "19", "18", "7", "8", "9", "10", "20", "21"});
    // The numbers jump from 21 to 33: 22 pins up to 21 and 16 from 33 to 48, 38 in all.
    const QStringList s3 = list({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                 "13", "14", "15", "16", "17", "18", "19", "20", "21", "33", "34", "35", "36",
                                 "37", "38", "39", "40", "41", "42", "43", "44", "45", "46", "47", "48"});
    const QString none = QStringLiteral("none");

    QTest::newRow("ESP8266 o") << QStringLiteral("o") << QStringLiteral("ESP8266") << esp8266;
    QTest::newRow("ESP8266 i") << QStringLiteral("i") << QStringLiteral("ESP8266") << esp8266 + QStringList{none};
    // Role "a" has a list of its own and is no subset of the base list: pin 17 is missing from the
    // ESP8266 list above, as are 37 and 38 from the ESP32 one.
    QTest::newRow("ESP8266 a") << QStringLiteral("a") << QStringLiteral("ESP8266") << list({"17"});
    QTest::newRow("ESP32 o") << QStringLiteral("o") << QStringLiteral("ESP32") << esp32;
    QTest::newRow("ESP32 i") << QStringLiteral("i") << QStringLiteral("ESP32") << esp32 + QStringList{none};
    QTest::newRow("ESP32 a") << QStringLiteral("a") << QStringLiteral("ESP32")
                             << list({"36", "39", "34", "35", "32", "33", "37", "38"});
    QTest::newRow("ESP32C3 o") << QStringLiteral("o") << QStringLiteral("ESP32C3") << c3;
    QTest::newRow("ESP32C3 i") << QStringLiteral("i") << QStringLiteral("ESP32C3") << c3 + QStringList{none};
    QTest::newRow("ESP32C3 a") << QStringLiteral("a") << QStringLiteral("ESP32C3")
                               << list({"2", "3", "0", "1", "5", "4"});
    QTest::newRow("ESP32S3 o") << QStringLiteral("o") << QStringLiteral("ESP32S3") << s3;
    QTest::newRow("ESP32S3 i") << QStringLiteral("i") << QStringLiteral("ESP32S3") << s3 + QStringList{none};
    QTest::newRow("ESP32S3 a") << QStringLiteral("a") << QStringLiteral("ESP32S3")
                               << list({"4", "5", "6", "7", "15", "16", "17", "18", "8", "3", "9", "10", "11",
                                        "12", "13", "14", "1", "2", "20", "19"});
    // A role other than the three gives an empty list even for a known chip. "O" shows that case
    // counts, and "io" that roles cannot be combined. Four chips with four roles make 16 rows.
    for (const char *chip : {"ESP8266", "ESP32", "ESP32C3", "ESP32S3"}) {
        for (const char *role : {"x", "", "O", "io"})
            QTest::addRow("%s role '%s'", chip, role) << QString::fromLatin1(role) << QString::fromLatin1(chip)
                                                     << QStringList();
    }
    // An unknown chip has no fallback list. This differs from addDefaults(), where for many codes
    // "esp8266" still gets the data of the other chips.
    QTest::newRow("lower-case chip") << QStringLiteral("o") << QStringLiteral("esp8266") << QStringList();
    QTest::newRow("lower-case s3") << QStringLiteral("i") << QStringLiteral("esp32s3") << QStringList();
    QTest::newRow("unknown chip") << QStringLiteral("o") << QStringLiteral("ESP32H2") << QStringList();
    QTest::newRow("empty chip") << QStringLiteral("a") << QString() << QStringList();
}

void TestCatalogue::pins()
{
    QFETCH(QString, role);
    QFETCH(QString, chip);
    QFETCH(QStringList, pins);
    // The role comes first, then the chip. Both are strings, so swapping them would compile and
    // simply give an empty list.
    QCOMPARE(gettype(role, chip), pins);
}

void TestCatalogue::pinsAreNewLists()
{
    // Counts and ends as the pin editor relies on them.
    QCOMPARE(gettype(QStringLiteral("o"), QStringLiteral("ESP8266")).size(), 11);
    QCOMPARE(gettype(QStringLiteral("i"), QStringLiteral("ESP8266")).last(), QStringLiteral("none"));
    const QStringList s3 = gettype(QStringLiteral("i"), QStringLiteral("ESP32S3"));
    // The 38 pins and the closing "none". Skipping 36 items therefore leaves the last two pins and
    // "none".
    QCOMPARE(s3.size(), 39);
    QCOMPARE(s3.mid(36), (QStringList{QStringLiteral("47"), QStringLiteral("48"), QStringLiteral("none")}));
    QCOMPARE(gettype(QStringLiteral("o"), QStringLiteral("ESP32")).size(), 25);
    QCOMPARE(gettype(QStringLiteral("a"), QStringLiteral("ESP32S3")).size(), 20);

    // A caller changing its list leaves the table alone.
    QStringList mine = gettype(QStringLiteral("o"), QStringLiteral("ESP32C3"));
    // Lists share their data until one is changed, so clearing this one must not empty what the
    // next call returns.
    mine.clear();
    QCOMPARE(gettype(QStringLiteral("o"), QStringLiteral("ESP32C3")).size(), 15);
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
