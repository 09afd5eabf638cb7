#include "link/portwatcher.h"

#include <QSignalSpy>
#include <QTest>

#include <umockdev.h>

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
    void plug(const QString &file);
    void unplug(const QString &ttyPath, const QString &usbDevice);
    static QStringList names(const QList<PortInfo> &ports);

    UMockdevTestbed *m_bed = nullptr;
};

namespace {

const QString Ch340Tty = u"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB1/tty/ttyUSB1"_s;
const QString Ch340Usb = u"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3"_s;
const QString Cp2102Tty = u"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0"_s;
const QString Cp2102Usb = u"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"_s;

QString dataFile(const QString &name)
{
    return QFINDTESTDATA(u"data/"_s + name);
}

} // namespace

void TestPortWatcher::initTestCase()
{
    if (!qEnvironmentVariable("LD_PRELOAD").contains(u"umockdev-preload"_s))
        QSKIP("needs umockdev-wrapper around the test program (ctest runs it so)");
}

void TestPortWatcher::init()
{
    m_bed = umockdev_testbed_new();
}

void TestPortWatcher::cleanup()
{
    g_object_unref(m_bed);
    m_bed = nullptr;
}

void TestPortWatcher::plug(const QString &file)
{
    GError *error = nullptr;
    // Adding sends udev's "add" event, as plugging does.
    const bool added = umockdev_testbed_add_from_file(m_bed, dataFile(file).toLocal8Bit().constData(), &error);
    const QString reason = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    QVERIFY2(added, qPrintable(reason));
}

void TestPortWatcher::unplug(const QString &ttyPath, const QString &usbDevice)
{
    // The event first: the test bed builds it from the device's files.
    // The watcher reads the list after the event loop has run again, when
    // the device is gone, as after a real unplug.
    umockdev_testbed_uevent(m_bed, ttyPath.toLocal8Bit().constData(), "remove");
    umockdev_testbed_remove_device(m_bed, usbDevice.toLocal8Bit().constData());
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
    plug(u"legacy-ttys0.umockdev"_s);
    plug(u"modem-ttyacm0.umockdev"_s);
    plug(u"ch340.umockdev"_s);
    plug(u"cp2102.umockdev"_s);
    PortWatcher watcher({u"/dev/pts/7"_s});
    watcher.refreshNow();
    QCOMPARE(names(watcher.ports()), (QStringList{u"ttyUSB0 — CP210x USB to UART (10c4:ea60)"_s,
                                                  u"ttyUSB1 — CH340 USB to serial (1a86:7523)"_s,
                                                  u"ttyACM0 — EG25-G (2c7c:0125)"_s, u"/dev/pts/7"_s}));
    QCOMPARE(names(watcher.ports(PortChoice::All)),
             (QStringList{u"ttyUSB0 — CP210x USB to UART (10c4:ea60)"_s, u"ttyUSB1 — CH340 USB to serial (1a86:7523)"_s,
                          u"ttyACM0 — EG25-G (2c7c:0125)"_s, u"ttyS0"_s, u"/dev/pts/7"_s}));
    QCOMPARE(watcher.hiddenCount(), 1);

    // What the adapters say of themselves comes along for the details.
    const std::optional<PortInfo> cp2102 = watcher.find(u"/dev/ttyUSB0"_s);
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
    QSignalSpy added(&watcher, &PortWatcher::portAdded);
    QSignalSpy removed(&watcher, &PortWatcher::portRemoved);
    watcher.start();
    QCOMPARE(watcher.source(), PortWatcher::Source::Udev);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.hasList(), 5000);
    QCOMPARE(names(watcher.ports()), QStringList{u"ttyUSB0 — CP210x USB to UART (10c4:ea60)"_s});
    added.clear();

    plug(u"ch340.umockdev"_s);
    QTRY_COMPARE_WITH_TIMEOUT(names(watcher.ports()),
                              (QStringList{u"ttyUSB0 — CP210x USB to UART (10c4:ea60)"_s,
                                           u"ttyUSB1 — CH340 USB to serial (1a86:7523)"_s}),
                              1000);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).value<PortInfo>().name, u"ttyUSB1"_s);
    QCOMPARE(removed.size(), 0);

    unplug(Cp2102Tty, Cp2102Usb);
    QTRY_COMPARE_WITH_TIMEOUT(names(watcher.ports()), QStringList{u"ttyUSB1 — CH340 USB to serial (1a86:7523)"_s},
                              1000);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).value<PortInfo>().name, u"ttyUSB0"_s);

    unplug(Ch340Tty, Ch340Usb);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.ports().isEmpty(), 1000);
    QCOMPARE(offeredNames(watcher.ports()), QStringList{QString()});
}

void TestPortWatcher::severalUsersAtOnce()
{
    PortWatcher watcher;
    watcher.start();
    QTRY_VERIFY_WITH_TIMEOUT(watcher.hasList(), 5000);
    QSignalSpy first(&watcher, &PortWatcher::portsChanged);
    QSignalSpy second(&watcher, &PortWatcher::portsChanged);
    QSignalSpy boards(&watcher, &PortWatcher::portAdded);
    plug(u"legacy-ttys0.umockdev"_s);
    plug(u"ch340.umockdev"_s);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.systemPorts().size(), 2, 1000);
    QVERIFY(first.size() >= 1);
    QCOMPARE(second.size(), first.size());
    // Both were told; the production line keeps the likely boards only.
    QStringList likely;
    for (const QList<QVariant> &signal : std::as_const(boards)) {
        if (isLikelyBoard(signal.at(0).value<PortInfo>()))
            likely << signal.at(0).value<PortInfo>().name;
    }
    QCOMPARE(likely, QStringList{u"ttyUSB1"_s});
}

QTEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_portwatcher.moc"
