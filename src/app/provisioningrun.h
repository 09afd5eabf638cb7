#pragma once

#include "app/devicesession.h"
#include "app/provisionjob.h"
#include "app/provisionsetup.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class PortWatcher;
class RecordStore;

// Which ports a run watches and when it ends.
struct RunOptions
{
    // The ports to watch, by name or path; empty: every USB serial port the
    // system lists, as adapters come and go.
    QStringList ports;
    // Devices provisioned at once; 0: as many as there are ports.
    int parallel = 0;
    // The run ends once this many devices have ended; 0: with given ports,
    // once each has had one device; with watched ports, when stopped.
    int count = 0;
    // Go on until stop(), whatever `count` and the ports say.
    bool untilStopped = false;
};

// What a run has done so far.
struct RunTotals
{
    int done = 0;
    int skipped = 0;
    int refused = 0;
    int failed = 0;
    int ended() const { return done + skipped + refused + failed; }
};

// The live state of one port of a run.
enum class PortSlot {
    Absent,   // no device: waiting for one to be plugged
    Queued,   // a device is there; it waits for a free place (--parallel)
    Running,  // its job runs
    Finished, // its device has ended; unplugging it frees the port
    InUse,    // a device is there, but another part of the program or a
              // flasher has the port: no job starts until it is given back
};

// A production run: watches the ports and provisions each device that
// appears there, one job per port, up to `parallel` at once. The jobs are
// independent: a device that fails or hangs never stops or slows another.
// A finished device stays on its port until it is unplugged; the next one
// plugged there starts the next job with no click.
//
// The records store and the setup are the caller's, open and checked before
// the run starts (a database that cannot be written, a template that fails
// validation and missing registration settings stop everything before any
// device is touched).
class ProvisioningRun : public QObject
{
    Q_OBJECT
public:
    ProvisioningRun(const SessionServices &services, PortWatcher &watcher, const ProvisionSetup &setup,
                    RecordStore &records, const RunOptions &options, const ProvisionTimings &timings = {},
                    QObject *parent = nullptr);
    // Jobs still running end as by abort(), their records written, but
    // report nothing: the run's receivers may be going too.
    ~ProvisioningRun() override;

    void start();
    // Starts no more devices; the run finishes once the running ones have
    // ended. Stopping again aborts.
    void stop();
    // Starts no more devices and ends the running ones now, each failed with
    // its record written (the records database's own bounds apply to each
    // write); finished() follows before this returns.
    void abort();

    const RunTotals &totals() const { return m_totals; }
    // Devices being provisioned now.
    int running() const { return int(m_jobs.size()); }
    // Devices that ended without their record written (counted in totals).
    int unrecorded() const { return m_unrecorded; }
    bool isFinished() const { return m_finished; }
    // The ports seen so far, in the order they were first seen.
    const QStringList &ports() const { return m_order; }
    PortSlot slot(const QString &port) const { return m_slots.value(port, PortSlot::Absent); }
    // Whether the ports were given by name (not every USB serial port).
    bool givenPorts() const { return !m_options.ports.isEmpty(); }
    // For an InUse port: who has it, as a sentence.
    QString inUseReason(const QString &port) const { return m_inUse.value(port); }
    // The job running on `port`, or none.
    const ProvisionJob *job(const QString &port) const { return m_jobs.value(port); }

Q_SIGNALS:
    void portSlotChanged(const QString &port, PortSlot slot);
    void jobStarted(ProvisionJob *job);
    // A device has ended and its record is written (or could not be: the
    // run goes on, and the next device's claim connects again).
    void deviceEnded(const JobEnd &end);
    // The run is over: the count is reached, each given port has had its
    // device, or it was stopped.
    void finished();

private:
    void checkGivenPorts();
    void followWatcher();
    // Brings the slots in line with the ports that have a device now.
    void reconcile(const QSet<QString> &present);
    void setSlot(const QString &port, PortSlot slot);
    void startQueued();
    void onJobEnded(ProvisionJob *job, const JobEnd &end);
    // Whether the device node behind `port` is not the one its last job
    // started on (unplugged and plugged again, maybe within one poll).
    bool replugged(const QString &port) const;
    void finishIfOver();
    int limit() const;
    bool countReached() const;

    SessionServices m_services;
    PortWatcher &m_watcher;
    const ProvisionSetup &m_setup;
    RecordStore &m_records;
    RunOptions m_options;
    ProvisionTimings m_timings;

    QStringList m_order;
    QHash<QString, PortSlot> m_slots;
    QHash<QString, QString> m_inUse;
    QHash<QString, ProvisionJob *> m_jobs;
    // For each port, its device node as its last job started there.
    QHash<QString, QByteArray> m_nodeAtStart;
    QTimer m_presencePoll;
    RunTotals m_totals;
    int m_unrecorded = 0;
    int m_started = 0;
    bool m_running = false;
    bool m_stopping = false;
    bool m_finished = false;
};

// Whether a port given by name or path has a device node now.
bool portPresent(const QString &nameOrPath);

// How a port given by name that has no device node now is shown:
// "waiting: /dev/ttyUSB7 is not present".
QString portAbsentText(const QString &port);
