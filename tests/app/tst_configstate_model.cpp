/*
 * Exercises the device list that ConfigState keeps, without a serial port being opened. Palette
 * rows go in as JSON text through callback, Callback replaces the data of the entry at a position,
 * and changetimerremove takes an entry out. The tests then read the list back and count the
 * changed signals, one for a successful edit and none for a refused one. Where the chip matters,
 * it is set through the fixture before a row is added.
 */
#include "model/catalogue.h"

#include "../support/statefixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The lookup result is dereferenced without a check, so the name has to be one the catalogue
// holds.
QString rowText(const char *name)
{
    return paletteRowJson(*catalogueRowByName(QString::fromUtf8(name)));
}

// An entry without data text reads as an empty string, so a comparison with the expected data
// fails as an ordinary mismatch.
QString dataAt(const ConfigState &state, size_t position)
{
    return entryText(state.deviceList().at(position), "data").value_or(QString());
}

} // namespace

class TestConfigStateModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init and cleanup around every test function and every data row, so no entry or
    // console line carries over from one to the next.
    void init();
    void cleanup();
    void initialFields();
    void addUsesChip_data();
    void addUsesChip();
    void addWritesConsole();
    void addingTwiceGivesIndependentEntries();
    void latchingOnUnknownChipAddsNothing();
    void malformedRowAddsNothing();
    void replaceData();
    void replaceOutOfRange_data();
    void replaceOutOfRange();
    void remove();
    void removeOutOfRange_data();
    void removeOutOfRange();

private:
    std::unique_ptr<StateFixture> m_fixture;
    // Points into m_fixture, which owns the state; valid only between init and cleanup.
    ConfigState *m_state = nullptr;
};

void TestConfigStateModel::init()
{
    m_fixture = std::make_unique<StateFixture>();
    m_state = &m_fixture->state;
}

void TestConfigStateModel::cleanup()
{
    m_state = nullptr;
    m_fixture.reset();
}

void TestConfigStateModel::initialFields()
{
    QCOMPARE(m_state->ct(), QStringLiteral("ESP8266"));
    QVERIFY(m_state->deviceList().empty());
    QVERIFY(!m_state->loadingOpen());
    QVERIFY(!m_state->paletteOpen());
    QVERIFY(m_state->mac().isEmpty());
    QVERIFY(m_state->portName().isEmpty());
    QCOMPARE(m_state->rxParts(), 0);
}

// The column names have to match the QFETCH names in addUsesChip, which looks them up by that
// text.
void TestConfigStateModel::addUsesChip_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("data");
    QTest::newRow("relay, no device") << QStringLiteral("ESP8266") << QStringLiteral("Relay(Relay or Digital Out)")
                                      << QStringLiteral("0201050d00c800");
    QTest::newRow("serial sensor on ESP32") << QStringLiteral("ESP32") << QStringLiteral("Serial Sensor")
                                            << QStringLiteral("1001100d000500");
    QTest::newRow("latching on ESP32C3") << QStringLiteral("ESP32C3") << QStringLiteral("latching")
                                         << QStringLiteral("06000100040506");
    QTest::newRow("dht on ESP32S3") << QStringLiteral("ESP32S3") << QStringLiteral("Dht(temperature and humidity)")
                                    << QStringLiteral("0001050d0b0500");
}

void TestConfigStateModel::addUsesChip()
{
    QFETCH(QString, chip);
    QFETCH(QString, row);
    QFETCH(QString, data);
    m_fixture->answerAsDevice(chip);
    // Attached after the chip is set, so the single signal expected below can only come from the
    // add.
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->callback(paletteRowJson(*catalogueRowByName(row)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_state->deviceList().size(), size_t(1));
    QCOMPARE(dataAt(*m_state, 0), data);
}

void TestConfigStateModel::addWritesConsole()
{
    m_fixture->answerAsDevice(QStringLiteral("ESP32"));
    m_state->callback(rowText("Serial Sensor"));
    // One add gives two lines: the row as it was passed in, then the new entry in a shorter form
    // that leaves out members such as "vari".
    QCOMPARE(m_fixture->lines.size(), 2);
    QCOMPARE(m_fixture->lines.at(0), rowText("Serial Sensor"));
    QCOMPARE(m_fixture->lines.at(1), QStringLiteral(R"({"data":"1001100d000500","name":"Sensor","Icon":"57",)"
                                           R"("Min":"0","Max":"100","Unit":"V"})"));
    // The list holds the full entry.
    QCOMPARE(entryText(m_state->deviceList().at(0), "vari"), QStringLiteral("int"));
}

void TestConfigStateModel::addingTwiceGivesIndependentEntries()
{
    m_state->callback(rowText("Wifi Led(pairing and wifi status)"));
    m_state->callback(rowText("Wifi Led(pairing and wifi status)"));
    QCOMPARE(m_state->deviceList().size(), size_t(2));
    QCOMPARE(entryText(m_state->deviceList().at(0), "name"), QString());
    // Both entries came from the same row, so a shared copy would show here: position 1 takes
    // 0901040d001100 while position 0 must still read 0901020d001100.
    m_state->Callback(QStringLiteral("0901040d001100"), 1);
    QCOMPARE(dataAt(*m_state, 0), QStringLiteral("0901020d001100"));
    QCOMPARE(dataAt(*m_state, 1), QStringLiteral("0901040d001100"));
}

void TestConfigStateModel::latchingOnUnknownChipAddsNothing()
{
    m_fixture->answerAsDevice(QStringLiteral("ESP32H2"));
    m_state->callback(rowText("Relay(Relay or Digital Out)"));
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->callback(rowText("latching"));
    // Only the relay added before the spy is left; the refused row neither grows the list nor
    // signals a change.
    QCOMPARE(m_state->deviceList().size(), size_t(1));
    QCOMPARE(changed.count(), 0);
    // Other rows still use the defaults of chips other than ESP8266.
    m_state->callback(rowText("Contact(Alarm Sensor)"));
    QCOMPARE(dataAt(*m_state, 1), QStringLiteral("0101050d000500"));
}

void TestConfigStateModel::malformedRowAddsNothing()
{
    QSignalSpy changed(m_state, &ConfigState::changed);
    // Two kinds of bad input: this text parses as JSON but does not make an entry, the next one
    // does not parse at all. Both leave the list alone, and something must still reach the
    // console.
    m_state->callback(QStringLiteral("{\"id\":\"x\",\"v\":\"5\"}"));
    m_state->callback(QStringLiteral("not json"));
    QVERIFY(m_state->deviceList().empty());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_fixture->lines.isEmpty());
}

void TestConfigStateModel::replaceData()
{
    m_state->callback(rowText("Relay(Relay or Digital Out)"));
    m_state->callback(rowText("Dimmer(duty)"));
    // A copy, taken before the edit, so the comparison at the end is by value against the old
    // contents.
    const DeviceEntry second = m_state->deviceList().at(1);
    // Drops the lines written by the two adds; what remains to check is the single line of the
    // replacement.
    m_fixture->lines.clear();
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->Callback(QStringLiteral("0201100d00c800"), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_fixture->lines, QStringList{QStringLiteral("0201100d00c800")});
    QCOMPARE(dataAt(*m_state, 0), QStringLiteral("0201100d00c800"));
    QCOMPARE(entryText(m_state->deviceList().at(0), "name"), QStringLiteral("Switch"));
    // The data member keeps its place; the other entry is untouched.
    QCOMPARE(m_state->deviceList().at(0).begin().key(), std::string("data"));
    QVERIFY(m_state->deviceList().at(1) == second);
}

void TestConfigStateModel::replaceOutOfRange_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("negative") << -1;
    // The test adds one entry, so 0 is the only valid position and 1 is the first one outside.
    QTest::newRow("one past the end") << 1;
    QTest::newRow("far") << 1000;
}

void TestConfigStateModel::replaceOutOfRange()
{
    QFETCH(int, position);
    m_state->callback(rowText("Fan"));
    // Copying the whole list catches a write to the wrong entry as well as a change in size.
    const DeviceList before = m_state->deviceList();
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->Callback(QStringLiteral("0201100d00c800"), position);
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_state->deviceList() == before);
}

void TestConfigStateModel::remove()
{
    m_state->callback(rowText("Relay(Relay or Digital Out)"));
    m_state->callback(rowText("Fan"));
    m_state->callback(rowText("DS18b20"));
    QSignalSpy changed(m_state, &ConfigState::changed);
    // Takes out the middle one of three: the fan goes and DS18b20 moves from position 2 to 1.
    m_state->changetimerremove(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_state->deviceList().size(), size_t(2));
    QCOMPARE(dataAt(*m_state, 0), QStringLiteral("0201050d00c800"));
    QCOMPARE(dataAt(*m_state, 1), QStringLiteral("1101040d001100"));
    // Position 1 goes before 0 on purpose. The other way round, the last entry would have moved to
    // 0 and the call for 1 would be out of range, leaving the list with one entry.
    m_state->changetimerremove(1);
    m_state->changetimerremove(0);
    QVERIFY(m_state->deviceList().empty());
}

void TestConfigStateModel::removeOutOfRange_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("negative") << -1;
    // Two entries are added here, so 2 is the first position past the end.
    QTest::newRow("one past the end") << 2;
    QTest::newRow("far") << 99;
}

void TestConfigStateModel::removeOutOfRange()
{
    QFETCH(int, position);
    m_state->callback(rowText("Fan"));
    m_state->callback(rowText("Analog Sensor"));
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->changetimerremove(position);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_state->deviceList().size(), size_t(2));
}

// Supplies main with a QCoreApplication, so no display is needed. The moc include below it is
// required because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestConfigStateModel)
#include "tst_configstate_model.moc"
