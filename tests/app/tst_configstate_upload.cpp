#include "../support/statefixture.h"
#include "model/catalogue.h"

#include <QSignalSpy>
#include <QTest>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

// The upload handler's rows that end before the device and the network:
// validation, the build and the connection check.
class TestConfigStateUpload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void validationRefusal();
    void sharedPinsHoldUntilTheListChanges_data();
    void sharedPinsHoldUntilTheListChanges();
    void buildFailureKeepsDescription();
    void notConnected();
    void emptyDescription();
    void busyDialogFlag();

private:
    std::unique_ptr<StateFixture> m_fixture;
    ConfigState *m_state = nullptr;
};

void TestConfigStateUpload::init()
{
    Settings settings;
    settings.server = u"127.0.0.1:1"_s;
    settings.token = u"secret.token.value"_s;
    settings.accessCode = u"secretaccessab"_s;
    m_fixture = std::make_unique<StateFixture>(settings);
    m_state = &m_fixture->state;
}

void TestConfigStateUpload::cleanup()
{
    QVERIFY(!m_fixture->lines.join(u'\n').contains(u"secret"_s));
    m_state = nullptr;
    m_fixture.reset();
}

void TestConfigStateUpload::validationRefusal()
{
    m_state->upload();
    QCOMPARE(m_fixture->screen.messages, QStringList{u"No Data For Upload"_s});
    QVERIFY(!m_fixture->screen.busyOpen());
    QVERIFY(!m_state->loadingOpen());
    QVERIFY(m_fixture->lines.contains(u"No Data For Upload"_s));
    QVERIFY(m_state->pinClashes().isEmpty());

    // Only a shared pin marks entries: two RGB strips on different pins
    // are refused without a mark.
    m_fixture->screen.messages.clear();
    m_state->replaceDeviceList(ordered_json::parse(R"([{"data":"0301050d00c800","name":"A"},
        {"data":"0301040d00c800","name":"B"}])").get<DeviceList>());
    m_state->upload();
    QCOMPARE(m_fixture->screen.messages, QStringList{u"Multi Rgb"_s});
    QVERIFY(m_state->pinClashes().isEmpty());
}

void TestConfigStateUpload::sharedPinsHoldUntilTheListChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("add") << u"add"_s;
    QTest::newRow("pin editor") << u"data"_s;
    QTest::newRow("remove") << u"remove"_s;
    QTest::newRow("name") << u"name"_s;
    QTest::newRow("icon") << u"icon"_s;
    QTest::newRow("palette only") << u"palette"_s; // not a change of the list
}

void TestConfigStateUpload::sharedPinsHoldUntilTheListChanges()
{
    QFETCH(QString, change);
    // A DHT and a relay on pin 5, a relay on pin 4.
    m_state->replaceDeviceList(ordered_json::parse(R"([{"data":"0001050d0b1100","name":"DHT"},
        {"data":"0201040d00c800","name":"Lamp"},{"data":"0201050d00c800","name":"Fan"}])").get<DeviceList>());
    m_state->upload();
    QCOMPARE(m_fixture->screen.messages, QStringList{u"You Use Same Gpios(pin) Try Change!!"_s});
    QCOMPARE(m_state->pinClashes().size(), 1);
    QCOMPARE(m_state->pinClashes()[0].pin, 5);
    QCOMPARE(m_state->pinClashes()[0].positions, (QList<int>{0, 2}));

    QSignalSpy changed(m_state, &ConfigState::changed);
    if (change == u"add"_s)
        m_state->callback(paletteRowJson(*catalogueRowByName(u"Relay(Relay or Digital Out)"_s)));
    else if (change == u"data"_s)
        m_state->Callback(u"0201060d00c800"_s, 2);
    else if (change == u"remove"_s)
        m_state->changetimerremove(1);
    else if (change == u"name"_s)
        m_state->applyName(0, u"Air"_s);
    else if (change == u"icon"_s)
        m_state->setIcon(1, 3);
    else
        m_state->togglePalette();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_state->pinClashes().isEmpty(), change != u"palette"_s);
}

void TestConfigStateUpload::buildFailureKeepsDescription()
{
    // A description built earlier stays while no request has ended.
    m_state->replaceDeviceList(ordered_json::parse(R"([{"data":"0201050d00c800","name":"Lamp","Icon":"1"}])")
                                   .get<DeviceList>());
    m_state->upload();
    QCOMPARE(m_fixture->screen.messages, QStringList{u"Device Not Connected!"_s});
    const ordered_json earlier = m_state->fullwidget();
    QVERIFY(!earlier.empty());
    m_fixture->screen.closeBusy();
    m_fixture->screen.messages.clear();

    // Passes validation, but the hub has no name the description could use.
    m_state->replaceDeviceList(ordered_json::parse(R"([{"data":"0201050d00c800","name":"Lamp","Icon":"1"},
                                                  {"data":"0701020d00c800","Icon":"2"}])").get<DeviceList>());
    m_state->upload();
    QCOMPARE(m_fixture->screen.messages, QStringList{u"Unknown Error When Create Widget!"_s});
    QVERIFY(m_fixture->screen.busyOpen()); // stays; a tap closes it
    QVERIFY(m_state->fullwidget() == earlier);
    // The reason is on the console; the relay's id was written before the
    // bad entry and stays.
    QVERIFY(m_fixture->lines.last().startsWith(u"Unknown Error When Create Widget!"_s));
    QVERIFY(m_fixture->lines.last().contains(u"name"_s));
    QCOMPARE(entryText(m_state->deviceList()[0], "idc"), std::optional<QString>(u"0"_s));
}

void TestConfigStateUpload::notConnected()
{
    m_state->replaceDeviceList(ordered_json::parse(R"([{"data":"0201050d00c800","name":"Lamp","Icon":"1"}])")
                                   .get<DeviceList>());
    m_state->upload();
    QVERIFY(m_fixture->screen.busyOpen());
    QCOMPARE(m_fixture->screen.messages, QStringList{u"Device Not Connected!"_s});
    QCOMPARE(QString::fromStdString(m_state->fullwidget()["type"].get<std::string>()), u"1socket"_s);
    QVERIFY(m_fixture->lines.contains(u"[0201050d00c800]"_s));
    QVERIFY(!m_fixture->lines.contains(uR"({"type":"debug","data":["0201050d00c800"]})"_s));
}

void TestConfigStateUpload::emptyDescription()
{
    m_state->deviceregister({u"0201050d00c800"_s});
    QCOMPARE(m_fixture->screen.messages, QStringList{u"Unknown Error When Create Widget!"_s});
    QVERIFY(!m_fixture->lines.contains(uR"({"type":"debug","data":["0201050d00c800"]})"_s));
}

void TestConfigStateUpload::busyDialogFlag()
{
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->IXOAlertloding();
    QVERIFY(m_state->loadingOpen());
    QVERIFY(m_fixture->screen.busyOpen());
    m_fixture->screen.closeBusy();
    QVERIFY(!m_state->loadingOpen());
    QCOMPARE(changed.count(), 2);
}

QTEST_GUILESS_MAIN(TestConfigStateUpload)
#include "tst_configstate_upload.moc"
