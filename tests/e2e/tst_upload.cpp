#include "cloud/widgetbuilder.h"

#include "../support/regserverprocess.h"
#include "../support/statefixture.h"
#include "devsimclient.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJlMmUifQ.dGVzdC1zaWduYXR1cmU"_s;
const QString accessCode = u"qwertyuiopasdf"_s;

// A relay and a DHT on different pins: passes validation, makes one switch
// and two sensors.
DeviceList composedList()
{
    return ordered_json::parse(R"([
        {"data":"0201050d00c800","name":"Lamp","Icon":"71"},
        {"data":"00010e0d00c800","name":"Climate","Icon":"47"}
    ])").get<DeviceList>();
}

const QString debugFrame = uR"({"type":"debug","data":["0201050d00c800","00010e0d00c800"]})"_s;

} // namespace

// The whole upload over a pseudo-terminal with tools/devsim as the device
// and HTTPS with tools/regserver as the registration server: ConfigState
// with a recording screen, no widgets.
class TestUpload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void serverFirstThenDevice();
    void deviceFirstThenServer();
    void serverRefusesWithBody_data();
    void serverRefusesWithBody();
    void requestFailures_data();
    void requestFailures();
    void notConnected();
    void deviceGoneBeforeTheMessage();
    void twoUploadsInARow();
    void tapClosesBusyBeforeAnswers();
    void goneDeviceGetsNothing_data();
    void goneDeviceGetsNothing();
    void missingSettingWritesNothing_data();
    void missingSettingWritesNothing();
    void silentPeerEndsTheWait_data();
    void silentPeerEndsTheWait();

private:
    // Starts the server (unless `serverArguments` is null) and the device,
    // builds the state and connects it to the device.
    bool setUp(const QStringList &deviceArguments, const std::optional<QStringList> &serverArguments,
               bool selfSigned = false, bool connectDevice = true, const SessionTimings &timings = {},
               const std::function<void(Settings &)> &adjust = {});
    QString expectedDescription();

    TestCertificates m_certificates;
    std::unique_ptr<RegServerProcess> m_server;
    std::unique_ptr<DevSimClient> m_device;
    std::unique_ptr<StateFixture> m_fixture;
    ConfigState *m_state = nullptr;
};

void TestUpload::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
}

void TestUpload::cleanup()
{
    // Nothing secret ever reached the console.
    if (m_fixture) {
        const QString all = m_fixture->lines.join(u'\n');
        QVERIFY(!all.contains(token));
        QVERIFY(!all.contains(accessCode));
    }
    m_state = nullptr;
    m_fixture.reset();
    m_device.reset();
    m_server.reset();
}

bool TestUpload::setUp(const QStringList &deviceArguments, const std::optional<QStringList> &serverArguments,
                       bool selfSigned, bool connectDevice, const SessionTimings &timings,
                       const std::function<void(Settings &)> &adjust)
{
    Settings settings;
    settings.server = u"127.0.0.1:1"_s; // nothing listens there
    if (serverArguments) {
        m_server = std::make_unique<RegServerProcess>();
        const QStringList credentials{u"--token"_s, token, u"--access-code"_s, accessCode};
        if (!m_server->start(selfSigned ? m_certificates.selfSignedCert() : m_certificates.serverCert(),
                             selfSigned ? m_certificates.selfSignedKey() : m_certificates.serverKey(),
                             credentials + *serverArguments)) {
            qWarning() << m_server->error();
            return false;
        }
        settings.server = m_server->server();
    }
    settings.token = token;
    settings.accessCode = accessCode;
    settings.caFile = m_certificates.caFile();

    m_device = std::make_unique<DevSimClient>();
    if (!m_device->start(deviceArguments))
        return false;
    settings.extraPorts = {m_device->portPath()};
    if (adjust)
        adjust(settings);
    m_fixture = std::make_unique<StateFixture>(settings, timings);
    m_state = &m_fixture->state;
    m_state->init();
    m_state->replaceDeviceList(composedList());
    if (!connectDevice)
        return true;
    m_state->choosePort(m_device->portPath());
    m_state->connect();
    return QTest::qWaitFor([this] { return m_state->keyReceived(); }, 20000);
}

QString TestUpload::expectedDescription()
{
    DeviceList list = composedList();
    return toCompactJsonText(createwidget(list)->description);
}

void TestUpload::serverFirstThenDevice()
{
    QVERIFY(setUp({u"--configdone-delay"_s, u"-1"_s}, QStringList()));
    m_state->upload();
    QVERIFY(m_state->loadingOpen());
    QVERIFY(m_fixture->screen.busyOpen());

    QTRY_VERIFY_WITH_TIMEOUT(m_state->registered(), 20000);
    QCOMPARE(m_fixture->screen.doneCount, 0);
    QVERIFY(m_fixture->screen.busyOpen()); // stays until the device confirms
    QVERIFY(m_state->fullwidget().empty());
    QVERIFY(m_fixture->lines.contains(u"register sucsess"_s));
    QCOMPARE(m_device->count(debugFrame), 1);
    QCOMPARE(m_server->requests().size(), 1);
    const ordered_json &request = m_server->requests().first();
    QCOMPARE(QString::fromStdString(request["fields"]["type"].get<std::string>()), expectedDescription());
    QCOMPARE(QString::fromStdString(request["fields"]["key"].get<std::string>()), m_state->deviceKey());
    QCOMPARE(QString::fromStdString(request["headers"]["authorization"].get<std::string>()), u"<token accepted>"_s);
    QCOMPARE(QString::fromStdString(request["fields"]["api"].get<std::string>()), u"<access code accepted>"_s);

    m_device->command("configdone");
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->screen.doneCount, 1, 20000);
    QVERIFY(!m_fixture->screen.busyOpen());
    QVERIFY(!m_state->loadingOpen());
    QVERIFY(!m_state->registered());
    QVERIFY(!m_state->configDone());
    QVERIFY(m_fixture->screen.messages.isEmpty());
    // The ids written by the build stay in the list.
    QCOMPARE(entryText(m_state->deviceList()[0], "idc"), std::optional<QString>(u"0"_s));
}

void TestUpload::deviceFirstThenServer()
{
    QVERIFY(setUp({u"--configdone-delay"_s, u"0"_s}, QStringList{u"--mode"_s, u"hold"_s}));
    m_state->upload();
    QTRY_VERIFY_WITH_TIMEOUT(m_state->configDone(), 20000);
    // The device's event closes the busy dialog at once, without a notice.
    QVERIFY(!m_fixture->screen.busyOpen());
    QVERIFY(!m_state->loadingOpen());
    QCOMPARE(m_fixture->screen.doneCount, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 20000);
    QVERIFY(!m_state->fullwidget().empty()); // the request is still out

    m_server->command("release");
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->screen.doneCount, 1, 20000);
    QVERIFY(!m_state->registered());
    QVERIFY(!m_state->configDone());
    QVERIFY(m_state->fullwidget().empty());
    QVERIFY(m_fixture->screen.messages.isEmpty());
}

void TestUpload::serverRefusesWithBody_data()
{
    QTest::addColumn<QStringList>("serverArguments");
    QTest::addColumn<QString>("body");
    QTest::newRow("200 with a body") << QStringList{u"--mode"_s, u"200"_s, u"--body"_s, u"Device exists"_s}
                                     << u"Device exists"_s;
    QTest::newRow("500") << QStringList{u"--mode"_s, u"500"_s} << u"server error"_s;
}

void TestUpload::serverRefusesWithBody()
{
    QFETCH(QStringList, serverArguments);
    QFETCH(QString, body);
    QVERIFY(setUp({u"--configdone-delay"_s, u"-1"_s}, serverArguments));
    m_state->upload();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->screen.messages, QStringList{body}, 20000);
    QVERIFY(m_fixture->screen.busyOpen()); // stays until the device's event or a tap
    QVERIFY(!m_state->registered());
    QVERIFY(m_state->fullwidget().empty());
    QVERIFY(m_fixture->lines.contains(body));
    QCOMPARE(m_device->count(debugFrame), 1);

    // The device's later event closes it; no notice, as the server refused.
    m_device->command("configdone");
    QTRY_VERIFY_WITH_TIMEOUT(m_state->configDone(), 20000);
    QVERIFY(!m_fixture->screen.busyOpen());
    QCOMPARE(m_fixture->screen.doneCount, 0);
}

void TestUpload::requestFailures_data()
{
    QTest::addColumn<bool>("serverRuns");
    QTest::addColumn<bool>("selfSigned");
    QTest::newRow("unreachable server") << false << false;
    QTest::newRow("untrusted certificate") << true << true;
}

void TestUpload::requestFailures()
{
    QFETCH(bool, serverRuns);
    QFETCH(bool, selfSigned);
    QVERIFY(setUp({u"--configdone-delay"_s, u"-1"_s},
                  serverRuns ? std::optional<QStringList>(QStringList()) : std::nullopt, selfSigned));
    const qsizetype linesBefore = m_fixture->lines.size();
    m_state->upload();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->screen.messages, QStringList{u"Error Register Device On Server!"_s}, 20000);
    QVERIFY(!m_fixture->screen.busyOpen()); // closed first
    QVERIFY(!m_state->loadingOpen());
    QVERIFY(m_state->fullwidget().empty());
    QVERIFY(!m_state->registered());
    // The device got its message before the request failed; the reason is on
    // the console as the last line.
    QCOMPARE(m_device->count(debugFrame), 1);
    QVERIFY(m_fixture->lines.size() > linesBefore);
    QVERIFY(!m_fixture->lines.last().isEmpty());
    if (m_server)
        QCOMPARE(m_server->requests().size(), 0);
}

void TestUpload::notConnected()
{
    QVERIFY(setUp({u"--configdone-delay"_s, u"0"_s}, QStringList(), false, false));
    m_state->upload();
    QVERIFY(m_fixture->screen.busyOpen());
    QCOMPARE(m_fixture->screen.messages, QStringList{u"Device Not Connected!"_s});
    QVERIFY(m_fixture->screen.busyOpen()); // stays open
    // The description stays until the next build; nothing was sent.
    QVERIFY(!m_state->fullwidget().empty());
    QTest::qWait(300);
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(m_device->frames().size(), 0);
}

void TestUpload::deviceGoneBeforeTheMessage()
{
    QVERIFY(setUp({u"--configdone-delay"_s, u"-1"_s}, QStringList()));
    // The device goes before the event loop has seen it: the port is still
    // open and refuses the message, which ends the upload with the reason.
    m_device->stop();
    m_state->upload();
    QCOMPARE(m_fixture->screen.messages, QStringList{u"Device Not Connected!"_s});
    QVERIFY(m_fixture->screen.busyOpen()); // under the message, as for the other failures
    QVERIFY(!m_state->fullwidget().empty()); // no request was sent to empty it
    QTest::qWait(300);
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(m_fixture->screen.messages.size(), 1);
    QCOMPARE(m_fixture->screen.doneCount, 0);
    QVERIFY(!m_state->portOpen() || m_state->portState().startsWith(u"Port lost"_s));
}

void TestUpload::twoUploadsInARow()
{
    QVERIFY(setUp({u"--configdone-delay"_s, u"50"_s}, QStringList()));
    m_state->upload();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->screen.doneCount, 1, 20000);
    QVERIFY(!m_state->registered());
    QVERIFY(!m_state->configDone());

    // Both flags were cleared: the second upload waits for both again.
    m_state->upload();
    QVERIFY(m_fixture->screen.busyOpen());
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->screen.doneCount, 2, 20000);
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_device->count(debugFrame), 2);
    QVERIFY(!m_fixture->screen.busyOpen());
    QVERIFY(m_fixture->screen.messages.isEmpty());
}

void TestUpload::tapClosesBusyBeforeAnswers()
{
    QVERIFY(setUp({u"--configdone-delay"_s, u"-1"_s}, QStringList{u"--mode"_s, u"hold"_s}));
    m_state->upload();
    QVERIFY(m_state->loadingOpen());
    m_fixture->screen.closeBusy(); // the user taps outside the busy dialog
    QVERIFY(!m_state->loadingOpen());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 20000);
    m_server->command("release");
    QTRY_VERIFY_WITH_TIMEOUT(m_state->registered(), 20000);
    QCOMPARE(m_fixture->screen.doneCount, 0);
    m_device->command("configdone");
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->screen.doneCount, 1, 20000);
}

void TestUpload::goneDeviceGetsNothing_data()
{
    QTest::addColumn<bool>("unplug");
    QTest::newRow("after Disconnect") << false;
    QTest::newRow("after the port was lost") << true;
}

void TestUpload::goneDeviceGetsNothing()
{
    // The device that answered is gone: its identity must not be registered,
    // and the busy dialog must not wait for a device that cannot answer.
    QFETCH(bool, unplug);
    QVERIFY(setUp({u"--ct"_s, u"ESP32"_s, u"--configdone-delay"_s, u"0"_s}, QStringList()));
    QCOMPARE(m_state->portState(), u"Connected to "_s + m_device->portPath());
    QSignalSpy changed(m_state, &ConfigState::changed);
    if (unplug) {
        m_device->stop();
        QTRY_VERIFY_WITH_TIMEOUT(m_state->portState().startsWith(u"Port lost: "_s), 10000);
    } else {
        m_state->close();
        QCOMPARE(m_state->portState(), QString()); // no "Connected to" a device that is gone
    }
    QVERIFY(changed.count() >= 1);
    QCOMPARE(m_state->keyReceived(), false);
    QCOMPARE(m_state->mac(), QString());
    QCOMPARE(m_state->deviceId(), QString());
    QCOMPARE(m_state->deviceKey(), QString());
    QCOMPARE(m_state->ct(), u"ESP32"_s); // the chip of the devices added meanwhile

    m_state->upload();
    QCOMPARE(m_fixture->screen.messages, QStringList{u"Device Not Connected!"_s});
    QVERIFY(!m_fixture->lines.contains(debugFrame));
    QTest::qWait(300);
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(m_device->count(debugFrame), 0);
    QCOMPARE(m_fixture->screen.doneCount, 0);
}

void TestUpload::missingSettingWritesNothing_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("server") << u"server"_s;
    QTest::newRow("token") << u"token"_s;
    QTest::newRow("access code") << u"access code"_s;
}

void TestUpload::missingSettingWritesNothing()
{
    QFETCH(QString, missing);
    QVERIFY(setUp({u"--configdone-delay"_s, u"0"_s}, std::nullopt, false, true, {}, [&](Settings &settings) {
        if (missing == u"server"_s)
            settings.server.clear();
        else if (missing == u"token"_s)
            settings.token.clear();
        else
            settings.accessCode.clear();
    }));
    m_state->upload();
    QCOMPARE(m_fixture->screen.messages, QStringList{u"Error Register Device On Server!"_s});
    QVERIFY(!m_fixture->screen.busyOpen());
    QVERIFY(!m_state->loadingOpen());
    QVERIFY(m_state->fullwidget().empty());
    QVERIFY(!m_state->registered());
    // The missing setting is named beside the message; the device was given
    // nothing, so it holds no list the server does not know.
    QVERIFY2(m_fixture->lines.last().contains(missing), qPrintable(m_fixture->lines.last()));
    QVERIFY(!m_fixture->lines.contains(debugFrame));
    QTest::qWait(200);
    QCOMPARE(m_device->count(debugFrame), 0);
}

void TestUpload::silentPeerEndsTheWait_data()
{
    // The peer that answers gets a wait long enough for a busy machine.
    QTest::addColumn<QStringList>("deviceArguments");
    QTest::addColumn<QStringList>("serverArguments");
    QTest::addColumn<int>("deviceWaitMs");
    QTest::addColumn<int>("serverWaitMs");
    QTest::addColumn<QString>("message");
    QTest::newRow("device silent") << QStringList{u"--configdone-delay"_s, u"-1"_s} << QStringList() << 4000 << 20000
                                   << u"The server accepted the registration, but the device did not confirm the "
                                      "configuration (\"configdone\") within 4 s"_s;
    QTest::newRow("server silent") << QStringList{u"--configdone-delay"_s, u"0"_s}
                                   << QStringList{u"--mode"_s, u"hold"_s} << 20000 << 500
                                   << u"The device took the configuration, but the server did not answer within 0.5 s"_s;
    QTest::newRow("both silent") << QStringList{u"--configdone-delay"_s, u"-1"_s}
                                 << QStringList{u"--mode"_s, u"hold"_s} << 500 << 500
                                 << u"Neither the device nor the server confirmed the upload within 0.5 s"_s;
}

void TestUpload::silentPeerEndsTheWait()
{
    QFETCH(QStringList, deviceArguments);
    QFETCH(QStringList, serverArguments);
    QFETCH(int, deviceWaitMs);
    QFETCH(int, serverWaitMs);
    QFETCH(QString, message);
    SessionTimings timings;
    timings.configDoneWaitMs = deviceWaitMs;
    timings.registrationTimeoutMs = serverWaitMs;
    QVERIFY(setUp(deviceArguments, serverArguments, false, true, timings));
    m_state->upload();
    QVERIFY(m_fixture->screen.busyOpen());
    // The busy dialog closes and says what did not answer, once.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->screen.messages, QStringList{message}, 10000);
    QVERIFY(!m_fixture->screen.busyOpen());
    QVERIFY(!m_state->loadingOpen());
    QTest::qWait(700);
    QCOMPARE(m_fixture->screen.messages, QStringList{message});
    QCOMPARE(m_fixture->screen.doneCount, 0);
    QCOMPARE(m_device->count(debugFrame), 1);
}

QTEST_GUILESS_MAIN(TestUpload)
#include "tst_upload.moc"
