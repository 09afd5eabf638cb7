#include "cloud/widgetbuilder.h"

#include <QTest>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

// An entry of the given type code as the palette makes it: 7 payload bytes,
// byte 1 and byte 4 settable (DS18b20 count, analog kind).
ordered_json entry(int type, const char *name = "Item", const char *icon = "71", int byte1 = 1, int byte4 = 0)
{
    char data[15];
    std::snprintf(data, sizeof data, "%02x%02x050d%02xc800", type, byte1, byte4);
    ordered_json e = ordered_json::object();
    e["data"] = data;
    e["name"] = name;
    e["Icon"] = icon;
    return e;
}

ordered_json withMembers(ordered_json e, std::initializer_list<std::pair<const char *, ordered_json>> members)
{
    for (const auto &[key, value] : members)
        e[key] = value;
    return e;
}

QByteArray listText(std::initializer_list<ordered_json> entries)
{
    return QByteArray::fromStdString(ordered_json(entries).dump());
}

ordered_json relays(int count)
{
    ordered_json list = ordered_json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(entry(2));
    return list;
}

DeviceList parseList(const QByteArray &text)
{
    return ordered_json::parse(text.toStdString()).get<DeviceList>();
}

QStringList texts(const ordered_json &array)
{
    QStringList out;
    for (const ordered_json &value : array)
        out << QString::fromStdString(value.get<std::string>());
    return out;
}

// "type/id" for each switch item, "name/type/id" for each sensor item.
QStringList switchSignature(const ordered_json &description)
{
    QStringList out;
    for (const ordered_json &item : description["switchs"])
        out << QString::fromStdString(item["type"].get<std::string>() + '/' + item["id"].get<std::string>());
    return out;
}

QStringList sensorSignature(const ordered_json &description)
{
    QStringList out;
    for (const ordered_json &item : description["sensors"])
        out << QString::fromStdString(item["name"].get<std::string>() + '/' + item["type"].get<std::string>()
                                      + '/' + item["id"].get<std::string>());
    return out;
}

// Every "idc" in list order; "-" for an entry without one.
QStringList idcs(const DeviceList &list)
{
    QStringList out;
    for (const DeviceEntry &e : list)
        out << entryText(e, "idc").value_or(QStringLiteral("-"));
    return out;
}

} // namespace

class TestWidgetBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
    void singleRelayExact();
    void memberOrderAndTexts();
    void sensorsExact();
    void analogKinds_data();
    void analogKinds();
    void serialSensor_data();
    void serialSensor();
    void failures_data();
    void failures();
};

void TestWidgetBuilder::kinds_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QStringList>("features");
    QTest::addColumn<QStringList>("switchs");
    QTest::addColumn<QStringList>("sensors");
    QTest::addColumn<QStringList>("idc");
    QTest::addColumn<int>("payloads");

    const QStringList none;
    auto relayRow = [&](int count, const char *kind) {
        QStringList switchs, ids;
        for (int i = 0; i < count; ++i) {
            switchs << QStringLiteral("bool/%1").arg(i);
            ids << QString::number(i);
        }
        QTest::addRow("%d relays", count) << QByteArray::fromStdString(relays(count).dump()) << QString::fromLatin1(kind)
                                           << QStringLiteral("75") << QStringList{u"0"_s} << switchs << none
                                           << ids << count;
    };
    relayRow(1, "1socket");
    relayRow(2, "2socket");
    relayRow(3, "3switch");
    relayRow(4, "4switch");
    relayRow(5, "Automtion");
    relayRow(6, "6switch");
    relayRow(7, "Automtion");
    relayRow(8, "8switch");

    QTest::newRow("lone dimmer") << listText({entry(4)}) << u"Dimmer"_s << u"75"_s << QStringList{u"0"_s}
                                 << QStringList{u"percentcont/0"_s} << none << QStringList{u"0"_s} << 1;
    QTest::newRow("lone fan") << listText({entry(13)}) << u"Dimmer"_s << u"75"_s << QStringList{u"0"_s}
                              << QStringList{u"percentcont/0"_s} << none << QStringList{u"0"_s} << 1;
    QTest::newRow("lone RGB") << listText({entry(3)}) << u"color"_s << u"75"_s << QStringList{u"0"_s} << QStringList{u"rgb/0"_s}
                              << none << QStringList{u"0"_s} << 1;
    QTest::newRow("lone latching") << listText({entry(6)}) << u"curtain"_s << u"75"_s << QStringList{u"0"_s}
                                   << QStringList{u"latching/0"_s} << none << QStringList{u"0"_s} << 1;
    QTest::newRow("lone IR hub") << listText({entry(7)}) << u"irhub"_s << u"75"_s << none << QStringList{u"irhub/0"_s} << none
                                 << QStringList{u"-"_s} << 1;
    QTest::newRow("IR hub with relay") << listText({entry(7), entry(2)}) << u"Automtion"_s << u"75"_s
                                       << QStringList{u"2"_s, u"0"_s} << QStringList{u"bool/0"_s, u"irhub/1"_s} << none
                                       << QStringList{u"-"_s, u"0"_s} << 2;
    QTest::newRow("lone remote") << listText({entry(5)}) << u"Automtion"_s << u"16"_s << none << none << none
                                 << QStringList{u"-"_s} << 1;
    QTest::newRow("remote with relay") << listText({entry(5), entry(2)}) << u"1socket"_s << u"75"_s
                                       << QStringList{u"2"_s, u"0"_s} << QStringList{u"bool/0"_s} << none
                                       << QStringList{u"-"_s, u"0"_s} << 2;
    QTest::newRow("lone DHT") << listText({entry(0)}) << u"Automtion"_s << u"58"_s << QStringList{u"c"_s} << none
                              << QStringList{u"temperature/numerical/0"_s, u"Humidity/numerical/1"_s} << QStringList{u"-"_s} << 1;
    QTest::newRow("DHT then DS18b20 of 2") << listText({entry(0), entry(17, "T", "1", 2)}) << u"Automtion"_s << u"58"_s
                                           << QStringList{u"c"_s} << none
                                           << QStringList{u"temperature/numerical/0"_s, u"Humidity/numerical/1"_s,
                                                          u"temperature 2/numerical/2"_s, u"temperature 3/numerical/3"_s}
                                           << QStringList{u"-"_s, u"-"_s} << 2;
    QTest::newRow("DS18b20 of 0") << listText({entry(17, "T", "1", 0)}) << u"Automtion"_s << u"16"_s << QStringList{u"c"_s}
                                  << none << none << QStringList{u"-"_s} << 1;
    QTest::newRow("lone contact") << listText({entry(1, "Door", "9")}) << u"Automtion"_s << u"58"_s << QStringList{u"3"_s}
                                  << none << QStringList{u"Door/bool/0"_s} << QStringList{u"0"_s} << 1;
    QTest::newRow("relay with contact") << listText({entry(2), entry(1, "Door")}) << u"Automtion"_s << u"16"_s
                                        << QStringList{u"0"_s, u"1"_s, u"3"_s} << QStringList{u"bool/0"_s}
                                        << QStringList{u"Door/bool/0"_s} << QStringList{u"0"_s, u"0"_s} << 2;
    QTest::newRow("ids skip Wi-Fi LED") << listText({entry(2), entry(9), entry(4), entry(2)}) << u"Automtion"_s << u"75"_s
                                        << QStringList{u"0"_s} << QStringList{u"bool/0"_s, u"percentcont/1"_s, u"bool/2"_s}
                                        << none << QStringList{u"0"_s, u"-"_s, u"1"_s, u"2"_s} << 4;
    QTest::newRow("type 14 skipped") << listText({entry(14), entry(2)}) << u"1socket"_s << u"75"_s << QStringList{u"0"_s}
                                     << QStringList{u"bool/0"_s} << none << QStringList{u"-"_s, u"0"_s} << 1;
    QTest::newRow("unknown code skipped") << listText({entry(8), entry(15), entry(99)}) << u"Automtion"_s << u"16"_s << none
                                          << none << none << QStringList{u"-"_s, u"-"_s, u"-"_s} << 0;
    QTest::newRow("empty list") << QByteArray("[]") << u"Automtion"_s << u"16"_s << none << none << none << none << 0;

    // Types that make no id-bearing item keep an "idc" from an earlier upload.
    const ordered_json old = {{"idc", "7"}};
    auto kept = [](int type, int byte1 = 1) {
        return withMembers(entry(type, "K", "1", byte1), {{"idc", "7"}});
    };
    QTest::newRow("idc kept for 0 5 7 9 10 12 17")
        << listText({kept(0), kept(5), kept(7), kept(9), kept(10), kept(12), kept(17, 1), kept(2)}) << u"Automtion"_s
        << u"16"_s << QStringList{u"2"_s, u"0"_s, u"1"_s, u"c"_s} << QStringList{u"bool/0"_s, u"irhub/1"_s}
        << QStringList{u"temperature/numerical/0"_s, u"Humidity/numerical/1"_s, u"temperature 2/numerical/2"_s}
        << QStringList{u"7"_s, u"7"_s, u"7"_s, u"7"_s, u"7"_s, u"7"_s, u"7"_s, u"0"_s} << 8;
    QTest::newRow("idc replaced for a relay") << listText({withMembers(entry(2), {{"idc", "5"}})}) << u"1socket"_s
                                              << u"75"_s << QStringList{u"0"_s} << QStringList{u"bool/0"_s} << none
                                              << QStringList{u"0"_s} << 1;
    QTest::newRow("idc kept for type 14") << listText({kept(14)}) << u"Automtion"_s << u"16"_s << none << none << none
                                          << QStringList{u"7"_s} << 0;
}

void TestWidgetBuilder::kinds()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, kind);
    QFETCH(QString, icon);
    QFETCH(QStringList, features);
    QFETCH(QStringList, switchs);
    QFETCH(QStringList, sensors);
    QFETCH(QStringList, idc);
    QFETCH(int, payloads);

    DeviceList deviceList = parseList(list);
    const DeviceList before = deviceList;
    const Result<WidgetBuild, WidgetBuildError> result = createwidget(deviceList);
    QVERIFY(result.ok());
    const ordered_json &description = result->description;
    QCOMPARE(QString::fromStdString(description["type"].get<std::string>()), kind);
    QCOMPARE(QString::fromStdString(description["Icon"].get<std::string>()), icon);
    QCOMPARE(texts(description["suppurt"]), features);
    QCOMPARE(switchSignature(description), switchs);
    QCOMPARE(sensorSignature(description), sensors);
    QCOMPARE(idcs(deviceList), idc);

    // Payload texts: the "data" of every entry of a known function, in order.
    QCOMPARE(result->payloads.size(), payloads);
    qsizetype next = 0;
    for (const DeviceEntry &e : before) {
        const QString data = *entryText(e, "data");
        const int type = data.left(2).toInt(nullptr, 16);
        if (type == 14 || type == 8 || type == 15 || type > 17)
            continue;
        QCOMPARE(result->payloads.value(next++), data);
    }
    QCOMPARE(next, qsizetype(payloads));
}

void TestWidgetBuilder::singleRelayExact()
{
    DeviceList list{entry(2, "Switch", "71")};
    const Result<WidgetBuild, WidgetBuildError> result = createwidget(list);
    QVERIFY(result.ok());
    QCOMPARE(QByteArray::fromStdString(result->description.dump()),
             QByteArray(R"({"type":"1socket","Icon":"75","settings":[)"
                        R"({"type":"b","value":true,"id":"0","name":"Notifictions"},)"
                        R"({"type":"b","value":true,"id":"1","name":"Alarms"}],)"
                        R"("switchs":[{"name":"Switch","type":"bool","acctype":"switch","id":"0","value":"0","icon":"71"}],)"
                        R"("sensors":[],"suppurt":["0"]})"));
    QCOMPARE(result->payloads, QStringList{u"0201050d00c800"_s});
    QCOMPARE(result->ids, (QList<EntryId>{{0, QStringLiteral("0")}}));
    // "idc" is appended after the members the entry already had.
    QCOMPARE(QByteArray::fromStdString(ordered_json(list[0]).dump()),
             QByteArray(R"({"data":"0201050d00c800","name":"Switch","Icon":"71","idc":"0"})"));
}

void TestWidgetBuilder::memberOrderAndTexts()
{
    DeviceList list{entry(4, "Dim", "3"), entry(6, "Cur", "4"), entry(13, "Fan", "5"), entry(3, "Strip", "6"),
                    entry(7, "Hub", "8")};
    const Result<WidgetBuild, WidgetBuildError> result = createwidget(list);
    QVERIFY(result.ok());
    const QByteArray switchs = QByteArray::fromStdString(result->description["switchs"].dump());
    QCOMPARE(switchs,
             QByteArray(R"([{"name":"Dim","type":"percentcont","acctype":"switch","id":"0","value":"10","icon":"3","min":"0","max":"100","Units":"%"},)"
                        R"({"name":"Cur","type":"latching","acctype":"switch","id":"1","value":"0","icon":"4","min":"0","max":"100","Units":"%"},)"
                        R"({"name":"Fan","type":"percentcont","acctype":"switch","id":"2","value":"0","icon":"5","min":"0","max":"100","Units":"%"},)"
                        R"({"name":"Strip","type":"rgb","acctype":"switch","id":"3","value":"987987","icon":"6"},)"
                        R"({"name":"Hub","type":"irhub","acctype":"switch","id":"4","value":"0","icon":"8","min":"0","max":"100","Units":"%"}])"));
    QCOMPARE(texts(result->description["suppurt"]), (QStringList{u"2"_s, u"0"_s}));
    QCOMPARE(QString::fromStdString(result->description["type"].get<std::string>()), QStringLiteral("Automtion"));
}

void TestWidgetBuilder::sensorsExact()
{
    DeviceList list{entry(0), entry(1, "Door", "12"), entry(17, "T", "1", 1)};
    const Result<WidgetBuild, WidgetBuildError> result = createwidget(list);
    QVERIFY(result.ok());
    QCOMPARE(QByteArray::fromStdString(result->description["sensors"].dump()),
             QByteArray(R"([{"name":"temperature","type":"numerical","Max":"60","Min":"1","Icon":"47","Units":"C","acctype":"sensor","id":"0","value":"35"},)"
                        R"({"name":"Humidity","type":"numerical","Max":"100","Min":"0","Icon":"47","Units":"%","acctype":"sensor","id":"1","value":"100"},)"
                        R"({"name":"Door","type":"bool","Icon":"12","acctype":"sensor","id":"2","value":"false","Min":"0","Max":"1","Units":"Units"},)"
                        R"({"name":"temperature 3","type":"numerical","Max":"60","Min":"1","Icon":"47","Units":"C","acctype":"sensor","id":"3","value":"35","step":"1","vari":"double"}])"));
    QCOMPARE(texts(result->description["suppurt"]), (QStringList{u"3"_s, u"c"_s}));
    QCOMPARE(idcs(list), (QStringList{u"-"_s, u"2"_s, u"-"_s}));
}

void TestWidgetBuilder::analogKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("item");
    QTest::newRow("percentage") << 1
                                << QByteArray(R"({"name":"Soil","type":"numerical","Icon":"20","acctype":"sensor","id":"0","value":"1","Min":"0","Max":"100","Units":"%"})");
    QTest::newRow("NTC") << 2
                         << QByteArray(R"({"name":"Soil","type":"numerical","Icon":"20","acctype":"sensor","id":"0","value":"1","Min":"5","Max":"50","Units":"C"})");
    QTest::newRow("voltage") << 0
                             << QByteArray(R"({"name":"Soil","type":"numerical","Icon":"20","acctype":"sensor","id":"0","value":"1","Min":"5","Max":"50","Units":"V"})");
    QTest::newRow("other kind") << 7
                                << QByteArray(R"({"name":"Soil","type":"numerical","Icon":"20","acctype":"sensor","id":"0","value":"1","Min":"5","Max":"50","Units":"V"})");
}

void TestWidgetBuilder::analogKinds()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, item);
    DeviceList list{withMembers(entry(11, "Soil", "20", 1, kind), {{"Min", "5"}, {"Max", "50"}})};
    const Result<WidgetBuild, WidgetBuildError> result = createwidget(list);
    QVERIFY(result.ok());
    QCOMPARE(QByteArray::fromStdString(result->description["sensors"][0].dump()), item);
    QCOMPARE(texts(result->description["suppurt"]), QStringList{u"c"_s});
    QCOMPARE(idcs(list), QStringList{u"0"_s});
}

void TestWidgetBuilder::serialSensor_data()
{
    QTest::addColumn<QString>("vari");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("sentVari");
    QTest::addColumn<QStringList>("features");
    QTest::newRow("float") << u"float"_s << u"numerical"_s << u"int"_s << QStringList{u"c"_s};
    QTest::newRow("int") << u"int"_s << u"numerical"_s << u"int"_s << QStringList{u"c"_s};
    QTest::newRow("double") << u"double"_s << u"numerical"_s << u"double"_s << QStringList{u"c"_s};
    QTest::newRow("bool") << u"bool"_s << u"bool"_s << u"bool"_s << QStringList{u"3"_s, u"c"_s};
}

void TestWidgetBuilder::serialSensor()
{
    QFETCH(QString, vari);
    QFETCH(QString, type);
    QFETCH(QString, sentVari);
    QFETCH(QStringList, features);
    DeviceList list{entry(2),
                    withMembers(entry(16, "Meter", "30"), {{"Min", "1"}, {"Max", "9"}, {"Unit", "kWh"},
                                                           {"step", "0.5"}, {"vari", vari.toStdString()}})};
    const Result<WidgetBuild, WidgetBuildError> result = createwidget(list);
    QVERIFY(result.ok());
    ordered_json expected = {{"name", "Meter"}, {"type", type.toStdString()}, {"Icon", "30"}, {"acctype", "sensor"},
                             {"id", "0"},       {"value", "1"},              {"Min", "1"},   {"Max", "9"},
                             {"Units", "kWh"},  {"step", "0.5"},             {"vari", sentVari.toStdString()}};
    QCOMPARE(QByteArray::fromStdString(result->description["sensors"][0].dump()),
             QByteArray::fromStdString(expected.dump()));
    features.prepend(QStringLiteral("1"));
    features.prepend(QStringLiteral("0"));
    QCOMPARE(texts(result->description["suppurt"]), features);
    QCOMPARE(idcs(list), (QStringList{u"0"_s, u"0"_s}));
}

void TestWidgetBuilder::failures_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("idc");

    const ordered_json relay = entry(2);
    QTest::newRow("data not hex") << listText({relay, withMembers(entry(2), {{"data", "02zz"}})}) << 1
                                  << QStringList{u"0"_s, u"-"_s};
    QTest::newRow("data odd length") << listText({withMembers(entry(2), {{"data", "020"}})}) << 0 << QStringList{u"-"_s};
    QTest::newRow("data not a text") << listText({relay, relay, withMembers(entry(2), {{"data", 2}})}) << 2
                                     << QStringList{u"0"_s, u"1"_s, u"-"_s};
    QTest::newRow("data missing") << listText({ordered_json{{"name", "x"}}}) << 0 << QStringList{u"-"_s};
    QTest::newRow("empty payload") << listText({withMembers(entry(2), {{"data", ""}})}) << 0 << QStringList{u"-"_s};
    QTest::newRow("entry not an object") << listText({relay, ordered_json("0201")}) << 1 << QStringList{u"0"_s, u"-"_s};
    QTest::newRow("analog without Min") << listText({withMembers(entry(11, "A", "1", 1, 2), {{"Max", "9"}})}) << 0
                                        << QStringList{u"-"_s};
    QTest::newRow("percentage analog without Max")
        << listText({withMembers(entry(11, "A", "1", 1, 1), {{"Min", "0"}})}) << 0 << QStringList{u"-"_s};
    QTest::newRow("analog Max not text")
        << listText({withMembers(entry(11, "A", "1", 1, 0), {{"Min", "1"}, {"Max", 9}})}) << 0 << QStringList{u"-"_s};
    auto serial = [](std::initializer_list<std::pair<const char *, ordered_json>> members) {
        return withMembers(entry(16), members);
    };
    const std::pair<const char *, ordered_json> min{"Min", "1"}, max{"Max", "2"}, unit{"Unit", "u"},
        step{"step", "1"}, vari{"vari", "int"};
    QTest::newRow("serial without Min") << listText({relay, serial({max, unit, step, vari})}) << 1
                                        << QStringList{u"0"_s, u"-"_s};
    QTest::newRow("serial without Max") << listText({serial({min, unit, step, vari})}) << 0 << QStringList{u"-"_s};
    QTest::newRow("serial without Unit") << listText({serial({min, max, step, vari})}) << 0 << QStringList{u"-"_s};
    QTest::newRow("serial without step") << listText({serial({min, max, unit, vari})}) << 0 << QStringList{u"-"_s};
    QTest::newRow("serial vari not text") << listText({serial({min, max, unit, step, {"vari", true}})}) << 0
                                          << QStringList{u"-"_s};
    QTest::newRow("hub without name") << listText({relay, ordered_json{{"data", "0702050d00c800"}, {"Icon", "1"}}})
                                      << 1 << QStringList{u"0"_s, u"-"_s};
    QTest::newRow("hub Icon not text") << listText({withMembers(entry(7), {{"Icon", 3}})}) << 0 << QStringList{u"-"_s};
    QTest::newRow("DS18b20 without count byte") << listText({withMembers(entry(17), {{"data", "11"}})}) << 0
                                                << QStringList{u"-"_s};
}

void TestWidgetBuilder::failures()
{
    QFETCH(QByteArray, list);
    QFETCH(int, position);
    QFETCH(QStringList, idc);
    DeviceList deviceList = parseList(list);
    const Result<WidgetBuild, WidgetBuildError> result = createwidget(deviceList);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().position, position);
    QVERIFY(!result.error().reason.isEmpty());
    // Ids written before the bad entry stay in the list.
    QCOMPARE(idcs(deviceList), idc);
}

QTEST_GUILESS_MAIN(TestWidgetBuilder)
#include "tst_widgetbuilder.moc"
