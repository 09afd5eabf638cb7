/*
 * Tests how a device list and a chip name become a ProvisioningTemplate, or a refusal with an
 * exact reason. Hex payloads go through listOf into entries, ProvisioningTemplate::make judges
 * them, and the tests compare the outcome, the stored parts, and the text and hash that identify a
 * list. The last test holds a finished template against the chip type a device reports. The tests
 * share no state, so they can run alone or in any order.
 */
#include "../support/reasonof.h"
#include "model/adddefaults.h"
#include "model/catalogue.h"
#include "model/provisioningtemplate.h"

#include <QTest>

namespace {

// Entries named e1, e2, ... holding the given payload texts.
DeviceList listOf(const QStringList &payloads)
{
    DeviceList list;
    int n = 0;
    // The counter is raised before use, so the first payload becomes e1, the name the expected
    // refusals quote. The data member goes in ahead of the name, and identity relies on that order
    // when it compares the text byte for byte.
    for (const QString &data : payloads)
        list.push_back(DeviceEntry{{"data", data.toStdString()}, {"name", "e" + std::to_string(++n)}});
    return list;
}

} // namespace

// Qt Test runs each private slot as a test, but a slot ending in _data fills the table for the
// slot it is named after, which then runs once per row. Renaming one of such a pair without the
// other breaks the link.
class TestProvisioningTemplate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void make_data();
    void make();
    void keepsNameChipAndList();
    void identity();
    void chipOfDevice_data();
    void chipOfDevice();
};

void TestProvisioningTemplate::make_data()
{
    // Rows must stream their values in this column order and with these types, since QFETCH looks
    // a column up by name and checks its type.
    QTest::addColumn<QStringList>("payloads");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("refusal"); // "" when the template is made

    const QString relay = QStringLiteral("0201050d00c800"); // output 5, input 13, no LED
    QTest::newRow("relay on ESP8266") << QStringList{relay} << QStringLiteral("ESP8266") << QString();
    QTest::newRow("relay on ESP32S3") << QStringList{relay} << QStringLiteral("ESP32S3") << QString();
    // Chip names are matched with case, so esp8266 is unknown although ESP8266 is listed.
    QTest::newRow("chip in lower case") << QStringList{relay} << QStringLiteral("esp8266")
                                        << QStringLiteral("unknown chip \"esp8266\"; give one of ESP8266, ESP32, "
                                                          "ESP32C3, ESP32S3");
    QTest::newRow("no chip") << QStringList{relay} << QString()
                             << QStringLiteral("unknown chip \"\"; give one of ESP8266, ESP32, ESP32C3, ESP32S3");
    QTest::newRow("empty list") << QStringList() << QStringLiteral("ESP8266")
                                << QStringLiteral("the list does not pass validation: No Data For Upload");
    QTest::newRow("shared main pin") << QStringList{relay, relay} << QStringLiteral("ESP8266")
                                     << QStringLiteral("the list does not pass validation: You Use Same Gpios(pin) "
                                                       "Try Change!!");
    QTest::newRow("bad data") << QStringList{QStringLiteral("02zz")} << QStringLiteral("ESP8266")
                              << QStringLiteral("the list does not pass validation: Invalid Device Data In Entry 1");
    // Validation comes first: a list that fails both is refused for validation.
    QTest::newRow("shared pin that the chip lacks")
        << QStringList{QStringLiteral("0201160d00c800"), QStringLiteral("0201160d00c800")}
        << QStringLiteral("ESP32C3")
        << QStringLiteral("the list does not pass validation: You Use Same Gpios(pin) Try Change!!");
    // The first entry passes: output pin 5, with c8 (200, none) as input and LED. In the second
    // the third byte is 16 in hex, pin 22, so the reason names entry 2, counting from 1.
    QTest::newRow("output pin the chip lacks")
        << QStringList{QStringLiteral("020105c800c800"), QStringLiteral("0201160d00c800")} << QStringLiteral("ESP32C3")
        << QStringLiteral("entry 2 \"e2\" uses pin 22 for Pin Output, which is not an output pin of ESP32C3");
    QTest::newRow("input pin the chip lacks")
        << QStringList{QStringLiteral("0201052200c800")} << QStringLiteral("ESP8266")
        << QStringLiteral("entry 1 \"e1\" uses pin 34 for Input, which is not an input pin of ESP8266");
    // The sixth byte, 22 in hex, is LED pin 34. An LED pin is held against the chip's input pins,
    // hence the wording of the reason.
    QTest::newRow("LED pin the chip lacks")
        << QStringList{QStringLiteral("0201050d002200")} << QStringLiteral("ESP8266")
        << QStringLiteral("entry 1 \"e1\" uses pin 34 for LED, which is not an input pin of ESP8266");
    // Pin 5 will do as a relay output on this chip, yet analog inputs have a set of their own. The
    // next row's 11 in hex, pin 17, is in that set.
    QTest::newRow("analog pin that is no analog input")
        << QStringList{QStringLiteral("0b0005000000")} << QStringLiteral("ESP8266")
        << QStringLiteral("entry 1 \"e1\" uses pin 5 for Pin Analog Input, which is not an analog input pin of "
                          "ESP8266");
    QTest::newRow("analog pin 17 on ESP8266") << QStringList{QStringLiteral("0b0011000000")}
                                              << QStringLiteral("ESP8266") << QString();
    // For type 6 the seventh byte is a pin too: 28 in hex is pin 40. A check that ended at the
    // sixth byte would miss it.
    QTest::newRow("latching stop pin the chip lacks")
        << QStringList{QStringLiteral("06100500040e28")} << QStringLiteral("ESP8266")
        << QStringLiteral("entry 1 \"e1\" uses pin 40 for Stop, which is not an output pin of ESP8266");
    // The palette's defaults are the same for every chip; the ESP32's table
    // has no pin 0 for the pairing button's default.
    QTest::newRow("palette default the chip lacks")
        << QStringList{QString::fromStdString(
               (*addDefaults(paletteRowJson(*catalogueRowByCode(10)), QStringLiteral("ESP32")).entry)["data"])}
        << QStringLiteral("ESP32")
        << QStringLiteral("entry 1 \"e1\" uses pin 0 for Pin Output, which is not an output pin of ESP32");
    // "none" and "Serial" count where the pin editor offers them.
    QTest::newRow("relay on Serial, no input, no LED")
        << QStringList{QStringLiteral("0201d2c800c800")} << QStringLiteral("ESP8266") << QString();
    // Byte d2 (210) passes for the relay above but not for type 3, so whether Serial is allowed
    // depends on the device type.
    QTest::newRow("RGB on Serial") << QStringList{QStringLiteral("0301d20d00c800")} << QStringLiteral("ESP8266")
                                   << QStringLiteral("entry 1 \"e1\" uses pin 210 for Pin Output, which is not an "
                                                     "output pin of ESP8266");
    // None (c8, 200) is accepted for a relay's input and LED, but not for its main pin.
    QTest::newRow("main pin none") << QStringList{QStringLiteral("0201c80d00c800")} << QStringLiteral("ESP8266")
                                   << QStringLiteral("entry 1 \"e1\" uses pin 200 for Pin Output, which is not an "
                                                     "output pin of ESP8266");
    QTest::newRow("fan without analog control")
        << QStringList{QStringLiteral("0d0e0c0d003700")} << QStringLiteral("ESP8266") << QString();
    QTest::newRow("IR hub without receiver") << QStringList{QStringLiteral("070002c8000000")}
                                             << QStringLiteral("ESP8266") << QString();
    // A payload from a file that ends early uses no pin past its end.
    QTest::newRow("short relay payload") << QStringList{QStringLiteral("020105")} << QStringLiteral("ESP32C3")
                                         << QString();
    // The third byte names pin 22, which ESP32C3 lacks as an output. The entry still passes
    // because type 16 has no pin checked.
    QTest::newRow("serial sensor uses no pin") << QStringList{QStringLiteral("10011663001100")}
                                               << QStringLiteral("ESP32C3") << QString();
}

void TestProvisioningTemplate::make()
{
    QFETCH(QStringList, payloads);
    QFETCH(QString, chip);
    QFETCH(QString, refusal);
    const Result<ProvisioningTemplate> made = ProvisioningTemplate::make(QStringLiteral("t"), listOf(payloads), chip);
    // The verdict is compared first, so a wrong acceptance or refusal shows up as such. For a made
    // template the second comparison needs reasonOf to give an empty text.
    QCOMPARE(made.ok(), refusal.isEmpty());
    QCOMPARE(reasonOf(made), refusal);
}

void TestProvisioningTemplate::keepsNameChipAndList()
{
    const DeviceList list = listOf({QStringLiteral("0201050d00c800"), QStringLiteral("0901020000c800")});
    const Result<ProvisioningTemplate> made = ProvisioningTemplate::make(QStringLiteral("kitchen"), list,
                                                                         QStringLiteral("ESP32"));
    // Leaves the test on failure and prints the reason, so the accesses through the arrow below
    // run only on a made template.
    QVERIFY2(made.ok(), qPrintable(reasonOf(made)));
    QCOMPARE(made->name(), QStringLiteral("kitchen"));
    QCOMPARE(made->chip(), QStringLiteral("ESP32"));
    QVERIFY(made->deviceList() == list);
    // The hash comes from the list alone; neither the template's name nor its chip takes part.
    QCOMPARE(made->sha256(), templateSha256(list));
}

void TestProvisioningTemplate::identity()
{
    const DeviceList list = listOf({QStringLiteral("0201050d00c800")});
    // The compact JSON text as an .ixo file holds it.
    QCOMPARE(templateContent(list), QByteArray(R"([{"data":"0201050d00c800","name":"e1"}])"));
    QCOMPARE(templateSha256(listOf({QStringLiteral("0201050d00c800")})).size(), 64);

    // "idc", written by every upload, is no part of it.
    DeviceList uploaded = list;
    // Set in the copy only, so the untouched list serves as the reference for both the hash and
    // the text.
    uploaded[0]["idc"] = "0";
    QCOMPARE(templateSha256(uploaded), templateSha256(list));
    QCOMPARE(templateContent(uploaded), templateContent(list));

    // Everything else is: the payload, a name, the order of entries and of
    // members.
    DeviceList renamed = list;
    renamed[0]["name"] = "Lamp";
    QVERIFY(templateSha256(renamed) != templateSha256(list));
    const DeviceList two = listOf({QStringLiteral("0201050d00c800"), QStringLiteral("0901020000c800")});
    const DeviceList swapped{two[1], two[0]};
    QVERIFY(templateSha256(two) != templateSha256(swapped));
    // This relies on DeviceEntry keeping insertion order. With a map sorted by key both lists
    // would be equal and the check would fail.
    const DeviceList reordered{DeviceEntry{{"name", "e1"}, {"data", "0201050d00c800"}}};
    QVERIFY(templateSha256(reordered) != templateSha256(list));
}

void TestProvisioningTemplate::chipOfDevice_data()
{
    QTest::addColumn<QString>("deviceChip");
    QTest::addColumn<QString>("reason");
    QTest::newRow("same chip") << QStringLiteral("ESP8266") << QString();
    QTest::newRow("other chip") << QStringLiteral("ESP32")
                                << QStringLiteral("the device reports chip ESP32 but the template \"kitchen\" is made "
                                                  "for ESP8266");
    QTest::newRow("case differs") << QStringLiteral("esp8266")
                                  << QStringLiteral("the device reports chip esp8266 but the template \"kitchen\" is "
                                                    "made for ESP8266");
    // An empty chip type gets a reason of its own instead of the mismatch text with a gap where
    // the chip belongs.
    QTest::newRow("no chip reported") << QString()
                                      << QStringLiteral("the device reports no chip type but the template "
                                                        "\"kitchen\" is made for ESP8266");
}

void TestProvisioningTemplate::chipOfDevice()
{
    QFETCH(QString, deviceChip);
    QFETCH(QString, reason);
    const Result<ProvisioningTemplate> made = ProvisioningTemplate::make(
        QStringLiteral("kitchen"), listOf({QStringLiteral("0201050d00c800")}), QStringLiteral("ESP8266"));
    QVERIFY(made.ok());
    // chipMismatch gives no value when the chips agree; value_or turns that into the empty reason
    // of the first row.
    QCOMPARE(chipMismatch(made.value(), deviceChip).value_or(QString()), reason);
}

// Runs on QCoreApplication, without a GUI. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProvisioningTemplate)
#include "tst_provisioningtemplate.moc"
