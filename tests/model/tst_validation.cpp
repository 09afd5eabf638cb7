#include "model/adddefaults.h"
#include "model/catalogue.h"
#include "model/validation.h"

#include <QTest>

namespace {

DeviceList listOf(const QStringList &payloads)
{
    DeviceList list;
    for (const QString &data : payloads)
        list.push_back(DeviceEntry{{"data", data.toStdString()}, {"name", "x"}});
    return list;
}

// Entries as the palette adds them on an ESP8266.
DeviceList added(std::initializer_list<int> codes)
{
    DeviceList list;
    for (int code : codes)
        list.push_back(*addDefaults(paletteRowJson(*catalogueRowByCode(code)), QStringLiteral("ESP8266")).entry);
    return list;
}

const QString Clash = QStringLiteral("You Use Same Gpios(pin) Try Change!!");

} // namespace

class TestValidation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
    void paletteDefaults_data();
    void paletteDefaults();
    void badData_data();
    void badData();
    void entryLimit();
    void diagnosticLines();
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
    QTest::newRow("serial sensor and relay on 16")
        << QStringList{QStringLiteral("1001100d001100"), QStringLiteral("0201100d00c800")} << QStringLiteral("ok");
    QTest::newRow("relay and serial sensor on 16")
        << QStringList{QStringLiteral("0201100d00c800"), QStringLiteral("1001100d001100")} << QStringLiteral("ok");
    QTest::newRow("wifi led shares with relay")
        << QStringList{QStringLiteral("0901050d001100"), QStringLiteral("0201050d00c800")} << QStringLiteral("ok");
    QTest::newRow("relay input pin is another main pin")
        << QStringList{QStringLiteral("0201050400c800"), QStringLiteral("0101040d001100")} << QStringLiteral("ok");
    QTest::newRow("relay LED pin is another main pin")
        << QStringList{QStringLiteral("0201050d000400"), QStringLiteral("0101040d001100")} << QStringLiteral("ok");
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
    QTest::newRow("clash before multi rgb")
        << QStringList{QStringLiteral("0301050d00c800"), QStringLiteral("0301040d00c800"), QStringLiteral("0201040d00c800")}
        << Clash;
    QTest::newRow("multi remotes before multi rgb")
        << QStringList{QStringLiteral("0301050d00c800"), QStringLiteral("0301040d00c800"), QStringLiteral("05010c0d001100"),
                       QStringLiteral("0701020d001100")}
        << QStringLiteral("Multi Remotes");
    QTest::newRow("multi rgb before multi dht")
        << QStringList{QStringLiteral("0001010d0b1100"), QStringLiteral("0001020d0b1100"), QStringLiteral("0301050d00c800"),
                       QStringLiteral("0301040d00c800")}
        << QStringLiteral("Multi Rgb");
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

void TestValidation::paletteDefaults_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("answer");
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
    QTest::newRow("entry is a text") << QStringLiteral(R"(["0201050d00c800"])")
                                     << QStringLiteral("Invalid Device Data In Entry 1");
    QTest::newRow("entry is null") << u"[" + good + u",null]" << QStringLiteral("Invalid Device Data In Entry 2");
    // Bad data is found before any rule, even a clash among earlier entries.
    QTest::newRow("before clash") << u"[" + good + u"," + good + uR"(,{"data":"zz"})" + u"]"
                                  << QStringLiteral("Invalid Device Data In Entry 3");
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
    for (int i = 0; i < 32; ++i)
        sensors << QStringLiteral("1001100d001100");
    QCOMPARE(errorchck(listOf(sensors)), QStringLiteral("ok"));
    sensors << QStringLiteral("1001100d001100");
    QCOMPARE(errorchck(listOf(sensors)), QStringLiteral("Max 18 Widget!"));
}

void TestValidation::diagnosticLines()
{
    QStringList lines;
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
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines.last(), QStringLiteral("0samegpio"));
}

void TestValidation::listUnchanged()
{
    const DeviceList list = added({0, 2, 16});
    const DeviceList copy = list;
    errorchck(list);
    QCOMPARE(toCompactJsonText(deviceListToJson(list)), toCompactJsonText(deviceListToJson(copy)));
}

QTEST_GUILESS_MAIN(TestValidation)
#include "tst_validation.moc"
