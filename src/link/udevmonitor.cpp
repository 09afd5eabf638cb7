#include "link/udevmonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

UdevMonitor::UdevMonitor(const char *subsystem, QObject *parent)
    : QObject(parent)
    , m_udev(udev_new())
{
    if (!m_udev)
        return;
    // "udev", not "kernel": udev's event comes once the device node exists
    // with its owner and mode, and the adapter's names are known.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        return;
    }
    const int socket = udev_monitor_get_fd(m_monitor);
    if (socket < 0)
        return;
    m_notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevMonitor::onReadable);
}

UdevMonitor::~UdevMonitor()
{
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void UdevMonitor::onReadable()
{
    // The socket does not block: take every event that is waiting.
    while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
        const QString action = QString::fromLatin1(udev_device_get_action(device));
        const QString name = QString::fromLocal8Bit(udev_device_get_sysname(device));
        udev_device_unref(device);
        Q_EMIT deviceEvent(action, name);
    }
}
