/*
 * Checks how ports are recognised, named and put in order, on PortInfo values built by hand
 * instead of read from the system. findUsbBridge maps a vendor and product pair to a known bridge,
 * and both portLabel and isLikelyBoard are held to its results. arrangePorts then filters and
 * sorts a system list and adds the extra ports, and offeredNames turns the outcome into the names
 * to choose from. Every expected list is compared as a whole, so order and duplicates count as
 * much as content.
 */
#include "link/portinfo.h"
#include "link/usbbridges.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The bridge table, the adapter names and the order and choice of the
// offered ports, from port facts as the system gives them.
class TestPortInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bridgesAreKnownByUsbId_data();
    void bridgesAreKnownByUsbId();
    void labels_data();
    void labels();
    void arrangement_data();
    void arrangement();
    void noPortAtAllOffersTheEmptyName();
};

namespace {

// Builds a port on the USB bus with its location under /dev. The two texts can be left out, which
// is how a row shows an adapter that says nothing of itself.
PortInfo usbPort(const QString &name, quint16 vendor, quint16 product, const QString &description = {},
                 const QString &manufacturer = {})
{
    PortInfo port;
    port.name = name;
    port.location = u"/dev/"_s + name;
    port.description = description;
    port.manufacturer = manufacturer;
    port.vendorId = vendor;
    port.productId = product;
    port.bus = PortBus::Usb;
    return port;
}

// Leaves the USB ids and texts untouched, so such a port has only its name to be labelled by.
PortInfo plainPort(const QString &name, PortBus bus)
{
    PortInfo port;
    port.name = name;
    port.location = u"/dev/"_s + name;
    port.bus = bus;
    return port;
}

} // namespace

void TestPortInfo::bridgesAreKnownByUsbId_data()
{
    QTest::addColumn<quint16>("vendor");
    QTest::addColumn<quint16>("product");
    QTest::addColumn<QString>("name"); // "" for no known bridge
    QTest::newRow("CP2102") << quint16(0x10c4) << quint16(0xea60) << u"CP210x USB to UART"_s;
    QTest::newRow("CH340") << quint16(0x1a86) << quint16(0x7523) << u"CH340 USB to serial"_s;
    QTest::newRow("CH341") << quint16(0x1a86) << quint16(0x5523) << u"CH341 USB to serial"_s;
    QTest::newRow("CH9102") << quint16(0x1a86) << quint16(0x55d4) << u"CH9102 USB to serial"_s;
    QTest::newRow("FT232R") << quint16(0x0403) << quint16(0x6001) << u"FTDI FT232R USB UART"_s;
    QTest::newRow("FT231X") << quint16(0x0403) << quint16(0x6015) << u"FTDI FT231X USB UART"_s;
    QTest::newRow("ESP32-S3 built-in") << quint16(0x303a) << quint16(0x1001) << u"ESP32-S3/C3 built-in USB serial"_s;
    // The vendor alone is not enough: this id shares 10c4 with the first row and is still unknown.
    QTest::newRow("same vendor, other product") << quint16(0x10c4) << quint16(0x8a2a) << QString();
    QTest::newRow("modem") << quint16(0x2c7c) << quint16(0x0125) << QString();
}

void TestPortInfo::bridgesAreKnownByUsbId()
{
    QFETCH(quint16, vendor);
    QFETCH(quint16, product);
    QFETCH(QString, name);
    // The result is a null pointer for an unknown pair, so it is tested before its name is read.
    const UsbBridge *bridge = findUsbBridge(vendor, product);
    QCOMPARE(bridge ? QString::fromLatin1(bridge->name) : QString(), name);
    // Ties the two functions together: a port counts as a likely board exactly when the table
    // knows its ids, as the rows show.
    QCOMPARE(isLikelyBoard(usbPort(u"ttyUSB0"_s, vendor, product)), !name.isEmpty());
}

void TestPortInfo::labels_data()
{
    QTest::addColumn<PortInfo>("port");
    QTest::addColumn<QString>("label");
    // The label tries the bridge table first, then the device's description, then its maker; with
    // none of them the bare name stays. The first four rows go down this order one step at a time.
    QTest::newRow("known bridge: the table's name wins over the adapter's own")
        << usbPort(u"ttyUSB1"_s, 0x1a86, 0x7523, u"USB Serial"_s, u"1a86"_s) << u"ttyUSB1 — CH340 USB to serial (1a86:7523)"_s;
    QTest::newRow("unknown USB device: its own description")
        << usbPort(u"ttyACM0"_s, 0x2c7c, 0x0125, u"EG25-G"_s, u"Quectel"_s) << u"ttyACM0 — EG25-G (2c7c:0125)"_s;
    QTest::newRow("no description: the maker")
        << usbPort(u"ttyACM1"_s, 0x2c7c, 0x0125, QString(), u"Quectel"_s) << u"ttyACM1 — Quectel (2c7c:0125)"_s;
    QTest::newRow("nothing known: the bare name") << plainPort(u"ttyS0"_s, PortBus::Other) << u"ttyS0"_s;
    // Ids are written with four hex digits: 0x0403 has to read 0403, not 403.
    QTest::newRow("leading zeros kept") << usbPort(u"ttyUSB0"_s, 0x0403, 0x6001) << u"ttyUSB0 — FTDI FT232R USB UART (0403:6001)"_s;
}

void TestPortInfo::labels()
{
    QFETCH(PortInfo, port);
    QFETCH(QString, label);
    QCOMPARE(portLabel(port), label);
}

void TestPortInfo::arrangement_data()
{
    QTest::addColumn<QList<PortInfo>>("system");
    QTest::addColumn<QStringList>("extraPorts");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("names");

    const PortInfo legacy = plainPort(u"ttyS0"_s, PortBus::Other);
    const PortInfo ghost = plainPort(u"ttyS1"_s, PortBus::None);
    const PortInfo socUart = plainPort(u"ttyS2"_s, PortBus::Platform);
    const PortInfo modem = usbPort(u"ttyACM0"_s, 0x2c7c, 0x0125);
    const PortInfo cp2102 = usbPort(u"ttyUSB10"_s, 0x10c4, 0xea60);
    const PortInfo ch340 = usbPort(u"ttyUSB2"_s, 0x1a86, 0x7523);
    const PortInfo usbTtyS = usbPort(u"ttyS5"_s, 0x2c7c, 0x0125);
    // The list is deliberately out of order, with ttyUSB10 ahead of ttyUSB2, so a correct result
    // cannot come from keeping the input as it is.
    const QList<PortInfo> system{legacy, modem, cp2102, ghost, ch340, socUart, usbTtyS};

    // Known bridges come first, then the rest by name. Numbers compare by value: as plain text
    // ttyUSB10 would sort before ttyUSB2. Of the four ttyS ports only those on the buses Other and
    // None drop out; ttyS2 on the platform bus and ttyS5 on USB stay, so the name alone does not
    // hide a port.
    QTest::newRow("boards first, numbers counted; legacy hidden")
        << system << QStringList() << false << QStringList{u"ttyUSB2"_s, u"ttyUSB10"_s, u"ttyACM0"_s, u"ttyS2"_s, u"ttyS5"_s};
    QTest::newRow("all ports") << system << QStringList() << true
                               << QStringList{u"ttyUSB2"_s, u"ttyUSB10"_s, u"ttyACM0"_s, u"ttyS0"_s, u"ttyS1"_s,
                                              u"ttyS2"_s, u"ttyS5"_s};
    // Of four entries two remain: the leading blank is trimmed, which makes the third equal to the
    // first, and the empty one is skipped. They are not sorted, and they keep the spelling they
    // were given.
    QTest::newRow("extraPorts after the system's, in their order, once")
        << QList<PortInfo>{modem} << QStringList{u" /dev/pts/4"_s, u"rfcomm0"_s, u"/dev/pts/4"_s, u""_s}
        << false << QStringList{u"ttyACM0"_s, u"/dev/pts/4"_s, u"rfcomm0"_s};
    // The extra entry is matched to the system's port by its location. That port is no longer
    // hidden, and it appears once, under its short name ttyS0 and not as /dev/ttyS0.
    QTest::newRow("a hidden port named in extraPorts is offered in its place")
        << QList<PortInfo>{legacy, modem} << QStringList{u"/dev/ttyS0"_s} << false
        << QStringList{u"ttyACM0"_s, u"ttyS0"_s};
    QTest::newRow("only legacy ports: none offered") << QList<PortInfo>{legacy, ghost} << QStringList() << false
                                                      << QStringList();
}

void TestPortInfo::arrangement()
{
    QFETCH(QList<PortInfo>, system);
    QFETCH(QStringList, extraPorts);
    QFETCH(bool, all);
    QFETCH(QStringList, names);
    QStringList arranged;
    for (const PortInfo &port : arrangePorts(system, extraPorts, all ? PortChoice::All : PortChoice::Usual))
        arranged << port.name;
    QCOMPARE(arranged, names);
}

void TestPortInfo::noPortAtAllOffersTheEmptyName()
{
    // The expected list has one entry, an empty name; it is not an empty list. Code that fills a
    // choice of ports can rely on at least one entry.
    QCOMPARE(offeredNames({}), QStringList{QString()});
    QCOMPARE(offeredNames({plainPort(u"ttyS2"_s, PortBus::Platform)}), QStringList{u"ttyS2"_s});
}

QTEST_GUILESS_MAIN(TestPortInfo)
#include "tst_portinfo.moc"
