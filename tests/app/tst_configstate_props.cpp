#include "../support/statefixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The apply steps of the property dialogs as operations of the state.
class TestConfigStateProps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void setIconStoresIndex();
    void applyNameStoresText();
    void applyAnalogWritesInOrder_data();
    void applyAnalogWritesInOrder();
    void applyAnalogAddsMissingMembersInOrder();
    void applyAnalogWithoutKindByte();
    void applySerialSensorWritesEverything();
    void outOfRangeDoesNothing_data();
    void outOfRangeDoesNothing();

private:
    std::unique_ptr<StateFixture> m_fixture;
    ConfigState *m_state = nullptr;
};

namespace {

DeviceEntry makeEntry(const char *data, const char *name)
{
    DeviceEntry e = DeviceEntry::object();
    e["data"] = data;
    e["name"] = name;
    e["Icon"] = "63";
    e["Min"] = "0";
    e["Max"] = "100";
    e["Unit"] = "V";
    return e;
}

QString text(const DeviceEntry &entry, const char *key)
{
    return entryText(entry, key).value_or(u"<missing>"_s);
}

} // namespace

void TestConfigStateProps::init()
{
    m_fixture = std::make_unique<StateFixture>();
    m_state = &m_fixture->state;
    m_fixture->append(makeEntry("0201050d00c800", "Switch"));
    m_fixture->append(makeEntry("0b01110d001100", "Voltage "));
    DeviceEntry sensor = makeEntry("1001100d001100", "Sensor");
    sensor["step"] = "1";
    sensor["vari"] = "int";
    m_fixture->append(sensor);
}

void TestConfigStateProps::cleanup()
{
    m_state = nullptr;
    m_fixture.reset();
}

void TestConfigStateProps::setIconStoresIndex()
{
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->setIcon(0, 0);
    QCOMPARE(text(m_state->deviceList()[0], "Icon"), u"0"_s);
    m_state->setIcon(0, 83);
    QCOMPARE(text(m_state->deviceList()[0], "Icon"), u"83"_s);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_fixture->lines, (QStringList{u"0"_s, u"83"_s}));
}

void TestConfigStateProps::applyNameStoresText()
{
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->applyName(0, QString());
    QCOMPARE(text(m_state->deviceList()[0], "name"), QString());
    m_state->applyName(0, u"Lamp"_s);
    QCOMPARE(text(m_state->deviceList()[0], "name"), u"Lamp"_s);
    QCOMPARE(changed.count(), 2);
    // The other members and entries stay as they were.
    QCOMPARE(text(m_state->deviceList()[0], "data"), u"0201050d00c800"_s);
    QCOMPARE(text(m_state->deviceList()[1], "name"), u"Voltage "_s);
}

void TestConfigStateProps::applyAnalogWritesInOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("data");
    QTest::newRow("percentage") << 1 << u"0b00110d011100"_s;
    QTest::newRow("voltage") << 0 << u"0b01110d001100"_s;
    QTest::newRow("NTC") << 2 << u"0b01110d021100"_s;
}

void TestConfigStateProps::applyAnalogWritesInOrder()
{
    QFETCH(int, kind);
    QFETCH(QString, data);
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->applyAnalog(1, Payload{11, 1, 17, 13, 0, 17, 0}, u"Tank"_s, u"5"_s, u"50"_s, kind);
    const DeviceEntry &entry = m_state->deviceList()[1];
    QCOMPARE(text(entry, "data"), data);
    QCOMPARE(text(entry, "name"), u"Tank"_s);
    QCOMPARE(text(entry, "Min"), u"5"_s);
    QCOMPARE(text(entry, "Max"), u"50"_s);
    QCOMPARE(m_fixture->lines, QStringList{data});
    QCOMPARE(changed.count(), 1);
}

void TestConfigStateProps::applyAnalogAddsMissingMembersInOrder()
{
    // An entry from a file with only its data gains the members in the
    // order of the apply steps.
    DeviceEntry bare = DeviceEntry::object();
    bare["data"] = "0b01110d001100";
    m_fixture->append(bare);
    m_state->applyAnalog(3, Payload{11, 1, 17, 13, 0, 17, 0}, u"A"_s, u"1"_s, u"2"_s, 1);
    QCOMPARE(toCompactJsonText(m_state->deviceList()[3]),
             uR"({"data":"0b00110d011100","name":"A","Min":"1","Max":"2"})"_s);
}

void TestConfigStateProps::applyAnalogWithoutKindByte()
{
    // A payload too short to hold the kind keeps the entry's data; the
    // other texts are still stored.
    m_state->applyAnalog(1, Payload{11, 1, 17}, u"Short"_s, u"1"_s, u"9"_s, 1);
    const DeviceEntry &entry = m_state->deviceList()[1];
    QCOMPARE(text(entry, "data"), u"0b01110d001100"_s);
    QCOMPARE(text(entry, "name"), u"Short"_s);
    QCOMPARE(text(entry, "Max"), u"9"_s);
    QCOMPARE(m_fixture->lines.size(), 1);
    QVERIFY(!m_fixture->lines.first().contains(u"0b"_s));
}

void TestConfigStateProps::applySerialSensorWritesEverything()
{
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->applySerialSensor(2, Payload{16, 1, 16, 13, 0, 17, 0}, u"Pressure"_s, u"1"_s, u"900"_s, u"mba"_s,
                               u"0.5"_s, u"bool"_s);
    const DeviceEntry &entry = m_state->deviceList()[2];
    QCOMPARE(toCompactJsonText(entry),
             uR"({"data":"1001100d001100","name":"Pressure","Icon":"63","Min":"1","Max":"900","Unit":"mba","step":"0.5","vari":"bool"})"_s);
    QCOMPARE(m_fixture->lines, QStringList{u"1001100d001100"_s});
    QCOMPARE(changed.count(), 1);
}

void TestConfigStateProps::outOfRangeDoesNothing_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("negative") << -1;
    QTest::newRow("past the end") << 3;
}

void TestConfigStateProps::outOfRangeDoesNothing()
{
    QFETCH(int, position);
    const DeviceList before = m_state->deviceList();
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->setIcon(position, 1);
    m_state->applyName(position, u"x"_s);
    m_state->applyAnalog(position, Payload{11, 1, 17, 13, 0, 17, 0}, u"x"_s, u"1"_s, u"2"_s, 1);
    m_state->applySerialSensor(position, Payload{16}, u"x"_s, u"1"_s, u"2"_s, u"u"_s, u"1"_s, u"int"_s);
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_state->deviceList() == before);
    QVERIFY(m_fixture->lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestConfigStateProps)
#include "tst_configstate_props.moc"
