#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Linux: tells when udev has added or removed a device of one subsystem.
// The kernel's events reach the program through udev's socket, watched by a
// QSocketNotifier, so nothing runs while nothing is plugged.
class UdevMonitor : public QObject
{
    Q_OBJECT
public:
    explicit UdevMonitor(const char *subsystem, QObject *parent = nullptr);
    ~UdevMonitor() override;

    // False when udev could not be reached; no event will come then.
    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // `action` is udev's: "add", "remove", "change"...; `name` the device's
    // name in the subsystem ("ttyUSB0").
    void deviceEvent(const QString &action, const QString &name);

private:
    void onReadable();

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};
