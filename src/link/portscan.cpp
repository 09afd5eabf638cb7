/*
 * Turns each port Qt lists into a PortInfo and, on Linux, asks udev what device stands above it.
 * One udev context serves the whole scan and is released at its end. No state is kept between
 * calls, which lets PortWatcher call this from its worker thread.
 */
#include "link/portscan.h"

#include <QSerialPortInfo>

#ifdef Q_OS_LINUX
#include <libudev.h>

#include <cstring>
#endif

namespace {

#ifdef Q_OS_LINUX
// What sits behind a terminal: a USB device anywhere above it, else a
// platform device (a SoC UART; not the "serial8250" placeholder that stands
// for the PC's legacy ports), else any device at all.
PortBus busOf(udev *context, const QString &name)
{
    udev_device *device = udev_device_new_from_subsystem_sysname(context, "tty", name.toLocal8Bit().constData());
    if (!device)
        return PortBus::None;
    PortBus bus = PortBus::None;
    // Only a USB parent ends the walk. A platform device is noted but the climb goes on, as USB
    // higher up outranks it. For ttyUSB0 the "usb-serial" parent first gives Other, then the "usb"
    // one above replaces it.
    for (udev_device *parent = udev_device_get_parent(device); parent; parent = udev_device_get_parent(parent)) {
        const char *subsystem = udev_device_get_subsystem(parent);
        const char *sysname = udev_device_get_sysname(parent);
        if (subsystem && std::strcmp(subsystem, "usb") == 0) {
            bus = PortBus::Usb;
            break;
        }
        if (subsystem && std::strcmp(subsystem, "platform") == 0 && sysname
            && std::strcmp(sysname, "serial8250") != 0) {
            bus = PortBus::Platform;
        } else if (bus == PortBus::None) {
            // Set only while nothing is known, so a later parent of another kind cannot displace
            // Platform.
            bus = PortBus::Other;
        }
    }
    udev_device_unref(device); // also releases the parents, which it owns
    return bus;
}
#endif

} // namespace

QList<PortInfo> scanSystemPorts()
{
    QList<PortInfo> ports;
#ifdef Q_OS_LINUX
    udev *context = udev_new();
#endif
    const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : available) {
        PortInfo port;
        port.name = info.portName();
        port.location = info.systemLocation();
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        port.serialNumber = info.serialNumber();
        // Left unset when the system gives none, so that a missing identifier is not taken for the
        // number 0.
        if (info.hasVendorIdentifier())
            port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.productId = info.productIdentifier();
#ifdef Q_OS_LINUX
        port.bus = context ? busOf(context, port.name) : PortBus::None;
        // Covers a failed udev context or lookup: a vendor identifier alone still proves USB.
        if (port.bus == PortBus::None && port.vendorId)
            port.bus = PortBus::Usb;
#else
        // Without udev the identifier is the only evidence, so a port lacking one counts as Other.
        port.bus = port.vendorId ? PortBus::Usb : PortBus::Other;
#endif
        ports.append(port);
    }
#ifdef Q_OS_LINUX
    if (context)
        udev_unref(context);
#endif
    return ports;
}
