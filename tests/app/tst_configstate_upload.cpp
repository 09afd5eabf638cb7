#include "../support/statefixture.h"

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
