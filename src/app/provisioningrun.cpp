#include "app/provisioningrun.h"

#include "app/outcometext.h"
#include "link/portregistry.h"
#include "link/portwatcher.h"
#include "records/record.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

namespace {

// Which device node a port leads to now. A board unplugged and plugged
// again gets a node made anew, even at the same path and number: its
// change time is the node's making (a tty's reads and writes leave it
// alone). A link replaced by the system but leading to the same node is
// the same port. "" when there is none.
QByteArray portNode(const QString &nameOrPath)
{
#ifdef Q_OS_LINUX
    const QByteArray path
        = QFile::encodeName(nameOrPath.startsWith(u'/') ? nameOrPath : QStringLiteral("/dev/") + nameOrPath);
    struct stat node = {};
    if (::stat(path.constData(), &node) != 0)
        return {};
    return QByteArray::number(quint64(node.st_dev)) + ':' + QByteArray::number(quint64(node.st_ino)) + ':'
           + QByteArray::number(quint64(node.st_rdev)) + ':' + QByteArray::number(qint64(node.st_ctim.tv_sec)) + '.'
           + QByteArray::number(qint64(node.st_ctim.tv_nsec));
#else
    Q_UNUSED(nameOrPath);
    return {}; // elsewhere a board unplugged is seen only while its port is absent
#endif
}

} // namespace

ProvisioningRun::ProvisioningRun(const SessionServices &services, PortWatcher &watcher, const ProvisionSetup &setup,
                                 RecordStore &records, const RunOptions &options, const ProvisionTimings &timings,
                                 QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_watcher(watcher)
    , m_setup(setup)
    , m_records(records)
    , m_options(options)
    , m_timings(timings)
{
    // "ttyUSB0" and "/dev/ttyUSB0" are one port, with one job. A link
    // stays as given: the board behind a jig's link changes with every
    // board plugged (two links to one device still meet in the registry).
    QStringList canonical;
    for (const QString &port : std::as_const(m_options.ports)) {
        const QString key = PortRegistry::portPath(port);
        if (!canonical.contains(key))
            canonical << key;
    }
    m_options.ports = canonical;
    QObject::connect(&m_presencePoll, &QTimer::timeout, this, &ProvisioningRun::checkGivenPorts);
    // A port given back elsewhere (the configuration screen disconnected,
    // a flasher ended) gets its job now.
    QObject::connect(&m_services.ports, &PortRegistry::holdChanged, this, &ProvisioningRun::startQueued,
                     Qt::QueuedConnection);
}

ProvisioningRun::~ProvisioningRun()
{
    blockSignals(true);
    abort();
}

void ProvisioningRun::start()
{
    if (m_running)
        return;
    m_running = true;
    if (!m_options.ports.isEmpty()) {
        for (const QString &port : std::as_const(m_options.ports)) {
            if (!m_slots.contains(port)) {
                m_order << port;
                m_slots.insert(port, PortSlot::Absent);
            }
        }
        m_presencePoll.start(m_timings.presencePollMs);
        checkGivenPorts();
        return;
    }
    followWatcher();
}

void ProvisioningRun::checkGivenPorts()
{
    QSet<QString> present;
    for (const QString &port : std::as_const(m_order)) {
        if (portPresent(port))
            present.insert(port);
    }
    reconcile(present);
}

// Every USB serial port counts: the boards' own bridges and the adapters
// that a line wires to its jig.
void ProvisioningRun::followWatcher()
{
    const auto read = [this] {
        QSet<QString> present;
        for (const PortInfo &port : m_watcher.ports(PortChoice::All)) {
            if (isUsbPort(port))
                present.insert(port.name);
        }
        reconcile(present);
    };
    QObject::connect(&m_watcher, &PortWatcher::portsChanged, this, read);
    m_watcher.start();
    if (m_watcher.hasList())
        read();
}

void ProvisioningRun::reconcile(const QSet<QString> &present)
{
    if (m_finished)
        return;
    for (const QString &port : present) {
        if (!m_slots.contains(port)) {
            m_order << port;
            m_slots.insert(port, PortSlot::Absent);
        }
    }
    for (const QString &port : std::as_const(m_order)) {
        const PortSlot slot = m_slots.value(port);
        if (present.contains(port)) {
            // A finished board waits to be unplugged; a board plugged in its
            // place faster than the ports are looked at is a new one.
            if (slot == PortSlot::Absent || (slot == PortSlot::Finished && replugged(port)))
                setSlot(port, PortSlot::Queued);
        } else if (slot == PortSlot::Queued || slot == PortSlot::Finished || slot == PortSlot::InUse) {
            setSlot(port, PortSlot::Absent);
        }
    }
    startQueued();
}

void ProvisioningRun::setSlot(const QString &port, PortSlot slot)
{
    if (m_slots.value(port) == slot)
        return;
    if (slot != PortSlot::InUse)
        m_inUse.remove(port);
    m_slots.insert(port, slot);
    Q_EMIT portSlotChanged(port, slot);
}

int ProvisioningRun::limit() const
{
    if (m_options.untilStopped)
        return 0;
    if (m_options.count > 0)
        return m_options.count;
    return m_options.ports.isEmpty() ? 0 : int(m_options.ports.size());
}

bool ProvisioningRun::countReached() const
{
    return limit() > 0 && m_started >= limit();
}

void ProvisioningRun::startQueued()
{
    const int parallel = m_options.parallel > 0 ? m_options.parallel : INT_MAX;
    const QStringList order = m_order;
    for (const QString &port : order) {
        if (m_stopping || m_finished || countReached() || m_jobs.size() >= parallel)
            return;
        const PortSlot slot = m_slots.value(port);
        if (slot != PortSlot::Queued && slot != PortSlot::InUse)
            continue;
        // A port the window or a flasher has is left alone, and says so.
        if (const std::optional<PortRefusal> refused = m_services.ports.refusal(port, nullptr)) {
            m_inUse.insert(port, portRefusalText(*refused));
            setSlot(port, PortSlot::InUse);
            continue;
        }
        m_inUse.remove(port);
        auto *job = new ProvisionJob(m_services, m_setup, m_records, m_timings, port, this);
        m_jobs.insert(port, job);
        m_nodeAtStart.insert(port, portNode(port));
        ++m_started;
        setSlot(port, PortSlot::Running);
        QObject::connect(job, &ProvisionJob::ended, this, [this, job](const JobEnd &end) { onJobEnded(job, end); });
        Q_EMIT jobStarted(job);
        // From the event loop, so a port that fails at once ends its job
        // after this loop.
        QTimer::singleShot(0, job, &ProvisionJob::start);
    }
}

void ProvisioningRun::onJobEnded(ProvisionJob *job, const JobEnd &end)
{
    switch (end.record.outcome) {
    case RecordOutcome::Done:
        ++m_totals.done;
        break;
    case RecordOutcome::Skipped:
        ++m_totals.skipped;
        break;
    case RecordOutcome::Refused:
        ++m_totals.refused;
        break;
    case RecordOutcome::Failed:
        ++m_totals.failed;
        break;
    }
    m_jobs.remove(job->port());
    job->deleteLater();
    setSlot(job->port(), PortSlot::Finished);
    Q_EMIT deviceEnded(end);
    // A record lost (the server went away) stops nothing: the next
    // device's claim waits for the database, bounded, and fails without it.
    if (!end.writeError.isEmpty())
        ++m_unrecorded;
    // A port unplugged and plugged again while its job ran (the job may
    // not even have noticed) has a new board waiting: it must not read as
    // finished until the next unplug that nobody will make.
    if (replugged(job->port()) && portPresent(job->port()))
        setSlot(job->port(), PortSlot::Queued);
    startQueued();
    finishIfOver();
}

bool ProvisioningRun::replugged(const QString &port) const
{
    const auto started = m_nodeAtStart.constFind(port);
    return started != m_nodeAtStart.constEnd() && *started != portNode(port);
}

void ProvisioningRun::stop()
{
    if (m_finished)
        return;
    if (m_stopping)
        return abort();
    m_stopping = true;
    finishIfOver();
}

void ProvisioningRun::abort()
{
    if (m_finished)
        return;
    m_stopping = true;
    // Each job writes its record as it ends, before the next is stopped. A
    // database that fails one write is not tried for the others: each try
    // may wait out its connect or statement bound, and a window closing
    // with a line of boards must not wait that long for each.
    QString recordsFailed;
    const QList<ProvisionJob *> running = m_jobs.values();
    for (ProvisionJob *job : running) {
        QString writeError;
        const QMetaObject::Connection watch = QObject::connect(
            job, &ProvisionJob::ended, this, [&writeError](const JobEnd &end) { writeError = end.writeError; });
        job->stop(recordsFailed);
        QObject::disconnect(watch);
        if (recordsFailed.isEmpty() && !writeError.isEmpty())
            recordsFailed = QStringLiteral("not tried, as the records database failed for another board stopped "
                                           "with it: ")
                            + writeError;
    }
    finishIfOver();
}

void ProvisioningRun::finishIfOver()
{
    if (m_finished || !m_jobs.isEmpty())
        return;
    const bool allEnded = countReached() && m_totals.ended() >= limit();
    if (!allEnded && !m_stopping)
        return;
    m_finished = true;
    m_presencePoll.stop();
    Q_EMIT finished();
}

bool portPresent(const QString &nameOrPath)
{
    if (nameOrPath.startsWith(u'/'))
        return QFileInfo::exists(nameOrPath);
#ifdef Q_OS_UNIX
    return QFileInfo::exists(QStringLiteral("/dev/") + nameOrPath);
#else
    return true; // COM names have no file; opening the port tells
#endif
}

QString portAbsentText(const QString &port)
{
    return QStringLiteral("waiting: ") + port + QStringLiteral(" is not present");
}
