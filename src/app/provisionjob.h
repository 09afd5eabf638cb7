#pragma once

#include "app/devicesession.h"
#include "app/provisionjoblog.h"
#include "app/provisionsetup.h"
#include "records/record.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class RecordStore;

// Where one device's provisioning is, for a live status line.
enum class JobStep {
    Identifying, // the port is open, the handshake runs
    Waiting,     // another attempt holds the device (or the database does
                 // not answer): asked for again until a bound
    Flashing,    // the flasher writes the firmware (progress in percent)
    Uploading,   // the list goes to the device
    Registering, // the device has it; the server's answer is awaited
    Ended,       // the record is written (or could not be)
};

// How one device ended: its record, and whether the record could be written.
struct JobEnd
{
    ProvisioningRecord record;
    // Why the record could not be written, or "" when it is in the database.
    QString writeError;
};

// Provisions the one device on one port, in order: open the port and
// handshake; refuse a device of another chip (nothing sent); claim the
// device in the records (a device already done for this template is
// skipped); flash the firmware when one is given and reconnect after the
// reset; upload the template's list and register the device; close the
// port. Every step has a bounded wait, so a device that does not answer
// fails with its reason. The end becomes one record, written when the
// device ends, with the lines of this port's session (serial and flasher)
// as its device's log.
class ProvisionJob : public QObject
{
    Q_OBJECT
public:
    ProvisionJob(const SessionServices &services, const ProvisionSetup &setup, RecordStore &records,
                 const ProvisionTimings &timings, const QString &port, QObject *parent = nullptr);
    ~ProvisionJob() override;

    const QString &port() const { return m_port; }
    JobStep step() const { return m_step; }
    // The flasher's progress, 0 to 100, or -1 when none is known.
    int flashPercent() const { return m_session.flashProgress(); }
    // The device's identity once it has answered.
    const DeviceIdentity &identity() const { return m_identity; }
    // While Waiting: who holds the device, or why the database failed, as
    // a sentence.
    const QString &waitingFor() const { return m_waitingFor; }
    // After the flash: from the flasher's reset line until the device has
    // answered again (meanwhile the step still reads Flashing, then
    // Identifying).
    bool restarting() const
    {
        return m_phase == Phase::Reconnecting
               || (m_phase == Phase::Flashing && m_session.step() == SessionStep::Resetting);
    }

    void start();
    // Ends the job now as failed (its run was stopped at once), with its
    // record written; the reason says whether the server had already
    // registered the device. The port closes. `recordsFailed`: the records
    // database has just failed another board of the same stop; this record
    // is not tried (each try may wait for the database's own bounds), and
    // its end says why.
    void stop(const QString &recordsFailed = QString());

Q_SIGNALS:
    void stepChanged(JobStep step);
    void flashProgressChanged(int percent);
    // Once, when the device has ended and its record has been written.
    void ended(const JobEnd &end);

private:
    enum class Phase { Idle, Connecting, Claiming, Flashing, Reconnecting, Uploading, Over };

    void onConnectFinished(const ConnectOutcome &outcome);
    void onPortChanged(const PortEvent &event);
    void onFlashFinished(const FlashOutcome &outcome);
    void onUploadFinished(const UploadOutcome &outcome);
    void onFlashWaitOver();
    // The device answered: check its chip, claim it, then flash or upload.
    void onIdentified();
    bool refuseOtherChip();
    // One claim: go on, skip, wait and ask again, or fail at the bound.
    void tryClaim();
    void onClaimed();
    void renewLease();
    void startUpload();
    void setStep(JobStep step);
    void finish(RecordOutcome outcome, const QString &reason);

    const ProvisionSetup &m_setup;
    RecordStore &m_records;
    ProvisionTimings m_timings;
    QString m_port;
    DeviceSession m_session;
    DeviceList m_list; // the template's list; the upload writes ids into it

    Phase m_phase = Phase::Idle;
    JobStep m_step = JobStep::Identifying;
    DeviceIdentity m_identity;
    QString m_attemptId; // the claim's id, once the device is claimed
    bool m_flashed = false;
    QTimer m_flashWait;
    QTimer m_claimRetry;
    QTimer m_leaseRenew;
    QElapsedTimer m_claimWait;
    QString m_waitingFor;
    QDateTime m_started;
    QString m_recordsFailed; // set by stop(): the record is not tried
    ProvisionJobLog m_log;   // this board's lines, for its record
};

Q_DECLARE_METATYPE(JobStep)
Q_DECLARE_METATYPE(JobEnd)
