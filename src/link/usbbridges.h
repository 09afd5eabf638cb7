#pragma once

#include <QString>
#include <QtGlobal>

#include <span>

// A USB-serial bridge that the boards this tool configures carry (or that
// technicians wire to a bare module), recognised by its USB vendor:product.
struct UsbBridge
{
    quint16 vendorId;
    quint16 productId;
    const char *name;        // what the technician reads: "CH340 USB to serial"
    const char *family;      // the chip family the driver hint names: "CH340"
    const char *linuxDriver; // the kernel module that serves it on Linux
};

// Every bridge known, one row each.
std::span<const UsbBridge> usbBridges();

// The row for vendor:product, or nullptr when it is no known bridge.
const UsbBridge *findUsbBridge(quint16 vendorId, quint16 productId);

// "10c4:ea60": lower-case hex, four digits each.
QString usbIdText(quint16 vendorId, quint16 productId);
