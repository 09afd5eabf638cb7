#pragma once

#include "link/portinfo.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QThread;
class QTimer;

// The serial ports of the system, kept current while adapters are plugged
// and unplugged: udev's events on Linux, the window's device-change
// notification on Windows, a poll once a second only where neither exists.
// Any number of users may read it and follow its signals; it needs an event
// loop, not a window.
class PortWatcher : public QObject
{
    Q_OBJECT
public:
    // How the watcher learns of plugging.
    enum class Source { Udev, DeviceChange, Poll };
    static constexpr int PollIntervalMs = 1000;
    // Plugging comes in bursts (a dual adapter adds two ports, unplugging
    // a hub removes several): one reading this long after the first event
    // sees them all.
    static constexpr int SettleMs = 100;

    // `extraPorts`: names the system does not list (the extraPorts setting);
    // they are always offered, after the system's ports.
    explicit PortWatcher(const QStringList &extraPorts = {}, QObject *parent = nullptr);
    ~PortWatcher() override;

    // Starts following the system and reads the list in the background
    // (portsChanged() tells when it is in). Starting again does nothing.
    void start();
    bool isStarted() const { return m_started; }
    Source source() const { return m_source; }

    // Reads the list now, on this thread.
    void refreshNow();
    // Reads the list again in the background.
    void refresh();
    // A first list has been read.
    bool hasList() const { return m_hasList; }

    // The ports to offer, arranged (likely boards first, extraPorts last).
    QList<PortInfo> ports(PortChoice choice = PortChoice::Usual) const;
    // Every port the system lists, in its own order, hidden ones too.
    const QList<PortInfo> &systemPorts() const { return m_system; }
    // How many system ports PortChoice::Usual leaves out.
    int hiddenCount() const;
    // The port of that name or path, if the system or extraPorts has it.
    std::optional<PortInfo> find(const QString &nameOrPath) const;
    const QStringList &extraPorts() const { return m_extraPorts; }
    // The settings changed: portsChanged() when the offered list does.
    void setExtraPorts(const QStringList &extraPorts);
    // A reading runs in the background.
    bool isReading() const { return m_scanner != nullptr; }

Q_SIGNALS:
    // A system port has come or gone (one that changed counts as both).
    // Hidden ports are told too: filter with isLikelyBoard() or isUsbPort().
    void portAdded(const PortInfo &port);
    void portRemoved(const PortInfo &port);
    // After the added and removed ports of one reading, and after the first
    // reading.
    void portsChanged();

private:
    void scanInBackground();
    void scanSoon();
    void apply(const QList<PortInfo> &system);

    QStringList m_extraPorts;
    QList<PortInfo> m_system;
    bool m_started = false;
    bool m_hasList = false;
    Source m_source = Source::Poll;
    QTimer *m_poll = nullptr;
    QTimer *m_settle = nullptr;
    QThread *m_scanner = nullptr; // the background reading while one runs
    bool m_scanAgain = false;     // an event came while it ran
    // Bumped by refreshNow(), so a background reading begun before it does
    // not put back an older list.
    int m_generation = 0;
};
