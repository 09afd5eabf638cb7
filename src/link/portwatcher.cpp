/*
 * Keeps the last list read and reports how each new one differs from it. System events pass
 * through scanSoon(), while the poll and refresh() go straight to scanInBackground(); its worker
 * thread only scans and posts the result back, so apply() changes the list on the watcher's own
 * thread. refreshNow() skips the worker and blocks its caller for the length of a scan. The extra
 * ports are merged in when the list is asked for, not when it is read.
 */
#include "link/portwatcher.h"

#include "link/portscan.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_LINUX
#include "link/udevmonitor.h"
#endif
#ifdef Q_OS_WIN
#include "link/devicechangefilter.h"
#endif

namespace {

// Trims, drops blanks and repeats, and keeps the order: " COM3", "" and "COM3" give one "COM3".
// setExtraPorts() can therefore ignore an edit that changes only spacing.
QStringList cleanNames(const QStringList &names)
{
    QStringList clean;
    for (const QString &entry : names) {
        const QString name = entry.trimmed();
        if (!name.isEmpty() && !clean.contains(name))
            clean << name;
    }
    return clean;
}

} // namespace

PortWatcher::PortWatcher(const QStringList &extraPorts, QObject *parent)
    : QObject(parent)
    , m_extraPorts(cleanNames(extraPorts))
{
}

void PortWatcher::setExtraPorts(const QStringList &extraPorts)
{
    const QStringList clean = cleanNames(extraPorts);
    if (clean == m_extraPorts)
        return;
    m_extraPorts = clean;
    // Before the first list there is nothing to correct; apply() announces that one anyway.
    if (m_hasList)
        Q_EMIT portsChanged();
}

PortWatcher::~PortWatcher()
{
    // A reading still running reports to this object: let it end first, no
    // longer at idle priority, which a busy machine may never serve.
    if (m_scanner) {
        if (m_scanner->isRunning())
            m_scanner->setPriority(QThread::NormalPriority);
        // The worker's code uses `this`, so the object may not go before the thread has ended. A
        // result it has posted by then is discarded with the object.
        m_scanner->wait();
        delete m_scanner;
    }
}

void PortWatcher::start()
{
    if (m_started)
        return;
    m_started = true;
#ifdef Q_OS_LINUX
    auto *monitor = new UdevMonitor("tty", this);
    if (monitor->isWatching()) {
        m_source = Source::Udev;
        connect(monitor, &UdevMonitor::deviceEvent, this, [this](const QString &action) {
            // Other actions, such as "change", do not alter which ports exist.
            if (action == QLatin1String("add") || action == QLatin1String("remove"))
                scanSoon();
        });
    } else {
        // m_source is still Poll here, so the timer below takes over.
        delete monitor;
    }
#endif
#ifdef Q_OS_WIN
    // Only windows hear of devices: a program without one polls.
    if (QCoreApplication::instance() && QCoreApplication::instance()->inherits("QGuiApplication")) {
        auto *filter = new DeviceChangeFilter(this);
        m_source = Source::DeviceChange;
        connect(filter, &DeviceChangeFilter::portsChanged, this, &PortWatcher::scanSoon);
    }
#endif
    if (m_source == Source::Poll) {
        m_poll = new QTimer(this);
        m_poll->setInterval(PollIntervalMs);
        connect(m_poll, &QTimer::timeout, this, &PortWatcher::scanInBackground);
        m_poll->start();
    }
    scanInBackground();
}

void PortWatcher::scanSoon()
{
    if (!m_settle) {
        m_settle = new QTimer(this);
        m_settle->setSingleShot(true);
        m_settle->setInterval(SettleMs);
        connect(m_settle, &QTimer::timeout, this, &PortWatcher::scanInBackground);
    }
    // A running timer is not restarted, so a steady stream of events cannot put the reading off.
    // Events at 0, 40 and 90 ms lead to one reading at about 100 ms.
    if (!m_settle->isActive())
        m_settle->start();
}

void PortWatcher::refreshNow()
{
    // A worker started at generation 3 now finds 4 when its result arrives, and that result is
    // dropped.
    ++m_generation;
    apply(scanSystemPorts());
}

void PortWatcher::refresh()
{
    scanInBackground();
}

void PortWatcher::scanInBackground()
{
    // One reading at a time; events during it ask for one more after it,
    // which sees them all.
    if (m_scanner) {
        m_scanAgain = true;
        return;
    }
    const int generation = m_generation;
    m_scanner = QThread::create([this, generation] {
        const QList<PortInfo> system = scanSystemPorts();
        // Queued to this object, so the generation check and apply() run on its thread, not on the
        // worker.
        QMetaObject::invokeMethod(
            this,
            [this, generation, system] {
                if (generation == m_generation)
                    apply(system);
            },
            Qt::QueuedConnection);
    });
    // Arrives after the posted list, which was queued first, so isReading() is still true while
    // apply() emits its signals.
    connect(m_scanner, &QThread::finished, this, [this] {
        m_scanner->deleteLater();
        m_scanner = nullptr;
        if (m_scanAgain) {
            // Cleared before the next reading starts, so that an event during that one can set it
            // again.
            m_scanAgain = false;
            scanInBackground();
        }
    });
    // Idle priority: the list must not slow the window's first frames.
    m_scanner->start(QThread::IdlePriority);
}

void PortWatcher::apply(const QList<PortInfo> &system)
{
    const bool first = !m_hasList;
    m_hasList = true;
    const QList<PortInfo> before = m_system;
    // Replaced before any signal goes out: a slot that calls ports() or find() already sees the
    // new list.
    m_system = system;
    // The first reading is announced even when it found no port, so that users learn the list is
    // in.
    bool changed = first;
    for (const PortInfo &port : before) {
        // Compares all fields, not just the name: another adapter that appears as ttyUSB0 between
        // two readings is reported as removed, then added.
        if (!m_system.contains(port)) {
            changed = true;
            Q_EMIT portRemoved(port);
        }
    }
    for (const PortInfo &port : std::as_const(m_system)) {
        if (!before.contains(port)) {
            changed = true;
            Q_EMIT portAdded(port);
        }
    }
    if (changed)
        Q_EMIT portsChanged();
}

QList<PortInfo> PortWatcher::ports(PortChoice choice) const
{
    return arrangePorts(m_system, m_extraPorts, choice);
}

int PortWatcher::hiddenCount() const
{
    // Extra names count in both lists and cancel out: with 5 system ports, 2 of them hidden, and 1
    // extra name, 6 - 4 gives 2.
    return int(arrangePorts(m_system, m_extraPorts, PortChoice::All).size()
               - arrangePorts(m_system, m_extraPorts, PortChoice::Usual).size());
}

std::optional<PortInfo> PortWatcher::find(const QString &nameOrPath) const
{
    // Searches hidden ports too, so a legacy port chosen by name is found although the usual list
    // omits it.
    for (const PortInfo &port : arrangePorts(m_system, m_extraPorts, PortChoice::All)) {
        if (port.name == nameOrPath || port.location == nameOrPath)
            return port;
    }
    return std::nullopt;
}
