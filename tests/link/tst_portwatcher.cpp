/*
 * Runs a PortWatcher against simulated devices and checks its lists, its lookups and its signals
 * while adapters come and go. Each test gets a new test bed from init and makes its own watcher,
 * which is gone before cleanup takes the bed away. listsNamesAndOrder reads the devices once
 * through refreshNow; the other two call start and wait for udev events. Those events need a
 * running event loop, so their results are polled with a time limit and not compared at once.
 */
#include "link/portwatcher.h"

#include "mockdevices.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The port watcher on udev data: adapters described with their sysfs
// attributes and udev properties in an umockdev test bed, plugged and
// unplugged while the watcher runs. The program runs under
// umockdev-wrapper, which points udev and /dev at the test bed.
class TestPortWatcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listsNamesAndOrder();
    void followsPlugging();
    void severalUsersAtOnce();

private:
    // plug returns an error text, empty on success. A failed comparison leaves only this helper:
    // the test is marked as failed but goes on to its next line.
    void plug(const QString &file) { QCOMPARE(m_devices->plug(file), QString()); }
    static QStringList names(const QList<PortInfo> &ports);

    // Made anew for each test, so no device from one test shows up in the next.
    std::unique_ptr<MockDevices> m_devices;
};

// Skipping here skips all the tests of the class, since none of them can work without the wrapper.
void TestPortWatcher::initTestCase()
{
    if (!MockDevices::available())
        QSKIP("needs umockdev-wrapper around the test program (ctest runs it so)");
}

void TestPortWatcher::init()
{
    m_devices = std::make_unique<MockDevices>();
}

void TestPortWatcher::cleanup()
{
    m_devices.reset();
}

QStringList TestPortWatcher::names(const QList<PortInfo> &ports)
{
    QStringList result;
    for (const PortInfo &port : ports)
        result << portLabel(port);
    return result;
}

void TestPortWatcher::listsNamesAndOrder()
{
    // The devices are plugged in roughly the reverse of the expected order, which shows that the
    // list is sorted and does not follow the time of plugging.
    plug(u"legacy-ttys0.umockdev"_s);
    plug(u"modem-ttyacm0.umockdev"_s);
    plug(u"ch340.umockdev"_s);
    plug(u"cp2102.umockdev"_s);
    PortWatcher watcher({u"/dev/pts/7"_s});
    // Reads the ports at once, without start, so the comparisons that follow need no waiting.
    watcher.refreshNow();
    QCOMPARE(names(watcher.ports()), (QStringList{u"ttyUSB0 — CP210x USB to UART (10c4:ea60)"_s,
                                                  u"ttyUSB1 — CH340 USB to serial (1a86:7523)"_s,
                                                  u"ttyACM0 — EG25-G (2c7c:0125)"_s, u"/dev/pts/7"_s}));
    QCOMPARE(names(watcher.ports(PortChoice::All)),
             (QStringList{u"ttyUSB0 — CP210x USB to UART (10c4:ea60)"_s, u"ttyUSB1 — CH340 USB to serial (1a86:7523)"_s,
                          u"ttyACM0 — EG25-G (2c7c:0125)"_s, u"ttyS0"_s, u"/dev/pts/7"_s}));
    // The one hidden port is ttyS0, the only difference between the two lists above.
    QCOMPARE(watcher.hiddenCount(), 1);

    // What the adapters say of themselves comes along for the details.
    const std::optional<PortInfo> cp2102 = watcher.find(u"/dev/ttyUSB0"_s);
    // Checked before the value is used. find takes the full path here and the short name ttyS0
    // further down.
    QVERIFY(cp2102);
    QCOMPARE(cp2102->description, u"CP2102N USB to UART Bridge Controller"_s);
    QCOMPARE(cp2102->manufacturer, u"Silicon Labs"_s);
    QCOMPARE(cp2102->serialNumber, u"a4c1386fb2e0ed11"_s);
    QCOMPARE(cp2102->bus, PortBus::Usb);
    QVERIFY(isLikelyBoard(*cp2102));
    const std::optional<PortInfo> legacy = watcher.find(u"ttyS0"_s);
    QVERIFY(legacy);
    QCOMPARE(legacy->bus, PortBus::Other);
    QVERIFY(isLegacyOnboard(*legacy));
    QVERIFY(!isLikelyBoard(*watcher.find(u"ttyACM0"_s)));
    QVERIFY(isUsbPort(*watcher.find(u"ttyACM0"_s)));
}

void TestPortWatcher::followsPlugging()
{
    plug(u"cp2102.umockdev"_s);
    PortWatcher watcher;
    // The spies are connected before start, so they miss no signal from the first listing onwards.
    QSignalSpy added(&watcher, &PortWatcher::portAdded);
    QSignalSpy removed(&watcher, &PortWatcher::portRemoved);
    watcher.start();
    QCOMPARE(watcher.source(), PortWatcher::Source::Udev);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.hasList(), 5000);
    QCOMPARE(names(watcher.ports()), QStringList{u"ttyUSB0 — CP210x USB to UART (10c4:ea60)"_s});
    // Drops what the first listing may have reported for the port that was already there, so the
    // count below covers the newly plugged adapter alone.
    added.clear();

    plug(u"ch340.umockdev"_s);
    QTRY_COMPARE_WITH_TIMEOUT(names(watcher.ports()),
                              (QStringList{u"ttyUSB0 — CP210x USB to UART (10c4:ea60)"_s,
                                           u"ttyUSB1 — CH340 USB to serial (1a86:7523)"_s}), 10000);
    // One adapter must give one signal. The list is waited for first, and the count is read only
    // once the new port is in it.
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).value<PortInfo>().name, u"ttyUSB1"_s);
    QCOMPARE(removed.size(), 0);

    // Both the serial port and the USB device behind it are taken away, as happens when the cable
    // is pulled.
    m_devices->unplug(MockDevices::cp2102Tty(), MockDevices::cp2102Usb());
    QTRY_COMPARE_WITH_TIMEOUT(names(watcher.ports()), QStringList{u"ttyUSB1 — CH340 USB to serial (1a86:7523)"_s}, 10000);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).value<PortInfo>().name, u"ttyUSB0"_s);

    m_devices->unplug(MockDevices::ch340Tty(), MockDevices::ch340Usb());
    QTRY_VERIFY_WITH_TIMEOUT(watcher.ports().isEmpty(), 10000);
    QCOMPARE(offeredNames(watcher.ports()), QStringList{QString()});
}

void TestPortWatcher::severalUsersAtOnce()
{
    PortWatcher watcher;
    watcher.start();
    QTRY_VERIFY_WITH_TIMEOUT(watcher.hasList(), 5000);
    // Connected only after the first list has arrived, so its signals are not counted.
    QSignalSpy first(&watcher, &PortWatcher::portsChanged);
    QSignalSpy second(&watcher, &PortWatcher::portsChanged);
    QSignalSpy boards(&watcher, &PortWatcher::portAdded);
    plug(u"legacy-ttys0.umockdev"_s);
    plug(u"ch340.umockdev"_s);
    // Waits on systemPorts, because ttyS0 is hidden from the usual choice and ports would never
    // reach two.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.systemPorts().size(), 2, 10000);
    // The two devices may be reported in one change or in several, so the exact number is left
    // open; what matters is that both listeners get the same.
    QVERIFY(first.size() >= 1);
    QCOMPARE(second.size(), first.size());
    // Both were told; the production line keeps the likely boards only.
    QStringList likely;
    // The const view keeps the loop from detaching, and so copying, the spy's list.
    for (const QList<QVariant> &signal : std::as_const(boards)) {
        if (isLikelyBoard(signal.at(0).value<PortInfo>()))
            likely << signal.at(0).value<PortInfo>().name;
    }
    QCOMPARE(likely, QStringList{u"ttyUSB1"_s});
}

QTEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_portwatcher.moc"
