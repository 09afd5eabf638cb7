#include "app/appservices.h"
#include "app/provisioningrun.h"
#include "records/recordstore.h"

#include "mockdevices.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

// A production run that watches the ports itself (--ports auto): adapters
// described to udev through umockdev are plugged and unplugged while it
// runs. Their terminals answer no device, so each job ends failed; what is
// tested is which ports get a job, and when.
class TestProvisioningRunAuto : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void usbPortsOnlyAndReplugStartsTheNext();
};

void TestProvisioningRunAuto::initTestCase()
{
    if (!MockDevices::available())
        QSKIP("needs umockdev-wrapper around the test program (ctest runs it so)");
}

void TestProvisioningRunAuto::usbPortsOnlyAndReplugStartsTheNext()
{
    MockDevices devices;
    // A PC's legacy port is never a jig's: it gets no job.
    QCOMPARE(devices.plug(u"legacy-ttys0.umockdev"_s), QString());
    QCOMPARE(devices.plug(u"cp2102.umockdev"_s), QString());

    QTemporaryDir dir;
    RecordsLocation location;
    location.path = dir.filePath(u"records.sqlite"_s);
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(location);
    QVERIFY2(store, qPrintable(store ? QString() : store.error().reason));
    DeviceList list{ordered_json{{"data", "0201050d00c800"}, {"name", "Lamp"}, {"Icon", "71"}}};
    const ProvisionSetup setup{ProvisioningTemplate::make(u"lamp"_s, list, u"ESP8266"_s).value(), {}, false,
                               u"station"_s};
    ProvisionTimings timings;
    timings.session.keyRequests = 1;
    timings.session.handshakeWaitMs = 200;
    AppServices services(Settings(), Console::Echo::None);
    ProvisioningRun run(services.forSession(), services.portWatcher, setup, *store.value(), RunOptions{}, timings);
    QList<JobEnd> ends;
    QObject::connect(&run, &ProvisioningRun::deviceEnded, &run, [&](const JobEnd &end) { ends << end; });
    run.start();

    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 10000);
    QCOMPARE(ends.first().record.port, u"ttyUSB0"_s);
    QCOMPARE(ends.first().record.outcome, RecordOutcome::Failed);
    QVERIFY(ends.first().writeError.isEmpty());
    QCOMPARE(run.slot(u"ttyUSB0"_s), PortSlot::Finished);
    QVERIFY(!run.ports().contains(u"ttyS0"_s));

    // A second adapter plugged meanwhile gets its own job.
    QCOMPARE(devices.plug(u"ch340.umockdev"_s), QString());
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 2, 10000);
    QCOMPARE(ends.last().record.port, u"ttyUSB1"_s);

    // A finished device stays until it is unplugged, and is not started
    // again meanwhile; its port is free once it goes. (The same adapter
    // plugged again on the same port: tst_provisioningrun, on a port name
    // that comes and goes.) The next adapter plugged starts with no click.
    QTest::qWait(300);
    QCOMPARE(ends.size(), 2);
    devices.unplug(MockDevices::cp2102Tty(), MockDevices::cp2102Usb());
    QTRY_COMPARE_WITH_TIMEOUT(run.slot(u"ttyUSB0"_s), PortSlot::Absent, 5000);
    QCOMPARE(devices.plug(u"modem-ttyacm0.umockdev"_s), QString());
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 3, 10000);
    QCOMPARE(ends.last().record.port, u"ttyACM0"_s);
    QVERIFY(!run.isFinished()); // watching goes on until stopped

    QSignalSpy finished(&run, &ProvisioningRun::finished);
    run.stop();
    QVERIFY(run.isFinished());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(store.value()->records()->size(), 3);
}

QTEST_GUILESS_MAIN(TestProvisioningRunAuto)
#include "tst_provisioningrun_auto.moc"
