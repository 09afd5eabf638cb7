#pragma once

// Serial adapters described to udev by an umockdev test bed: their sysfs
// attributes and udev properties come from the .umockdev files in
// tests/link/data, and plugging and unplugging send udev's events. The
// test program must run under umockdev-wrapper (ixo_add_test's UMOCKDEV
// does so); programs it starts see the same devices.

#include <QString>
#include <QtTest>

#include <umockdev.h>

class MockDevices
{
public:
    MockDevices() : m_bed(umockdev_testbed_new()) {}
    ~MockDevices() { g_object_unref(m_bed); }
    MockDevices(const MockDevices &) = delete;
    MockDevices &operator=(const MockDevices &) = delete;

    // Whether umockdev's preload is in place; without it udev and /dev are
    // the machine's own.
    static bool available() { return qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("umockdev-preload")); }

    // Adds the devices of tests/link/data/`file` and sends their "add"
    // events, as plugging does. Answers why it failed, or "".
    QString plug(const QString &file)
    {
        GError *error = nullptr;
        const QString path = QStringLiteral(IXO_MOCK_DEVICES_DIR "/") + file;
        const bool added = umockdev_testbed_add_from_file(m_bed, path.toLocal8Bit().constData(), &error);
        const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("cannot read ") + path;
        g_clear_error(&error);
        return added ? QString() : reason;
    }

    // Unplugs the adapter `usbDevice` whose terminal is `tty` (sysfs
    // paths). The event goes first, as the test bed builds it from the
    // device's files; its readers read the list once their event loop runs
    // again, when the device is gone, as after a real unplug.
    void unplug(const QString &tty, const QString &usbDevice)
    {
        umockdev_testbed_uevent(m_bed, tty.toLocal8Bit().constData(), "remove");
        umockdev_testbed_remove_device(m_bed, usbDevice.toLocal8Bit().constData());
    }

    // The sysfs paths of the described adapters.
    static QString cp2102Tty() { return QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0"); }
    static QString cp2102Usb() { return QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"); }
    static QString ch340Tty() { return QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB1/tty/ttyUSB1"); }
    static QString ch340Usb() { return QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3"); }

private:
    UMockdevTestbed *m_bed;
};
