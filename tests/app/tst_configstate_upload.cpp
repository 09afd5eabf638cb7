#include "app/appservices.h"
#include "cli/headlessscreen.h"

#include <QSignalSpy>
#include <QTest>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

// The upload handler's rows that end before the network: validation, the
// build, the connection check and a request that cannot be made.
class TestConfigStateUpload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void validationRefusal();
    void buildFailureKeepsDescription();
    void notConnected();
    void missingSettingFailsWithoutRequest_data();
    void missingSettingFailsWithoutRequest();
    void emptyDescription();
    void busyDialogFlag();

private:
    void makeState(const Settings &settings);

    std::unique_ptr<AppServices> m_services;
    HeadlessScreen m_screen;
    std::unique_ptr<ConfigState> m_state;
    QStringList m_lines;
};

void TestConfigStateUpload::makeState(const Settings &settings)
{
    m_state.reset();
    m_services = std::make_unique<AppServices>(settings, Console::Echo::None);
    QObject::connect(&m_services->console, &Console::lineAdded, &m_services->console,
                     [this](const QString &line) { m_lines << line; });
    m_screen = HeadlessScreen();
    m_state = std::make_unique<ConfigState>(m_services->forScreen(&m_screen));
}

void TestConfigStateUpload::init()
{
    Settings settings;
    settings.server = u"127.0.0.1:1"_s;
    settings.token = u"secret.token.value"_s;
    settings.accessCode = u"secretaccessab"_s;
    makeState(settings);
}

void TestConfigStateUpload::cleanup()
{
    QVERIFY(!m_lines.join(u'\n').contains(u"secret"_s));
    m_state.reset();
    m_services.reset();
    m_lines.clear();
}

void TestConfigStateUpload::validationRefusal()
{
    m_state->upload();
    QCOMPARE(m_screen.messages, QStringList{u"No Data For Upload"_s});
    QVERIFY(!m_screen.busyOpen());
    QVERIFY(!m_state->loadingOpen);
    QVERIFY(m_lines.contains(u"No Data For Upload"_s));
}

void TestConfigStateUpload::buildFailureKeepsDescription()
{
    // Passes validation, but the hub has no name the description could use.
    m_state->deviceList = ordered_json::parse(R"([{"data":"0201050d00c800","name":"Lamp","Icon":"1"},
                                                  {"data":"0701020d00c800","Icon":"2"}])").get<DeviceList>();
    const ordered_json earlier = {{"type", "earlier"}};
    m_state->fullwidget = earlier;
    m_state->keyReceived = true;
    m_state->upload();
    QCOMPARE(m_screen.messages, QStringList{u"Unknown Error When Create Widget!"_s});
    QVERIFY(m_screen.busyOpen()); // stays; a tap closes it
    QVERIFY(m_state->fullwidget == earlier);
    // The reason is on the console; the relay's id was written before the
    // bad entry and stays.
    QVERIFY(m_lines.last().startsWith(u"Unknown Error When Create Widget!"_s));
    QVERIFY(m_lines.last().contains(u"name"_s));
    QCOMPARE(entryText(m_state->deviceList[0], "idc"), std::optional<QString>(u"0"_s));
}

void TestConfigStateUpload::notConnected()
{
    m_state->deviceList = ordered_json::parse(R"([{"data":"0201050d00c800","name":"Lamp","Icon":"1"}])")
                              .get<DeviceList>();
    m_state->upload();
    QVERIFY(m_screen.busyOpen());
    QCOMPARE(m_screen.messages, QStringList{u"Device Not Connected!"_s});
    QCOMPARE(QString::fromStdString(m_state->fullwidget["type"].get<std::string>()), u"1socket"_s);
    QVERIFY(m_lines.contains(u"[0201050d00c800]"_s));
    QVERIFY(!m_lines.contains(uR"({"type":"debug","data":["0201050d00c800"]})"_s));
}

void TestConfigStateUpload::missingSettingFailsWithoutRequest_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("server") << u"server"_s;
    QTest::newRow("token") << u"token"_s;
    QTest::newRow("access code") << u"access code"_s;
}

void TestConfigStateUpload::missingSettingFailsWithoutRequest()
{
    QFETCH(QString, missing);
    Settings settings = m_services->settings;
    if (missing == u"server"_s)
        settings.server.clear();
    else if (missing == u"token"_s)
        settings.token.clear();
    else
        settings.accessCode.clear();
    makeState(settings);
    m_state->deviceList = ordered_json::parse(R"([{"data":"0201050d00c800","name":"Lamp","Icon":"1"}])")
                              .get<DeviceList>();
    m_state->keyReceived = true;
    m_state->deviceKey = u"4142"_s;
    m_state->upload();
    QVERIFY(m_screen.busyOpen());
    QTRY_COMPARE(m_screen.messages, QStringList{u"Error Register Device On Server!"_s});
    QVERIFY(!m_screen.busyOpen());
    QVERIFY(!m_state->loadingOpen);
    QVERIFY(m_state->fullwidget.empty());
    QVERIFY(!m_state->registered);
    QVERIFY2(m_lines.last().contains(missing), qPrintable(m_lines.last()));
    // The device message went out first (dropped here: no port is open).
    QVERIFY(m_lines.contains(uR"({"type":"debug","data":["0201050d00c800"]})"_s));
}

void TestConfigStateUpload::emptyDescription()
{
    m_state->keyReceived = true;
    m_state->deviceregister({u"0201050d00c800"_s});
    QCOMPARE(m_screen.messages, QStringList{u"Unknown Error When Create Widget!"_s});
    QVERIFY(!m_lines.contains(uR"({"type":"debug","data":["0201050d00c800"]})"_s));
}

void TestConfigStateUpload::busyDialogFlag()
{
    QSignalSpy changed(m_state.get(), &ConfigState::changed);
    m_state->IXOAlertloding();
    QVERIFY(m_state->loadingOpen);
    QVERIFY(m_screen.busyOpen());
    m_screen.closeBusy();
    QVERIFY(!m_state->loadingOpen);
    QCOMPARE(changed.count(), 2);
}

QTEST_GUILESS_MAIN(TestConfigStateUpload)
#include "tst_configstate_upload.moc"
