#include "app/appservices.h"
#include "app/outcometext.h"
#include "app/provisioningrun.h"
#include "records/recordstore.h"

#include "../support/flasherscript.h"
#include "../support/regserverprocess.h"
#include "devsimclient.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(RecordOutcome)

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJydW4ifQ.cnVuLXNpZ25hdHVyZQ"_s;
const QString accessCode = u"runaccesscode1"_s;

// The tool's order of steps in milliseconds: one key request (a second
// answer sharing a chunk with "configdone" would hide it), short waits.
ProvisionTimings quickTimings()
{
    ProvisionTimings timings;
    timings.session.keyRequests = 1;
    timings.session.handshakeWaitMs = 1500;
    timings.session.configDoneWaitMs = 5000;
    timings.session.registrationTimeoutMs = 5000;
    timings.session.resetWaitMs = 100;
    timings.flashMs = 10000;
    timings.presencePollMs = 50;
    return timings;
}

ProvisioningTemplate relayTemplate(const QString &chip = u"ESP8266"_s)
{
    DeviceList list{ordered_json{{"data", "0201050d00c800"}, {"name", "Lamp"}, {"Icon", "71"}}};
    return ProvisioningTemplate::make(u"lamp"_s, list, chip).value();
}

QStringList deviceArguments(int index, const QStringList &extra = {})
{
    return QStringList{u"--key-text"_s, u"DEV%1-AA:00:00:00:00:0%1"_s.arg(index), u"--seed"_s,
                       QString::number(index)}
           + extra;
}

} // namespace

// Production runs on simulated devices (tools/devsim on ptys), the test
// registration server over HTTPS, and records in a real SQLite file.
class TestProvisioningRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fourDevicesThenSkipped();
    void deviceFaults_data();
    void deviceFaults();
    void unpluggedMidUploadOthersGoOn();
    void nextDeviceOnSamePortStartsByItself();
    void parallelLimitHolds();
    void flashesFirmwareThenUploads();
    void serverRefusalIsRecorded();
    void portHeldByTheScreenIsLeftOut();
    void jobThatGivesUpEndsItsFlasher();
    void anotherBoardAfterTheFlashGetsNothing();
    void heldClaim_data();
    void heldClaim();
    void runningJobRenewsItsLease();
    void abortedJobIsRecorded_data();
    void abortedJobIsRecorded();
    void abortOnFailingDatabaseTriesOnce();
    void portReplugged_data();
    void portReplugged();

private:
    struct Run
    {
        std::unique_ptr<AppServices> services;
        std::unique_ptr<ProvisionSetup> setup;
        std::unique_ptr<ProvisioningRun> run;
        QList<JobEnd> ends;
    };
    // A run on `ports` against the test server, its records in m_store.
    std::unique_ptr<Run> makeRun(const QStringList &ports, RunOptions options = {},
                                 const ProvisioningTemplate &provisioningTemplate = relayTemplate(),
                                 Settings settings = {}, const ProvisionTimings &timings = quickTimings());
    Settings serverSettings() const;
    // Writes a small firmware file named `name` and gives it to the run.
    bool giveFirmware(Run &run, const QString &name);
    QList<ProvisioningRecord> records();
    // Another station's connection to the run's records.
    std::unique_ptr<RecordStore> otherStation(std::chrono::milliseconds lease = std::chrono::minutes(1));

    TestCertificates m_certificates;
    std::unique_ptr<RegServerProcess> m_server;
    QTemporaryDir m_dir;
    QString recordsPath(int file) const { return m_dir.filePath(u"records%1.sqlite"_s.arg(file)); }

    std::unique_ptr<RecordStore> m_store;
    int m_files = 0;
};

void TestProvisioningRun::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
}

void TestProvisioningRun::init()
{
    m_server = std::make_unique<RegServerProcess>();
    QVERIFY2(m_server->start(m_certificates, {u"--token"_s, token, u"--access-code"_s, accessCode}),
             qPrintable(m_server->error()));
    Result<RecordsLocation> location = parseRecordsLocation(recordsPath(++m_files));
    QVERIFY(location);
    RecordStore::Options options;
    options.secrets = {token, accessCode};
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(*location, options);
    QVERIFY2(store, qPrintable(store ? QString() : store.error().reason));
    m_store = std::move(store).value();
}

void TestProvisioningRun::cleanup()
{
    m_store.reset();
    m_server.reset();
}

Settings TestProvisioningRun::serverSettings() const
{
    Settings settings;
    settings.server = m_server->server();
    settings.token = token;
    settings.accessCode = accessCode;
    settings.caFile = m_certificates.caFile();
    return settings;
}

std::unique_ptr<TestProvisioningRun::Run> TestProvisioningRun::makeRun(const QStringList &ports, RunOptions options,
                                                                        const ProvisioningTemplate &provisioningTemplate,
                                                                        Settings settings,
                                                                        const ProvisionTimings &timings)
{
    if (settings.server.isEmpty())
        settings = serverSettings();
    auto run = std::make_unique<Run>();
    run->services = std::make_unique<AppServices>(settings, Console::Echo::None);
    run->setup = std::make_unique<ProvisionSetup>(ProvisionSetup{provisioningTemplate, {}, false, u"station1"_s});
    options.ports = ports;
    run->run = std::make_unique<ProvisioningRun>(run->services->forSession(), run->services->portWatcher, *run->setup,
                                                 *m_store, options, timings);
    Run *raw = run.get();
    QObject::connect(raw->run.get(), &ProvisioningRun::deviceEnded, raw->run.get(),
                     [raw](const JobEnd &end) { raw->ends << end; });
    return run;
}

bool TestProvisioningRun::giveFirmware(Run &run, const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("\xe9 firmware") < 0)
        return false;
    file.close();
    Result<FirmwareFile> firmware = readFirmwareFile(path);
    if (!firmware)
        return false;
    run.setup->firmware = *firmware;
    return true;
}

QList<ProvisioningRecord> TestProvisioningRun::records()
{
    Result<QList<ProvisioningRecord>> all = m_store->records();
    return all ? all.value() : QList<ProvisioningRecord>();
}

void TestProvisioningRun::fourDevicesThenSkipped()
{
    QList<std::shared_ptr<DevSimClient>> devices;
    QStringList ports;
    for (int i = 1; i <= 4; ++i) {
        devices << std::make_shared<DevSimClient>();
        QVERIFY(devices.last()->start(deviceArguments(i)));
        ports << devices.last()->portPath();
    }

    std::unique_ptr<Run> first = makeRun(ports);
    QSignalSpy finished(first->run.get(), &ProvisioningRun::finished);
    first->run->start();
    QVERIFY(finished.wait(30000));
    QCOMPARE(first->run->totals().done, 4);
    QCOMPARE(first->run->totals().ended(), 4);
    for (const JobEnd &end : std::as_const(first->ends))
        QVERIFY2(end.writeError.isEmpty(), qPrintable(end.writeError));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(devices[i]->count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1);
    QCOMPARE(m_server->requests().size(), 4);

    // Each device's record: who, where, what, how it ended.
    QList<ProvisioningRecord> written = records();
    QCOMPARE(written.size(), 4);
    QStringList macs;
    for (const ProvisioningRecord &record : std::as_const(written)) {
        QCOMPARE(record.outcome, RecordOutcome::Done);
        QCOMPARE(record.chip, u"ESP8266"_s);
        QCOMPARE(record.station, u"station1"_s);
        QCOMPARE(record.templateName, u"lamp"_s);
        QCOMPARE(record.templateSha256, relayTemplate().sha256());
        QVERIFY(record.firmwareName.isEmpty());
        QVERIFY(ports.contains(record.port));
        QCOMPARE(record.deviceId, u"DEV"_s + record.mac.right(1));
        QVERIFY(record.durationMs() >= 0);
        macs << record.mac;
    }
    macs.sort();
    QCOMPARE(macs, (QStringList{u"AA:00:00:00:00:01"_s, u"AA:00:00:00:00:02"_s, u"AA:00:00:00:00:03"_s,
                                u"AA:00:00:00:00:04"_s}));

    // A second run finds them done: skipped, nothing sent, nothing registered.
    std::unique_ptr<Run> second = makeRun(ports);
    QSignalSpy secondFinished(second->run.get(), &ProvisioningRun::finished);
    second->run->start();
    QVERIFY(secondFinished.wait(30000));
    QCOMPARE(second->run->totals().skipped, 4);
    QCOMPARE(second->run->totals().ended(), 4);
    for (const JobEnd &end : std::as_const(second->ends))
        QCOMPARE(end.record.reason, QString(AlreadyProvisioned));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(devices[i]->count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1);
    QCOMPARE(m_server->requests().size(), 4);

    // Unless asked to provision them again.
    std::unique_ptr<Run> third = makeRun(ports.mid(0, 1));
    third->setup->again = true;
    QSignalSpy thirdFinished(third->run.get(), &ProvisioningRun::finished);
    third->run->start();
    QVERIFY(thirdFinished.wait(30000));
    QCOMPARE(third->run->totals().done, 1);
    QCOMPARE(devices[0]->count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 2);
}

void TestProvisioningRun::deviceFaults_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<RecordOutcome>("outcome");
    QTest::addColumn<QString>("reason");

    QTest::newRow("another chip") << QStringList{u"--ct"_s, u"ESP32"_s} << u"ESP32"_s << RecordOutcome::Refused
                                  << u"the device reports chip ESP32 but the template \"lamp\" is made for ESP8266"_s;
    QTest::newRow("never answers") << QStringList{u"--mode"_s, u"silent"_s} << u""_s << RecordOutcome::Failed
                                   << u"no answer from the device within 1.5 s"_s;
    QTest::newRow("boot noise") << QStringList{u"--mode"_s, u"garbage"_s, u"--interval"_s, u"5"_s} << u""_s
                                << RecordOutcome::Failed << u"no answer from the device within 1.5 s"_s;
    QTest::newRow("no MAC") << QStringList{u"--key-text"_s, u"DEV1-"_s} << u"ESP8266"_s << RecordOutcome::Failed
                            << u"the device told no MAC in its key, so it cannot be recorded: check its firmware"_s;
    QTest::newRow("never confirms") << QStringList{u"--configdone-delay"_s, u"-1"_s} << u"ESP8266"_s
                                    << RecordOutcome::Failed
                                    << u"The server accepted the registration, but the device did not confirm the "
                                       "configuration (\"configdone\") within 5 s"_s;
}

void TestProvisioningRun::deviceFaults()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, chip);
    DevSimClient device;
    QVERIFY(device.start(deviceArguments(1, arguments)));
    std::unique_ptr<Run> run = makeRun({device.portPath()});
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QVERIFY(finished.wait(30000)); // bounded by the job's waits, never a hang

    QCOMPARE(run->ends.size(), 1);
    const ProvisioningRecord &record = run->ends.first().record;
    QTEST(record.outcome, "outcome");
    QTEST(record.reason, "reason");
    QCOMPARE(record.chip, chip);
    QCOMPARE(records().size(), 1);
    QCOMPARE(records().first().reason, record.reason);
    // A device of another chip, or one that cannot be claimed, gets nothing.
    if (record.outcome == RecordOutcome::Refused || QByteArray(QTest::currentDataTag()) == "no MAC") {
        QCOMPARE(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 0);
        QCOMPARE(m_server->requests().size(), 0);
    }
}

void TestProvisioningRun::unpluggedMidUploadOthersGoOn()
{
    // Three devices confirm slowly; one is unplugged once it has the list.
    QList<std::shared_ptr<DevSimClient>> devices;
    QStringList ports;
    for (int i = 1; i <= 3; ++i) {
        devices << std::make_shared<DevSimClient>();
        QVERIFY(devices.last()->start(deviceArguments(i, {u"--configdone-delay"_s, u"700"_s})));
        ports << devices.last()->portPath();
    }
    std::unique_ptr<Run> run = makeRun(ports);
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QTRY_COMPARE_WITH_TIMEOUT(devices[1]->count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1, 10000);
    devices[1]->stop();
    QVERIFY(finished.wait(30000));

    QCOMPARE(run->run->totals().done, 2);
    QCOMPARE(run->run->totals().failed, 1);
    for (const ProvisioningRecord &record : records()) {
        if (record.port == ports[1]) {
            QCOMPARE(record.outcome, RecordOutcome::Failed);
            QVERIFY2(record.reason.startsWith(u"port lost"_s), qPrintable(record.reason));
            QCOMPARE(record.mac, u"AA:00:00:00:00:02"_s);
        } else {
            QCOMPARE(record.outcome, RecordOutcome::Done);
        }
    }
}

void TestProvisioningRun::nextDeviceOnSamePortStartsByItself()
{
    // The port is a name that comes and goes with the device behind it, as
    // /dev/ttyUSB0 does when a board is unplugged and the next plugged.
    const QString port = m_dir.filePath(u"ttyJIG0"_s);
    DevSimClient first;
    QVERIFY(first.start(deviceArguments(1)));
    QVERIFY(QFile::link(first.portPath(), port));

    RunOptions options;
    options.count = 2;
    std::unique_ptr<Run> run = makeRun({port}, options);
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QTRY_COMPARE_WITH_TIMEOUT(run->ends.size(), 1, 15000);
    QCOMPARE(run->ends.first().record.outcome, RecordOutcome::Done);
    QCOMPARE(run->run->slot(port), PortSlot::Finished);

    // Still plugged: nothing starts again.
    QTest::qWait(300);
    QCOMPARE(run->ends.size(), 1);
    QCOMPARE(first.count(uR"({"type":"getkey"})"_s), 1);

    first.stop();
    QVERIFY(QFile::remove(port));
    QTRY_COMPARE(run->run->slot(port), PortSlot::Absent);
    DevSimClient second;
    QVERIFY(second.start(deviceArguments(2)));
    QVERIFY(QFile::link(second.portPath(), port));
    QVERIFY(finished.wait(15000));
    QCOMPARE(run->ends.size(), 2);
    QCOMPARE(run->ends.last().record.outcome, RecordOutcome::Done);
    QCOMPARE(run->ends.last().record.mac, u"AA:00:00:00:00:02"_s);
}

void TestProvisioningRun::parallelLimitHolds()
{
    QList<std::shared_ptr<DevSimClient>> devices;
    QStringList ports;
    for (int i = 1; i <= 3; ++i) {
        devices << std::make_shared<DevSimClient>();
        QVERIFY(devices.last()->start(deviceArguments(i, {u"--configdone-delay"_s, u"200"_s})));
        ports << devices.last()->portPath();
    }
    RunOptions options;
    options.parallel = 2;
    std::unique_ptr<Run> run = makeRun(ports, options);
    int running = 0;
    int most = 0;
    QObject::connect(run->run.get(), &ProvisioningRun::portSlotChanged, run->run.get(),
                     [&](const QString &, PortSlot slot) {
                         if (slot == PortSlot::Running)
                             most = std::max(most, ++running);
                         else if (slot == PortSlot::Finished)
                             --running;
                     });
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QVERIFY(finished.wait(30000));
    QCOMPARE(run->run->totals().done, 3);
    QCOMPARE(most, 2);
}

void TestProvisioningRun::flashesFirmwareThenUploads()
{
    DevSimClient device;
    QVERIFY(device.start(deviceArguments(1)));
    const QString firmwarePath = m_dir.filePath(u"lamp-1.2.bin"_s);
    QFile firmwareFile(firmwarePath);
    QVERIFY(firmwareFile.open(QIODevice::WriteOnly));
    firmwareFile.write("\xe9\x03\x02\x20 firmware image");
    firmwareFile.close();
    const QString argumentsFile = m_dir.filePath(u"flasher-arguments"_s);
    Settings settings = serverSettings();
    settings.flasher = writeFlasherScript(m_dir, 1,
                                          "echo \"$@\" > '" + argumentsFile.toUtf8()
                                              + "'\n"
                                                "echo 'Writing at 0x00010000... (50 %)'\n"
                                                "echo 'Hard resetting via RTS pin...'");

    std::unique_ptr<Run> run = makeRun({device.portPath()}, {}, relayTemplate(), settings);
    Result<FirmwareFile> firmware = readFirmwareFile(firmwarePath);
    QVERIFY(firmware);
    run->setup->firmware = *firmware;
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QVERIFY(finished.wait(30000));

    QCOMPARE(run->ends.size(), 1);
    const ProvisioningRecord &record = run->ends.first().record;
    QCOMPARE(record.outcome, RecordOutcome::Done);
    QCOMPARE(record.firmwareName, u"lamp-1.2.bin"_s);
    QCOMPARE(record.firmwareSha256,
             QString::fromLatin1(QCryptographicHash::hash("\xe9\x03\x02\x20 firmware image",
                                                          QCryptographicHash::Sha256)
                                     .toHex()));
    QFile arguments(argumentsFile);
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    QCOMPARE(arguments.readAll().trimmed(), (u"-port "_s + device.portPath() + u" -firmware "_s + firmware->path).toUtf8());
    // Asked for its identity before the flash and again after the reset.
    QCOMPARE(device.count(uR"({"type":"getkey"})"_s), 2);
    QCOMPARE(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1);
}

void TestProvisioningRun::serverRefusalIsRecorded()
{
    m_server->command("mode 500");
    DevSimClient device;
    QVERIFY(device.start(deviceArguments(1)));
    std::unique_ptr<Run> run = makeRun({device.portPath()});
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QVERIFY(finished.wait(30000));
    QCOMPARE(run->ends.size(), 1);
    const ProvisioningRecord &record = run->ends.first().record;
    QCOMPARE(record.outcome, RecordOutcome::Failed);
    QVERIFY2(record.reason.startsWith(u"the server refused the registration (status 500)"_s),
             qPrintable(record.reason));
    // One request: no retries.
    QCOMPARE(m_server->requests().size(), 1);
    // The device key never reaches a record.
    const QString deviceKey = QString::fromLatin1(QByteArray("DEV1-AA:00:00:00:00:01").toHex());
    for (const ProvisioningRecord &stored : records())
        QVERIFY(!stored.reason.contains(deviceKey, Qt::CaseInsensitive));
}

// The configuration screen keeps the port it is connected to: the run
// starts no job there and says who has it, and provisions the board once the
// screen gives the port back.
void TestProvisioningRun::portHeldByTheScreenIsLeftOut()
{
    DevSimClient device;
    QVERIFY(device.start(deviceArguments(1)));
    std::unique_ptr<Run> run = makeRun({device.portPath()});
    DeviceSession screen(run->services->forSession(), quickTimings().session);
    screen.setHolder({ConfigurationScreenHolder, u"disconnect it there first"_s});
    QSignalSpy connected(&screen, &DeviceSession::connectFinished);
    screen.connect(device.portPath());
    QVERIFY(connected.wait(10000));
    const int requestsBefore = device.count(uR"({"type":"getkey"})"_s);

    run->run->start();
    QTRY_COMPARE(run->run->slot(device.portPath()), PortSlot::InUse);
    QCOMPARE(run->run->inUseReason(device.portPath()),
             device.portPath() + u" is in use by the configuration screen: disconnect it there first."_s);
    QTest::qWait(300);
    QVERIFY(run->ends.isEmpty());
    QCOMPARE(device.count(uR"({"type":"getkey"})"_s), requestsBefore); // the run sent nothing
    QVERIFY(screen.portIsOpen());

    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    screen.close();
    QVERIFY(finished.wait(30000));
    QCOMPARE(run->ends.size(), 1);
    QCOMPARE(run->ends.first().record.outcome, RecordOutcome::Done);
    QCOMPARE(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1);
}

// A flash that does not end in time fails its device, and the job ends the
// flasher with it, even one that ignores the request to stop: the next board
// never meets a flasher still writing its port, and the program's end does
// not wait for it.
void TestProvisioningRun::jobThatGivesUpEndsItsFlasher()
{
    DevSimClient device;
    QVERIFY(device.start(deviceArguments(1)));
    Settings settings = serverSettings();
    // Bounded, so a failed test leaves no process behind for long.
    settings.flasher = writeFlasherScript(m_dir, 2,
                                          "trap '' TERM\n"
                                          "echo 'Writing at 0x00001000... (5 %)'\n"
                                          "i=0; while [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done");
    ProvisionTimings timings = quickTimings();
    timings.flashMs = 500;
    timings.session.flasherStopGraceMs = 200;
    std::unique_ptr<Run> run = makeRun({device.portPath()}, {}, relayTemplate(), settings, timings);
    QVERIFY(giveFirmware(*run, u"hang.bin"_s));
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(run->ends.size(), 1);
    QCOMPARE(run->ends.first().record.outcome, RecordOutcome::Failed);
    QVERIFY2(run->ends.first().record.reason.startsWith(u"the flash did not end"_s),
             qPrintable(run->ends.first().record.reason));
    QTRY_COMPARE_WITH_TIMEOUT(run->services->flasher.running(), 0, 5000);
    QVERIFY(!run->services->ports.flasherRunning(device.portPath()));
    QElapsedTimer end;
    end.start();
    run.reset();
    QVERIFY2(end.elapsed() < 5000, qPrintable(u"%1 ms"_s.arg(end.elapsed())));
}

// A board swapped while the flashed one resets answers with another MAC: it
// gets neither the list nor a registration, and the record keeps the
// flashed board's MAC.
void TestProvisioningRun::anotherBoardAfterTheFlashGetsNothing()
{
    DevSimClient device;
    QVERIFY(device.start(deviceArguments(1)));
    const QString release = m_dir.filePath(u"release-swap"_s);
    Settings settings = serverSettings();
    settings.flasher = writeFlasherScript(m_dir, 3,
                                          "i=0; while [ ! -e '" + release.toUtf8()
                                              + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                                                "echo 'Hard resetting via RTS pin...'");
    std::unique_ptr<Run> run = makeRun({device.portPath()}, {}, relayTemplate(), settings);
    QVERIFY(giveFirmware(*run, u"swap.bin"_s));
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QTRY_COMPARE_WITH_TIMEOUT(run->services->flasher.running(), 1, 10000);
    device.command("key-text DEV2-BB:00:00:00:00:02");
    QFile(release).open(QIODevice::WriteOnly);
    QVERIFY(finished.wait(30000));

    QCOMPARE(run->ends.size(), 1);
    const ProvisioningRecord &record = run->ends.first().record;
    QCOMPARE(record.outcome, RecordOutcome::Failed);
    QCOMPARE(record.reason, u"a different device answered after the flash: MAC BB:00:00:00:00:02, flashed MAC "
                            "AA:00:00:00:00:01"_s);
    QCOMPARE(record.mac, u"AA:00:00:00:00:01"_s);
    QCOMPARE(record.deviceId, u"DEV1"_s);
    QCOMPARE(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 0);
    QCOMPARE(m_server->requests().size(), 0);
}

std::unique_ptr<RecordStore> TestProvisioningRun::otherStation(std::chrono::milliseconds lease)
{
    RecordStore::Options options;
    options.claimLease = lease;
    Result<std::unique_ptr<RecordStore>> store
        = RecordStore::open(parseRecordsLocation(recordsPath(m_files)).value(), options);
    return store ? std::move(store).value() : nullptr;
}

void TestProvisioningRun::heldClaim_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<RecordOutcome>("outcome");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("lists");

    // What the other station does with its claim once this job waits for it.
    QTest::newRow("holder ends it done") << u"done"_s << RecordOutcome::Skipped << QString(AlreadyProvisioned) << 0;
    QTest::newRow("holder fails and releases it") << u"release"_s << RecordOutcome::Done << QString() << 1;
    QTest::newRow("holder keeps it past the bound")
        << u"hold"_s << RecordOutcome::Failed
        << u"the device is held by another attempt (station station2, port COM9, since "_s << 0;
    QTest::newRow("holder's lease lapses") << u"lapse"_s << RecordOutcome::Done << QString() << 1;
}

// A claim held elsewhere is waited for, never taken as an answer: the job
// ends as the holder's attempt turns out.
void TestProvisioningRun::heldClaim()
{
    QFETCH(QString, holder);
    QFETCH(QString, reason);
    DevSimClient device;
    QVERIFY(device.start(deviceArguments(1)));
    const QString mac = u"AA:00:00:00:00:01"_s;

    // A lease that lapses in the test's time, or one that outlasts it.
    std::unique_ptr<RecordStore> other
        = otherStation(holder == u"lapse" ? std::chrono::milliseconds(800) : std::chrono::milliseconds(60000));
    QVERIFY(other);
    const Result<ClaimAnswer> held = other->claim({mac, relayTemplate().sha256(), u"station2"_s, u"COM9"_s, false});
    QVERIFY(held && held->kind == ClaimAnswer::Kind::Claimed);

    ProvisionTimings timings = quickTimings();
    timings.claimRetryMs = 50;
    timings.claimWaitMs = 2500;
    std::unique_ptr<Run> run = makeRun({device.portPath()}, {}, relayTemplate(), {}, timings);
    QStringList waited;
    QObject::connect(run->run.get(), &ProvisioningRun::jobStarted, run->run.get(), [&](ProvisionJob *job) {
        QObject::connect(job, &ProvisionJob::stepChanged, job, [&, job](JobStep step) {
            if (step != JobStep::Waiting || !waited.isEmpty())
                return;
            waited << job->waitingFor();
            // The holder ends its attempt a while after this job began to wait.
            QTimer::singleShot(300, job, [&] {
                ProvisioningRecord record;
                record.id = held->attemptId;
                record.started = QDateTime::currentDateTimeUtc();
                record.ended = record.started;
                record.station = u"station2"_s;
                record.port = u"COM9"_s;
                record.mac = mac;
                record.templateName = u"lamp"_s;
                record.templateSha256 = relayTemplate().sha256();
                if (holder == u"done")
                    record.outcome = RecordOutcome::Done;
                else if (holder == u"release")
                    record.outcome = RecordOutcome::Failed;
                else
                    return;
                QVERIFY(other->write(record).ok());
            });
        });
    });
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QVERIFY(finished.wait(30000));

    QCOMPARE(waited.size(), 1);
    QVERIFY2(waited.first().startsWith(u"held by another attempt (station station2, port COM9, since "_s),
             qPrintable(waited.first()));
    QCOMPARE(run->ends.size(), 1);
    const ProvisioningRecord &end = run->ends.first().record;
    QTEST(end.outcome, "outcome");
    QVERIFY2(reason.isEmpty() ? end.reason.isEmpty() : end.reason.startsWith(reason), qPrintable(end.reason));
    if (end.outcome == RecordOutcome::Failed)
        QVERIFY2(end.reason.endsWith(u"not given up within 2.5 s"_s), qPrintable(end.reason));
    QTEST(int(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s)), "lists");
    QTEST(int(m_server->requests().size()), "lists");
}

// A job that outlasts the lease renews it: another station finds the
// device held all along, and never provisions it too.
void TestProvisioningRun::runningJobRenewsItsLease()
{
    m_store.reset();
    RecordStore::Options options;
    options.claimLease = std::chrono::milliseconds(400);
    m_store = std::move(RecordStore::open(parseRecordsLocation(recordsPath(m_files)).value(), options)).value();
    DevSimClient device;
    // The device confirms 3 s after the list, so the other station polls for
    // well over 2.5 leases even when opening it is slow (sanitizer builds).
    QVERIFY(device.start(deviceArguments(1, {u"--configdone-delay"_s, u"3000"_s})));
    ProvisionTimings timings = quickTimings();
    timings.leaseRenewMs = 100;
    std::unique_ptr<Run> run = makeRun({device.portPath()}, {}, relayTemplate(), {}, timings);
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QTRY_COMPARE_WITH_TIMEOUT(device.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1, 10000);

    std::unique_ptr<RecordStore> other = otherStation();
    QVERIFY(other);
    const ClaimRequest request{u"AA:00:00:00:00:01"_s, relayTemplate().sha256(), u"station2"_s, u"COM9"_s, false};
    QElapsedTimer polling;
    polling.start();
    qint64 lastHeldMs = -1;
    while (finished.isEmpty()) {
        const Result<ClaimAnswer> answer = other->claim(request);
        QVERIFY(answer.ok());
        if (finished.isEmpty()) {
            QCOMPARE(answer->kind, ClaimAnswer::Kind::HeldElsewhere);
            lastHeldMs = polling.elapsed();
        }
        finished.wait(100);
    }
    // Held all along, for more than 2.5 leases of 0.4 s.
    QVERIFY2(lastHeldMs >= 1000, QByteArray::number(lastHeldMs).constData());
    QCOMPARE(run->ends.first().record.outcome, RecordOutcome::Done);
    QCOMPARE(other->claim(request)->kind, ClaimAnswer::Kind::AlreadyDone);
}

void TestProvisioningRun::abortedJobIsRecorded_data()
{
    QTest::addColumn<QString>("serverMode");
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<QString>("stopWhen");
    QTest::addColumn<bool>("destroyRun");
    QTest::addColumn<QString>("reason");

    const QString stopped = u"stopped before the device was done"_s;
    QTest::newRow("handshake going") << u"204"_s << QStringList{u"--mode"_s, u"silent"_s} << u"running"_s << false
                                     << stopped;
    QTest::newRow("list sent, server silent")
        << u"hold"_s << QStringList{} << u"list sent"_s << false
        << stopped + u"; its registration was sent, and the server's answer had not come"_s;
    QTest::newRow("registered, device not confirmed")
        << u"204"_s << QStringList{u"--configdone-delay"_s, u"-1"_s} << u"registered"_s << false
        << stopped + u"; it was already registered on the server"_s;
    // The window's end: its run goes with it, and the record is still written.
    QTest::newRow("run destroyed after registration")
        << u"204"_s << QStringList{u"--configdone-delay"_s, u"-1"_s} << u"registered"_s << true
        << stopped + u"; it was already registered on the server"_s;
}

// A run ended at once (a second stop, the window closed) ends each running
// device as failed, with its record written and its claim given up, saying
// how far the server got with it.
void TestProvisioningRun::abortedJobIsRecorded()
{
    QFETCH(QString, serverMode);
    QFETCH(QStringList, extraArguments);
    QFETCH(QString, stopWhen);
    QFETCH(bool, destroyRun);
    QFETCH(QString, reason);
    m_server->command("mode " + serverMode.toUtf8());
    DevSimClient device;
    QVERIFY(device.start(deviceArguments(1, extraArguments)));
    ProvisionTimings timings = quickTimings();
    timings.session.handshakeWaitMs = 20000;
    timings.session.configDoneWaitMs = 20000;
    timings.session.registrationTimeoutMs = 20000;
    std::unique_ptr<Run> run = makeRun({device.portPath()}, {}, relayTemplate(), {}, timings);
    bool registered = false;
    QObject::connect(&run->services->console, &Console::lineAdded, run->run.get(), [&](const QString &line) {
        registered = registered || line.endsWith(u": register sucsess"_s); // "PORT: ..."
    });
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QTRY_COMPARE(run->run->slot(device.portPath()), PortSlot::Running);
    const QString list = uR"({"type":"debug","data":["0201050d00c800"]})"_s;
    if (stopWhen == u"list sent")
        QTRY_VERIFY_WITH_TIMEOUT(device.count(list) == 1 && m_server->requests().size() == 1, 15000);
    else if (stopWhen == u"registered")
        QTRY_VERIFY_WITH_TIMEOUT(registered, 15000);
    QVERIFY(run->ends.isEmpty());

    if (destroyRun) {
        run->run.reset();
    } else {
        run->run->abort();
        QCOMPARE(finished.size(), 1); // before abort() returned
        QCOMPARE(run->ends.size(), 1);
        QCOMPARE(run->ends.first().record.reason, reason);
        QVERIFY(run->ends.first().writeError.isEmpty());
        QCOMPARE(run->run->totals().failed, 1);
        QCOMPARE(run->run->running(), 0);
    }
    const QList<ProvisioningRecord> written = records();
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().outcome, RecordOutcome::Failed);
    QCOMPARE(written.first().reason, reason);
    QCOMPARE(written.first().port, device.portPath());
    if (stopWhen != u"running")
        QCOMPARE(written.first().mac, u"AA:00:00:00:00:01"_s);
    // The claim went with the record: another station may take the device.
    std::unique_ptr<RecordStore> other = otherStation();
    QVERIFY(other);
    const Result<ClaimAnswer> claim
        = other->claim({u"AA:00:00:00:00:01"_s, relayTemplate().sha256(), u"station2"_s, u"COM9"_s, false});
    QVERIFY(claim);
    QCOMPARE(claim->kind, ClaimAnswer::Kind::Claimed);
}

// A database that fails the first record of a stop is not tried for the
// boards stopped with it: each try may wait out the database's bound, and a
// window closing on a whole line would wait that long for every board.
void TestProvisioningRun::abortOnFailingDatabaseTriesOnce()
{
    m_store.reset();
    RecordStore::Options options;
    options.busyTimeout = std::chrono::milliseconds(300);
    m_store = std::move(RecordStore::open(parseRecordsLocation(recordsPath(m_files)).value(), options)).value();
    QList<std::shared_ptr<DevSimClient>> devices;
    QStringList ports;
    for (int i = 1; i <= 3; ++i) {
        devices << std::make_shared<DevSimClient>();
        QVERIFY(devices.last()->start(deviceArguments(i, {u"--configdone-delay"_s, u"-1"_s})));
        ports << devices.last()->portPath();
    }
    ProvisionTimings timings = quickTimings();
    timings.session.configDoneWaitMs = 30000;
    std::unique_ptr<Run> run = makeRun(ports, {}, relayTemplate(), {}, timings);
    run->run->start();
    for (const auto &device : std::as_const(devices))
        QTRY_COMPARE_WITH_TIMEOUT(device->count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1, 15000);

    const QString lockerName = u"locker"_s;
    {
        // Another program holds the database's write lock past the store's wait.
        QSqlDatabase locker = QSqlDatabase::addDatabase(u"QSQLITE"_s, lockerName);
        locker.setDatabaseName(recordsPath(m_files));
        QVERIFY(locker.open());
        QVERIFY(QSqlQuery(locker).exec(u"BEGIN EXCLUSIVE"_s));
        run->run->abort();
        QVERIFY(QSqlQuery(locker).exec(u"ROLLBACK"_s));
        locker.close();
    }
    QSqlDatabase::removeDatabase(lockerName);

    QCOMPARE(run->ends.size(), 3);
    QCOMPARE(run->run->unrecorded(), 3);
    QStringList tried;
    for (const JobEnd &end : std::as_const(run->ends)) {
        QVERIFY(end.record.reason.startsWith(u"stopped before the device was done"_s));
        if (!end.writeError.startsWith(u"not tried"_s))
            tried << end.writeError;
    }
    QCOMPARE(tried.size(), 1);
    QVERIFY2(!tried.first().isEmpty(), "the first write failed");
    for (const JobEnd &end : std::as_const(run->ends)) {
        if (end.writeError.startsWith(u"not tried"_s))
            QCOMPARE(end.writeError, u"not tried, as the records database failed for another board stopped with it: "_s
                                         + tried.first());
    }
    QCOMPARE(records().size(), 0);
}

void TestProvisioningRun::portReplugged_data()
{
    QTest::addColumn<bool>("firstStaysAlive");
    // The jig's link is made anew for the next board while the first one
    // still answers: the job goes on with the board it has.
    QTest::newRow("link changed under a running job") << true;
    // The board is unplugged and another plugged at once, faster than the
    // ports are looked at: the job ends with its port lost.
    QTest::newRow("unplugged and replugged at once") << false;
}

// A port whose board was unplugged and another plugged while its job ran
// gets the next job when the first has ended: it never waits for an unplug
// that nobody will make.
void TestProvisioningRun::portReplugged()
{
    QFETCH(bool, firstStaysAlive);
    const QString port = m_dir.filePath(u"ttyJIG%1"_s.arg(m_files));
    DevSimClient first;
    QVERIFY(first.start(deviceArguments(1, {u"--configdone-delay"_s, u"1000"_s})));
    QVERIFY(QFile::link(first.portPath(), port));
    RunOptions options;
    options.count = 2;
    ProvisionTimings timings = quickTimings();
    // Looked at rarely, so that the replug falls between two looks.
    timings.presencePollMs = 60 * 1000;
    std::unique_ptr<Run> run = makeRun({port}, options, relayTemplate(), {}, timings);
    QSignalSpy finished(run->run.get(), &ProvisioningRun::finished);
    run->run->start();
    QTRY_COMPARE_WITH_TIMEOUT(first.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1, 15000);

    if (!firstStaysAlive)
        first.stop();
    QVERIFY(QFile::remove(port));
    DevSimClient second;
    QVERIFY(second.start(deviceArguments(2)));
    QVERIFY(QFile::link(second.portPath(), port));
    QVERIFY(finished.wait(30000));

    QCOMPARE(run->ends.size(), 2);
    const ProvisioningRecord &firstEnd = run->ends.first().record;
    QCOMPARE(firstEnd.mac, u"AA:00:00:00:00:01"_s);
    if (firstStaysAlive)
        QCOMPARE(firstEnd.outcome, RecordOutcome::Done);
    else
        QVERIFY2(firstEnd.reason.startsWith(u"port lost"_s), qPrintable(firstEnd.reason));
    QVERIFY2(run->ends.last().record.outcome == RecordOutcome::Done, qPrintable(run->ends.last().record.reason));
    QCOMPARE(run->ends.last().record.mac, u"AA:00:00:00:00:02"_s);
    QCOMPARE(second.count(uR"({"type":"debug","data":["0201050d00c800"]})"_s), 1);
}

QTEST_GUILESS_MAIN(TestProvisioningRun)
#include "tst_provisioningrun.moc"
