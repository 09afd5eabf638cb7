#include "app/appservices.h"
#include "app/devicesession.h"

#include "../support/flasherscript.h"
#include "../support/regserverprocess.h"
#include "devsimclient.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ConnectOutcome::Kind)
Q_DECLARE_METATYPE(FlashOutcome::Kind)

namespace {

const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJzZXNzaW9uIn0.c2lnbmF0dXJl"_s;
const QString accessCode = u"sessionaccessc"_s;

// Short waits: the sessions' own order of steps, in milliseconds.
SessionTimings shortTimings()
{
    SessionTimings timings;
    timings.keyRequestSpacingMs = 100;
    timings.handshakeWaitMs = 1500;
    timings.resetWaitMs = 100;
    return timings;
}

DeviceList relayOnPin(const char *data)
{
    return DeviceList{ordered_json{{"data", data}, {"name", "Lamp"}, {"Icon", "71"}}};
}

// What one session reported, in order.
struct Reports
{
    explicit Reports(DeviceSession &session)
    {
        QObject::connect(&session, &DeviceSession::connectFinished, &session,
                         [this](const ConnectOutcome &outcome) { connects << outcome.kind; });
        QObject::connect(&session, &DeviceSession::identityAnswered, &session, [this] { ++identities; });
        QObject::connect(&session, &DeviceSession::uploadFinished, &session,
                         [this](const UploadOutcome &outcome) { uploads << outcome.kind; });
        QObject::connect(&session, &DeviceSession::flashFinished, &session,
                         [this](const FlashOutcome &outcome) { flashes << outcome; });
        QObject::connect(&session, &DeviceSession::stepChanged, &session,
                         [this](SessionStep step) { steps << step; });
    }

    QList<ConnectOutcome::Kind> connects;
    int identities = 0;
    QList<UploadOutcome::Kind> uploads;
    QList<FlashOutcome> flashes;
    QList<SessionStep> steps;
};

} // namespace

// Device sessions on their own, as a production line drives them: no
// screen, typed outcomes, and several sessions side by side in one process.
class TestDeviceSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void connectOutcomes_data();
    void connectOutcomes();
    void twoSessionsUploadAtOnce();
    void flashThenReconnect();
    void flashOutcomes_data();
    void flashOutcomes();

private:
    TestCertificates m_certificates;
    QTemporaryDir m_dir;
    int m_scripts = 0;
};

void TestDeviceSession::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
}

void TestDeviceSession::connectOutcomes_data()
{
    QTest::addColumn<QStringList>("deviceArguments");
    QTest::addColumn<bool>("missingPort");
    QTest::addColumn<ConnectOutcome::Kind>("outcome");
    QTest::addColumn<QList<SessionStep>>("steps");
    QTest::newRow("device answers") << QStringList() << false << ConnectOutcome::Kind::Connected
                                    << QList<SessionStep>{SessionStep::Handshake, SessionStep::Ready};
    QTest::newRow("device silent") << QStringList{u"--mode"_s, u"silent"_s} << false << ConnectOutcome::Kind::NoAnswer
                                   << QList<SessionStep>{SessionStep::Handshake};
    QTest::newRow("no such port") << QStringList() << true << ConnectOutcome::Kind::PortFailed
                                  << QList<SessionStep>{};
}

void TestDeviceSession::connectOutcomes()
{
    QFETCH(QStringList, deviceArguments);
    QFETCH(bool, missingPort);
    DevSimClient device;
    QVERIFY(device.start(deviceArguments));
    AppServices services(Settings(), Console::Echo::None);
    DeviceSession session(services.forSession(), shortTimings());
    Reports reports(session);
    QSignalSpy ended(&session, &DeviceSession::connectFinished);

    session.connect(missingPort ? u"/dev/ixo-no-such-port"_s : device.portPath());
    QVERIFY(!ended.isEmpty() || ended.wait(10000));
    QCOMPARE(reports.connects.size(), 1);
    QTEST(reports.connects.first(), "outcome");
    if (missingPort)
        QVERIFY(!ended.first().first().value<ConnectOutcome>().reason.isEmpty());
    QTEST(reports.steps, "steps");
    QCOMPARE(session.identity().keyReceived, reports.connects.first() == ConnectOutcome::Kind::Connected);

    // Closing forgets the device.
    session.close();
    QCOMPARE(session.step(), SessionStep::Idle);
    QVERIFY(!session.identity().keyReceived);
    QVERIFY(session.identity().deviceKey.isEmpty());
}

void TestDeviceSession::twoSessionsUploadAtOnce()
{
    RegServerProcess server;
    QVERIFY2(server.start(m_certificates, {u"--token"_s, token, u"--access-code"_s, accessCode}),
             qPrintable(server.error()));
    DevSimClient first;
    DevSimClient second;
    QVERIFY(first.start({u"--key-text"_s, u"DEV1-11:11:11"_s, u"--configdone-delay"_s, u"50"_s}));
    QVERIFY(second.start({u"--key-text"_s, u"DEV2-22:22:22"_s, u"--configdone-delay"_s, u"50"_s, u"--seed"_s,
                          u"2"_s}));

    // One process, one set of services, a session per port.
    Settings settings;
    settings.server = server.server();
    settings.token = token;
    settings.accessCode = accessCode;
    settings.caFile = m_certificates.caFile();
    AppServices services(settings, Console::Echo::None);
    DeviceSession sessionOne(services.forSession(), shortTimings());
    DeviceSession sessionTwo(services.forSession(), shortTimings());
    Reports one(sessionOne);
    Reports two(sessionTwo);

    // The handshakes run together.
    sessionOne.connect(first.portPath());
    sessionTwo.connect(second.portPath());
    QTRY_COMPARE_WITH_TIMEOUT(one.connects, QList<ConnectOutcome::Kind>{ConnectOutcome::Kind::Connected}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(two.connects, QList<ConnectOutcome::Kind>{ConnectOutcome::Kind::Connected}, 20000);
    QCOMPARE(sessionOne.identity().deviceId, u"DEV1"_s);
    QCOMPARE(sessionTwo.identity().deviceId, u"DEV2"_s);
    // The device answers every key request. A message that shares a chunk
    // with the end of another is lost, so the upload waits for the last
    // answer.
    const int requests = shortTimings().keyRequests;
    QTRY_COMPARE_WITH_TIMEOUT(one.identities, requests, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(two.identities, requests, 20000);

    // So do the uploads: each device gets its own list, each key is
    // registered once.
    DeviceList listOne = relayOnPin("0201050d00c800");
    DeviceList listTwo = relayOnPin("02010e0d00c800");
    sessionOne.upload(listOne);
    sessionTwo.upload(listTwo);
    QCOMPARE(sessionOne.step(), SessionStep::Uploading);
    QCOMPARE(sessionTwo.step(), SessionStep::Uploading);
    QTRY_COMPARE_WITH_TIMEOUT(one.uploads, QList<UploadOutcome::Kind>{UploadOutcome::Kind::Done}, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(two.uploads, QList<UploadOutcome::Kind>{UploadOutcome::Kind::Done}, 20000);
    QCOMPARE(sessionOne.step(), SessionStep::Ready);
    QCOMPARE(sessionTwo.step(), SessionStep::Ready);

    QCOMPARE(first.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1);
    QCOMPARE(second.count(uR"({"type":"debug","data":["02010e0d00c800"]})"_s), 1);
    QCOMPARE(first.count(uR"({"type":"debug","data":["02010e0d00c800"]})"_s), 0);
    QCOMPARE(server.requests().size(), 2);
    QStringList keys;
    for (const ordered_json &request : server.requests())
        keys << QString::fromStdString(request["fields"]["key"].get<std::string>());
    keys.sort();
    QStringList expected{sessionOne.identity().deviceKey, sessionTwo.identity().deviceKey};
    expected.sort();
    QCOMPARE(keys, expected);
    QCOMPARE(expected.at(0), QString::fromLatin1(QByteArray("DEV1-11:11:11").toHex()));
}

void TestDeviceSession::flashThenReconnect()
{
    // Connect, flash, and the reconnect after the reset: each step bounded
    // and reported, as a production line runs them.
    DevSimClient device;
    QVERIFY(device.start({u"--key-text"_s, u"ID9-99:88"_s}));
    Settings settings;
    settings.flasher = writeFlasherScript(m_dir, ++m_scripts,
                                          "echo 'Writing at 0x00010000... (100 %)'\n"
                                          "echo 'Hard resetting via RTS pin...'");
    AppServices services(settings, Console::Echo::None);
    DeviceSession session(services.forSession(), shortTimings());
    Reports reports(session);
    session.connect(device.portPath());
    QTRY_COMPARE_WITH_TIMEOUT(reports.connects.size(), 1, 10000);
    reports.steps.clear();

    session.flash(device.portPath());
    QVERIFY(!session.portIsOpen()); // the flasher has the port
    QTRY_COMPARE_WITH_TIMEOUT(reports.connects.size(), 2, 20000);
    QCOMPARE(reports.connects.last(), ConnectOutcome::Kind::Connected);
    // The flasher's exit and the end of the reset wait come in either order.
    QTRY_COMPARE(reports.flashes.size(), 2);
    QList<FlashOutcome::Kind> kinds;
    for (const FlashOutcome &flash : std::as_const(reports.flashes)) {
        kinds << flash.kind;
        QCOMPARE(flash.exitCode, 0);
    }
    QVERIFY(kinds.contains(FlashOutcome::Kind::Exited));
    QVERIFY(kinds.contains(FlashOutcome::Kind::Reset));
    QCOMPARE(reports.steps, (QList<SessionStep>{SessionStep::Flashing, SessionStep::Resetting,
                                                SessionStep::Handshake, SessionStep::Ready}));
    QVERIFY(session.portIsOpen());
    QCOMPARE(session.identity().deviceId, u"ID9"_s);
}

void TestDeviceSession::flashOutcomes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("missingProgram");
    QTest::addColumn<FlashOutcome::Kind>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("exit code") << QByteArray("echo 'Writing at 0x00010000... (12 %)'; exit 3") << false
                               << FlashOutcome::Kind::Exited << 3;
    QTest::newRow("no reset line") << QByteArray("echo 'Hard resetting via RTS pin.. '") << false
                                   << FlashOutcome::Kind::Exited << 0;
    QTest::newRow("missing flasher") << QByteArray() << true << FlashOutcome::Kind::CouldNotStart << 0;
}

void TestDeviceSession::flashOutcomes()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, missingProgram);
    Settings settings;
    settings.flasher = missingProgram ? m_dir.filePath(u"no-such-flasher"_s) : writeFlasherScript(m_dir, ++m_scripts, body);
    AppServices services(settings, Console::Echo::None);
    DeviceSession session(services.forSession(), shortTimings());
    Reports reports(session);
    session.flash(u"/dev/ixo-no-such-port"_s);
    QCOMPARE(session.step(), SessionStep::Flashing);
    QTRY_COMPARE_WITH_TIMEOUT(reports.flashes.size(), 1, 20000);
    QTEST(reports.flashes.first().kind, "kind");
    QTEST(reports.flashes.first().exitCode, "exitCode");
    if (missingProgram)
        QVERIFY(!reports.flashes.first().reason.isEmpty());
    QCOMPARE(session.flashProgress(), -1);
    QCOMPARE(session.step(), SessionStep::Idle);
    // Nothing reconnects after an ordinary end.
    QTest::qWait(3 * shortTimings().resetWaitMs);
    QCOMPARE(reports.flashes.size(), 1);
    QVERIFY(reports.connects.isEmpty());
}

QTEST_GUILESS_MAIN(TestDeviceSession)
#include "tst_devicesession.moc"
