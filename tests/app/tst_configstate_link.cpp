#include "link/protocol.h"

#include "../support/regserverprocess.h"
#include "../support/statefixture.h"
#include "devsimclient.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Pieces = QList<QByteArray>;

// ConfigState's serial link operations over a real pseudo-terminal, with
// tools/devsim playing the device.
class TestConfigStateLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void initFillsThePortList();
    void laterPortListWinsOverInit();
    void keyRequestsOneSecondApart();
    void identityFromChunkedAnswer();
    void scriptedAnswers_data();
    void scriptedAnswers();
    void connectTwice();
    void connectStartsAFreshCollection();
    void noiseStreams_data();
    void noiseStreams();
    void portThatDoesNotExist_data();
    void portThatDoesNotExist();
    void unplugWhileConnected();
    void configDone_data();
    void configDone();
    void connectClearsTheUploadFlags();
    void refreshAsksAgain();
    void choosingAPortKeepsTheOldOneOpen();
    void disposeClosesAndUnsubscribes();

private:
    // A device, services and a state connected to nothing yet; with a
    // registration server that accepts every upload when `withServer`.
    bool setUp(const QStringList &deviceArguments, bool withServer = false);
    int echoes(const QString &text) const { return int(m_fixture->lines.count(text)); }
    // Connects and waits for the device's identity.
    bool connectAndAnswer();
    // Uploads one relay and waits until the server has accepted it; the
    // device is left to confirm.
    bool uploadUntilRegistered();

    TestCertificates m_certificates;
    std::unique_ptr<RegServerProcess> m_server;
    std::unique_ptr<DevSimClient> m_device;
    std::unique_ptr<StateFixture> m_fixture;
    ConfigState *m_state = nullptr;
};

void TestConfigStateLink::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
}

bool TestConfigStateLink::setUp(const QStringList &deviceArguments, bool withServer)
{
    m_device = std::make_unique<DevSimClient>();
    if (!m_device->start(deviceArguments))
        return false;
    Settings settings;
    settings.extraPorts = {m_device->portPath()};
    if (withServer) {
        m_server = std::make_unique<RegServerProcess>();
        if (!m_server->start(m_certificates))
            return false;
        settings.server = m_server->server();
        settings.token = u"link.test.token"_s;
        settings.accessCode = u"linktestaccess"_s;
        settings.caFile = m_certificates.caFile();
    }
    // These tests tell the device when to confirm; on a busy machine the
    // registration alone may take longer than the quick wait for it.
    SessionTimings timings = quickTimings();
    timings.configDoneWaitMs = 30000;
    m_fixture = std::make_unique<StateFixture>(settings, timings);
    m_state = &m_fixture->state;
    m_state->init();
    m_state->choosePort(m_device->portPath());
    return true;
}

bool TestConfigStateLink::connectAndAnswer()
{
    QSignalSpy answered(m_state, &ConfigState::keyAnswered);
    m_state->connect();
    return answered.wait(10000);
}

bool TestConfigStateLink::uploadUntilRegistered()
{
    m_fixture->append(DeviceEntry{{"data", "0201050d00c800"}, {"name", "Lamp"}, {"Icon", "1"}});
    m_state->upload();
    return QTest::qWaitFor([this] { return m_state->registered(); }, 20000);
}

void TestConfigStateLink::cleanup()
{
    m_state = nullptr;
    m_fixture.reset();
    m_device.reset();
    m_server.reset();
}

void TestConfigStateLink::initFillsThePortList()
{
    QVERIFY(setUp({u"--mode"_s, u"silent"_s}));
    QSignalSpy changed(m_state, &ConfigState::changed);
    // The list is read on a worker thread and arrives with a rebuild.
    QTRY_VERIFY(!m_state->ports().isEmpty());
    QCOMPARE(m_state->ports().last(), m_device->portPath());
    QVERIFY(changed.count() >= 1);
    QCOMPARE(m_state->portName(), m_device->portPath());
    QCOMPARE(m_state->portOpen(), false);
}

void TestConfigStateLink::laterPortListWinsOverInit()
{
    QVERIFY(setUp({u"--mode"_s, u"silent"_s}));
    // The drop-down opens before the listing of init has reported.
    QVERIFY(m_fixture->services.portWatcher.isReading());
    m_fixture->services.settings.extraPorts = {u"/dev/ixo-plugged-later"_s};
    m_state->getPortsAndOpen();
    QCOMPARE(m_state->ports().last(), u"/dev/ixo-plugged-later"_s);
    QTRY_VERIFY(!m_fixture->services.portWatcher.isReading());
    QCOMPARE(m_state->ports().last(), u"/dev/ixo-plugged-later"_s);
    QVERIFY(!m_state->ports().contains(m_device->portPath()));
}

void TestConfigStateLink::keyRequestsOneSecondApart()
{
    QVERIFY(setUp({u"--mode"_s, u"silent"_s}));
    QElapsedTimer clock;
    QList<qint64> sentAt;
    QObject::connect(&m_fixture->services.console, &Console::lineAdded, this, [&](const QString &line) {
        if (line == keyRequestText())
            sentAt << clock.nsecsElapsed() / 1000000;
    });
    clock.start();
    m_state->connect();
    QCOMPARE(m_state->portState(), u"Connected to "_s + m_device->portPath());
    QCOMPARE(m_state->portOpen(), true);
    QCOMPARE(sentAt.size(), 1); // the first request goes out at once

    QTRY_COMPARE_WITH_TIMEOUT(m_device->frames().size(), 3, 10000);
    for (const DevSimClient::Frame &frame : m_device->frames()) {
        QCOMPARE(frame.bytes, 18);
        QCOMPARE(frame.text, u"{\"type\":\"getkey\"}"_s);
    }
    QCOMPARE(sentAt.size(), 3);
    // Spaced by the session's timing: a second, a tenth of it here.
    const int spacing = quickTimings().keyRequestSpacingMs;
    QCOMPARE(SessionTimings().keyRequestSpacingMs, 1000);
    QVERIFY2(sentAt[1] - sentAt[0] >= spacing, qPrintable(QString::number(sentAt[1] - sentAt[0])));
    QVERIFY2(sentAt[2] - sentAt[1] >= spacing, qPrintable(QString::number(sentAt[2] - sentAt[1])));
}

void TestConfigStateLink::identityFromChunkedAnswer()
{
    QVERIFY(setUp({u"--ct"_s, u"ESP32"_s, u"--key-text"_s, u"ID123-AA:BB:CC"_s, u"--pieces"_s, u"6"_s}));
    QSignalSpy answered(m_state, &ConfigState::keyAnswered);
    m_state->connect();
    QVERIFY(answered.wait(10000));
    QCOMPARE(m_state->ct(), u"ESP32"_s);
    QCOMPARE(m_state->deviceId(), u"ID123"_s);
    QCOMPARE(m_state->mac(), u"AA:BB:CC"_s);
    QCOMPARE(m_state->deviceKey(), QString::fromLatin1(QByteArray("ID123-AA:BB:CC").toHex()));
    QVERIFY(m_state->keyReceived());
    QCOMPARE(m_state->rxCollecting(), false);
    QCOMPARE(m_state->rxParts(), 0);
    QVERIFY(m_fixture->lines.contains(u"its json"_s));
    QVERIFY(m_fixture->lines.contains(u"ID123-AA:BB:CC"_s));
}

void TestConfigStateLink::scriptedAnswers_data()
{
    QTest::addColumn<Pieces>("pieces");
    QTest::addColumn<bool>("keyReceived");
    QTest::addColumn<QString>("ct");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("collecting");

    auto answer = [](const QByteArray &ct, const QByteArray &keyText) -> QByteArray {
        return "{\"event\":\"getkey\",\"ct\":\"" + ct + "\",\"key\":\"" + keyText.toHex() + "\"}";
    };
    const QString none;
    const QString esp8266 = u"ESP8266"_s;

    QTest::newRow("three-part key") << Pieces{answer("ESP32-C3", "ID7-11:22:33-spare")} << true << u"ESP32-C3"_s
                                    << u"ID7"_s << u"11:22:33"_s << 0 << false;
    QTest::newRow("key without dash") << Pieces{answer("ESP32", "ID7")} << true << u"ESP32"_s << none << none << 0
                                      << false;
    QTest::newRow("getkey without ct") << Pieces{"{\"event\":\"getkey\",\"key\":\"412d42\"}"} << true << esp8266
                                       << none << none << 0 << false;
    // The key's digits "4142" are a JSON number on their own.
    const QByteArray digits = answer("ESP32", "AB-CD");
    const qsizetype at = digits.indexOf("4142");
    QTest::newRow("piece that is a number")
        << Pieces{digits.left(at), digits.mid(at, 4), digits.mid(at + 4)} << true << u"ESP32"_s << u"AB"_s
        << u"CD"_s << 0 << false;
    QTest::newRow("complete JSON during a collection")
        << Pieces{"{\"event\":\"get", "{\"event\":\"other\"}", "{\"x\":1}"} << false << esp8266 << none << none
        << 1 << true;
    QTest::newRow("garbage dropped") << Pieces{"ets Jan  8 2013,rst cause:2\xe9\xfe", "4142", "garbage"} << false
                                     << esp8266 << none << none << 0 << false;
    QTest::newRow("reset after the 13th appended chunk") << Pieces(13, "{") << false << esp8266 << none << none << 0
                                                         << false;
    QTest::newRow("12 appended chunks kept") << Pieces(12, "{") << false << esp8266 << none << none << 12 << true;
}

void TestConfigStateLink::scriptedAnswers()
{
    QFETCH(Pieces, pieces);
    QVERIFY(setUp({u"--mode"_s, u"silent"_s}));
    m_state->connect();
    // Each piece reaches the tool as a chunk of its own: the next one goes
    // out only after the tool has echoed this one.
    QHash<QString, int> sent;
    for (const QByteArray &piece : std::as_const(pieces)) {
        const QString text = QString::fromLatin1(piece);
        ++sent[text];
        QVERIFY(m_device->send(piece));
        QTRY_COMPARE(echoes(text), sent[text]);
    }
    QTEST(m_state->keyReceived(), "keyReceived");
    QTEST(m_state->ct(), "ct");
    QTEST(m_state->deviceId(), "deviceId");
    QTEST(m_state->mac(), "mac");
    QTEST(m_state->rxParts(), "parts");
    QTEST(m_state->rxCollecting(), "collecting");
}

void TestConfigStateLink::connectTwice()
{
    QVERIFY(setUp({u"--mode"_s, u"silent"_s}));
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->connect();
    m_state->connect();
    QCOMPARE(m_state->portState(), u"Connected to "_s + m_device->portPath());
    // One request of the first connect went out; its other two were
    // dropped by the second, which sends its own three.
    QTRY_COMPARE_WITH_TIMEOUT(echoes(keyRequestText()), 4, 10000);
    QTRY_COMPARE(m_device->frames().size(), 4);
    QTest::qWait(500);
    QCOMPARE(echoes(keyRequestText()), 4);
    QCOMPARE(m_device->frames().size(), 4);
    QVERIFY(m_state->port()->isOpen());
    QVERIFY(changed.count() >= 2);
}

void TestConfigStateLink::connectStartsAFreshCollection()
{
    // The port closes in the middle of an answer (a second Connect, the
    // flasher taking the port): its start must not swallow the answers
    // that come after the reopening.
    QVERIFY(setUp({u"--key-text"_s, u"ID6-66:77"_s}));
    QVERIFY(connectAndAnswer());
    QVERIFY(m_device->send("{\"event\":\"getkey\",\"ct\":\"ESP"));
    QTRY_VERIFY(m_state->rxCollecting());
    QSignalSpy answered(m_state, &ConfigState::keyAnswered);
    m_state->connect();
    QVERIFY(!m_state->rxCollecting());
    QCOMPARE(m_state->rxParts(), 0);
    QVERIFY(answered.wait(10000));
    QCOMPARE(m_state->deviceId(), u"ID6"_s);
}

void TestConfigStateLink::noiseStreams_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("boot noise") << u"garbage"_s;
    QTest::newRow("never-ending brace stream") << u"braces"_s;
}

void TestConfigStateLink::noiseStreams()
{
    QFETCH(QString, mode);
    QVERIFY(setUp({u"--mode"_s, mode, u"--interval"_s, u"5"_s}));
    QSignalSpy answered(m_state, &ConfigState::keyAnswered);
    m_state->connect();
    // The collection never grows past its bound, whatever the stream.
    int maxParts = 0;
    qsizetype maxBuffer = 0;
    QObject::connect(&m_fixture->services.console, &Console::lineAdded, this, [&] {
        maxParts = qMax(maxParts, m_state->rxParts());
        maxBuffer = qMax(maxBuffer, m_state->rxBuffer().size());
    });
    QTRY_VERIFY(m_fixture->lines.size() > 30);
    QTest::qWait(300);
    QVERIFY(maxParts <= 12);
    QVERIFY(maxBuffer <= 12 * 1200);
    if (mode == u"garbage"_s)
        QCOMPARE(maxParts, 0);
    // Once the stream stops the device is heard again; an answer that falls
    // into a broken collection is lost with it, so ask until one arrives.
    m_device->command("mode answer");
    for (int attempt = 0; attempt < 20 && answered.isEmpty(); ++attempt) {
        m_device->command("answer");
        answered.wait(300);
    }
    QVERIFY(!answered.isEmpty());
    QCOMPARE(m_state->deviceId(), u"ID123"_s);
}

void TestConfigStateLink::portThatDoesNotExist_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing device") << u"/dev/ixo-missing"_s;
    QTest::newRow("no port chosen") << QString();
}

void TestConfigStateLink::portThatDoesNotExist()
{
    QFETCH(QString, name);
    QVERIFY(setUp({u"--mode"_s, u"silent"_s}));
    m_state->choosePort(name);
    m_state->connect();
    QCOMPARE(m_state->portState(), u"Failed to open port"_s);
    QCOMPARE(m_state->portOpen(), true); // a display flag: Disconnect is offered
    // A port that did not open is given back at once.
    QVERIFY(!m_state->port());
    QVERIFY(!m_state->session().portIsOpen());
    QCOMPARE(echoes(keyRequestText()), 1); // echoed, but dropped
    m_state->close();
    QCOMPARE(m_state->portOpen(), false);
}

void TestConfigStateLink::unplugWhileConnected()
{
    QVERIFY(setUp({u"--mode"_s, u"silent"_s}));
    m_state->connect();
    QVERIFY(m_state->port()->isOpen());
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_device->stop();
    QTRY_VERIFY_WITH_TIMEOUT(m_state->portState().startsWith(u"Port lost: "_s), 10000);
    QCOMPARE(m_state->portOpen(), false);
    // A lost port is given back: whoever connects next may take it.
    QVERIFY(!m_state->port());
    QVERIFY(!m_state->session().portIsOpen());
    QVERIFY(changed.count() >= 1);
    QVERIFY(std::any_of(m_fixture->lines.cbegin(), m_fixture->lines.cend(),
                        [](const QString &line) { return line.contains(u"failed"_s); }));
    // The device is gone for good: a new connect cannot open it. (Another
    // test's terminal may have been given the same pty name meanwhile.)
    if (QFileInfo::exists(m_device->portPath()))
        return;
    m_state->connect();
    QCOMPARE(m_state->portState(), u"Failed to open port"_s);
}

void TestConfigStateLink::configDone_data()
{
    QTest::addColumn<bool>("busyOpen");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("configDoneAfter");
    QTest::addColumn<int>("doneNotices");
    QTest::newRow("nothing pending") << false << false << true << 0;
    QTest::newRow("busy dialog open") << true << false << true << 0;
    QTest::newRow("server accepted first") << false << true << false << 1;
    QTest::newRow("busy dialog open, server accepted first") << true << true << false << 1;
}

void TestConfigStateLink::configDone()
{
    QFETCH(bool, busyOpen);
    QFETCH(bool, registered);
    // The device confirms only when told to.
    QVERIFY(setUp({u"--configdone-delay"_s, u"-1"_s}, registered));
    QVERIFY(connectAndAnswer());
    if (registered) {
        QVERIFY(uploadUntilRegistered()); // the upload opened the busy dialog
        if (!busyOpen)
            m_fixture->screen.closeBusy(); // a tap
    } else if (busyOpen) {
        m_state->IXOAlertloding();
    }
    QCOMPARE(m_state->registered(), registered);
    QSignalSpy changed(m_state, &ConfigState::changed);

    m_device->command("configdone");
    // The event sets configDone, or with the server's acceptance makes the
    // upload done.
    QTRY_VERIFY_WITH_TIMEOUT(m_state->configDone() || m_fixture->screen.doneCount > 0, 20000);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(m_fixture->screen.busyOpen(), false);
    QCOMPARE(m_state->loadingOpen(), false);
    QTEST(m_state->configDone(), "configDoneAfter");
    QTEST(m_fixture->screen.doneCount, "doneNotices");
    QCOMPARE(m_state->registered(), false);
}

void TestConfigStateLink::connectClearsTheUploadFlags()
{
    QVERIFY(setUp({u"--configdone-delay"_s, u"-1"_s, u"--key-text"_s, u"ID4-AA"_s}, true));
    QVERIFY(connectAndAnswer());
    // The device's confirmation alone stays until the next connect.
    m_device->command("configdone");
    QTRY_VERIFY(m_state->configDone());
    QVERIFY(connectAndAnswer());
    QCOMPARE(m_state->configDone(), false);
    // So does the server's.
    QVERIFY(uploadUntilRegistered());
    m_state->connect();
    QCOMPARE(m_state->configDone(), false);
    QCOMPARE(m_state->registered(), false);
    // The identity stays until the device answers again.
    QCOMPARE(m_state->keyReceived(), true);
    QCOMPARE(m_state->mac(), u"AA"_s);
}

void TestConfigStateLink::refreshAsksAgain()
{
    QVERIFY(setUp({u"--key-text"_s, u"ID5-55:66"_s}));
    QSignalSpy answered(m_state, &ConfigState::keyAnswered);
    m_state->connect();
    QVERIFY(answered.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_device->frames().size(), 3, 10000);
    QTRY_COMPARE(answered.count(), 3);

    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->refresh();
    QCOMPARE(m_state->mac(), QString());
    QCOMPARE(m_state->deviceId(), QString());
    QVERIFY(changed.count() >= 1);
    QTRY_COMPARE(m_device->frames().size(), 4);
    QTRY_COMPARE(answered.count(), 4);
    QCOMPARE(m_state->mac(), u"55:66"_s);
    QCOMPARE(m_state->deviceId(), u"ID5"_s);
}

void TestConfigStateLink::choosingAPortKeepsTheOldOneOpen()
{
    QVERIFY(setUp({u"--mode"_s, u"silent"_s}));
    m_state->connect();
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->choosePort(u"ttyOTHER"_s);
    QCOMPARE(m_state->portName(), u"ttyOTHER"_s);
    QCOMPARE(m_state->portOpen(), false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_state->port()->isOpen());
    QVERIFY(m_device->send("{\"event\":\"configdone\"}"));
    QTRY_VERIFY(m_state->configDone()); // still delivering
}

void TestConfigStateLink::disposeClosesAndUnsubscribes()
{
    QVERIFY(setUp({u"--mode"_s, u"silent"_s}));
    m_state->connect();
    m_state->dispose();
    QCOMPARE(m_state->portOpen(), false);
    QVERIFY(!m_state->port()); // closed and given back
    QVERIFY(!m_state->session().portIsOpen());
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_fixture->services.messages.setValue(u"Hard resetting via RTS pin..."_s);
    QTest::qWait(100);
    QCOMPARE(changed.count(), 0);
    // The rest of the first connect's requests are dropped too.
    QTest::qWait(3 * quickTimings().keyRequestSpacingMs);
    QCOMPARE(echoes(keyRequestText()), 1);
}

QTEST_GUILESS_MAIN(TestConfigStateLink)
#include "tst_configstate_link.moc"
