#include "app/provisionjob.h"

#include "app/outcometext.h"
#include "app/portlabel.h"
#include "records/recordstore.h"

namespace {

QString seconds(int ms)
{
    return QString::number(ms / 1000.0);
}

// The arguments that give the flasher the firmware to write, after its
// "-port NAME".
QStringList firmwareArguments(const FirmwareFile &firmware)
{
    return {QStringLiteral("-firmware"), firmware.path};
}

// What starts each console line of a port's board: "pts/3: ".
QString logPrefix(const QString &port)
{
    return portShortName(port) + QStringLiteral(": ");
}

} // namespace

ProvisionJob::ProvisionJob(const SessionServices &services, const ProvisionSetup &setup, RecordStore &records,
                           const ProvisionTimings &timings, const QString &port, QObject *parent)
    : QObject(parent)
    , m_setup(setup)
    , m_records(records)
    , m_timings(timings)
    , m_port(port)
    , m_session(services, timings.session)
    , m_list(setup.provisioningTemplate.deviceList())
{
    m_session.setHolder({ProductionRunHolder, QStringLiteral("stop the run, or wait until its board there has ended")});
    m_session.setLogPrefix(logPrefix(port));
    m_flashWait.setSingleShot(true);
    m_claimRetry.setSingleShot(true);
    QObject::connect(&m_claimRetry, &QTimer::timeout, this, &ProvisionJob::tryClaim);
    QObject::connect(&m_leaseRenew, &QTimer::timeout, this, &ProvisionJob::renewLease);
    QObject::connect(&m_flashWait, &QTimer::timeout, this, &ProvisionJob::onFlashWaitOver);
    QObject::connect(&m_session, &DeviceSession::connectFinished, this, &ProvisionJob::onConnectFinished);
    QObject::connect(&m_session, &DeviceSession::portChanged, this, &ProvisionJob::onPortChanged);
    QObject::connect(&m_session, &DeviceSession::flashFinished, this, &ProvisionJob::onFlashFinished);
    QObject::connect(&m_session, &DeviceSession::uploadFinished, this, &ProvisionJob::onUploadFinished);
    QObject::connect(&m_session, &DeviceSession::flashProgressChanged, this, &ProvisionJob::flashProgressChanged);
    QObject::connect(&m_session, &DeviceSession::lineLogged, this, [this](const QString &line) { m_log.append(line); });
    QObject::connect(&m_session, &DeviceSession::deviceConfirmed, this, [this] {
        if (m_phase == Phase::Uploading)
            setStep(JobStep::Registering);
    });
}

ProvisionJob::~ProvisionJob()
{
    m_session.dispose();
}

void ProvisionJob::start()
{
    if (m_phase != Phase::Idle)
        return;
    m_started = QDateTime::currentDateTimeUtc();
    m_phase = Phase::Connecting;
    m_session.connect(m_port);
}

void ProvisionJob::stop(const QString &recordsFailed)
{
    if (m_phase == Phase::Over)
        return;
    m_recordsFailed = recordsFailed;
    // Asked before finish() disposes the session, which forgets the upload.
    finish(RecordOutcome::Failed, stoppedBeforeDoneText(m_phase == Phase::Uploading ? m_session.uploadPhase()
                                                                                    : UploadPhase::None));
}

void ProvisionJob::setStep(JobStep step)
{
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged(step);
}

void ProvisionJob::onConnectFinished(const ConnectOutcome &outcome)
{
    if (m_phase != Phase::Connecting && m_phase != Phase::Reconnecting)
        return;
    const bool afterFlash = m_phase == Phase::Reconnecting;
    switch (outcome.kind) {
    case ConnectOutcome::Kind::Connected:
        m_flashWait.stop();
        onIdentified();
        return;
    case ConnectOutcome::Kind::PortFailed:
        return finish(RecordOutcome::Failed, (afterFlash ? QStringLiteral("cannot open the port after the flash: ")
                                                         : QStringLiteral("cannot open the port: "))
                                                 + outcome.reason);
    case ConnectOutcome::Kind::NoAnswer:
        return finish(RecordOutcome::Failed,
                      QStringLiteral("no answer from the device within %1 s%2")
                          .arg(seconds(m_timings.session.handshakeWaitMs),
                               afterFlash ? QStringLiteral(" after the flash") : QString()));
    case ConnectOutcome::Kind::PortInUse:
        return finish(RecordOutcome::Failed, outcome.reason);
    }
}

void ProvisionJob::onIdentified()
{
    if (m_phase == Phase::Reconnecting) {
        // Whatever answers after the reset is not taken on trust: a board
        // swapped meanwhile would get the list and the registration under
        // the flashed board's claim.
        const QString answered = m_session.identity().mac;
        if (answered != m_identity.mac) {
            return finish(RecordOutcome::Failed, QStringLiteral("a different device answered after the flash: MAC %1, "
                                                                "flashed MAC %2")
                                                     .arg(answered, m_identity.mac));
        }
        m_identity = m_session.identity();
        // The flash may have changed what the device says of itself.
        if (!refuseOtherChip())
            startUpload();
        return;
    }
    m_identity = m_session.identity();
    if (refuseOtherChip())
        return;
    // A device is claimed by its MAC: one that tells none is never claimed,
    // or one record would stand for every such board.
    if (m_identity.mac.trimmed().isEmpty())
        return finish(RecordOutcome::Failed, QStringLiteral("the device told no MAC in its key, so it cannot be "
                                                            "recorded: check its firmware"));

    m_phase = Phase::Claiming;
    m_claimWait.start();
    tryClaim();
}

// A held claim is never an answer of its own: the holder may still fail,
// stop or die. The job asks again until the holder ends the device as done
// (skipped), gives it up or its lease lapses (claimed), or the bound passes
// (failed, naming the holder).
void ProvisionJob::tryClaim()
{
    if (m_phase != Phase::Claiming)
        return;
    ClaimRequest request;
    request.mac = m_identity.mac;
    request.templateSha256 = m_setup.provisioningTemplate.sha256();
    request.station = m_setup.station;
    request.port = m_port;
    request.again = m_setup.again
                    || (!m_setup.againMac.isEmpty()
                        && m_identity.mac.compare(m_setup.againMac, Qt::CaseInsensitive) == 0);
    const Result<ClaimAnswer> claim = m_records.claim(request);
    const bool boundPassed = m_claimWait.elapsed() >= m_timings.claimWaitMs;
    if (claim && claim->kind == ClaimAnswer::Kind::Claimed) {
        m_attemptId = claim->attemptId;
        return onClaimed();
    }
    if (claim && claim->kind == ClaimAnswer::Kind::AlreadyDone)
        return finish(RecordOutcome::Skipped, claim->reason());
    if (!claim) {
        m_waitingFor = QStringLiteral("the records database failed: ") + claim.error().reason;
        if (boundPassed)
            return finish(RecordOutcome::Failed, QStringLiteral("cannot claim the device in the records within %1 s: ")
                                                     .arg(seconds(m_timings.claimWaitMs))
                                                     + claim.error().reason);
    } else {
        m_waitingFor = claim->reason();
        if (boundPassed)
            return finish(RecordOutcome::Failed,
                          QStringLiteral("the device is held by another attempt (%1), not given up within %2 s")
                              .arg(claim->holder, seconds(m_timings.claimWaitMs)));
    }
    setStep(JobStep::Waiting);
    m_claimRetry.start(m_timings.claimRetryMs);
}

void ProvisionJob::onClaimed()
{
    m_waitingFor.clear();
    setStep(JobStep::Identifying);
    m_leaseRenew.start(m_timings.leaseRenewMs);
    if (!m_setup.firmware)
        return startUpload();
    m_phase = Phase::Flashing;
    m_flashed = true;
    setStep(JobStep::Flashing);
    m_flashWait.start(m_timings.flashMs);
    m_session.flash(m_port, firmwareArguments(*m_setup.firmware));
}

// A renewal that fails for the database's sake is tried again at the next
// turn (the lease outlasts two turns); a claim found gone has lapsed and may
// be another attempt's now: this one stops rather than write over it.
void ProvisionJob::renewLease()
{
    if (m_phase == Phase::Over || m_attemptId.isEmpty())
        return;
    const Result<bool> renewed = m_records.renew(m_attemptId);
    if (renewed && !renewed.value())
        finish(RecordOutcome::Failed, QStringLiteral("the claim on the device lapsed (not renewed in time); another "
                                                     "attempt may have it"));
}

// Nothing is sent to a device whose chip the template is not made for.
bool ProvisionJob::refuseOtherChip()
{
    const std::optional<QString> mismatch = chipMismatch(m_setup.provisioningTemplate, m_identity.ct);
    if (!mismatch)
        return false;
    finish(RecordOutcome::Refused, *mismatch);
    return true;
}

void ProvisionJob::onFlashFinished(const FlashOutcome &outcome)
{
    if (m_phase != Phase::Flashing && m_phase != Phase::Reconnecting)
        return;
    switch (outcome.kind) {
    case FlashOutcome::Kind::Reset:
        m_phase = Phase::Reconnecting;
        setStep(JobStep::Identifying);
        return; // the session reconnects now
    case FlashOutcome::Kind::CouldNotStart:
        return finish(RecordOutcome::Failed, QStringLiteral("the flasher could not be started: ") + outcome.reason);
    case FlashOutcome::Kind::Refused:
        return finish(RecordOutcome::Failed, outcome.reason);
    case FlashOutcome::Kind::Exited:
        if (outcome.exitCode != 0)
            return finish(RecordOutcome::Failed,
                          QStringLiteral("the flasher ended with exit code %1").arg(outcome.exitCode));
        // A flasher that ends well after its reset line leaves the
        // reconnect to go on.
        if (m_phase == Phase::Flashing && m_session.step() != SessionStep::Resetting)
            return finish(RecordOutcome::Failed, QStringLiteral("the flasher ended without resetting the device"));
        return;
    }
}

void ProvisionJob::onFlashWaitOver()
{
    finish(RecordOutcome::Failed,
           QStringLiteral("the flash did not end with the device answering within %1 s").arg(seconds(m_timings.flashMs)));
}

void ProvisionJob::startUpload()
{
    m_phase = Phase::Uploading;
    setStep(JobStep::Uploading);
    m_session.upload(m_list);
}

void ProvisionJob::onUploadFinished(const UploadOutcome &outcome)
{
    if (m_phase != Phase::Uploading)
        return;
    switch (outcome.kind) {
    case UploadOutcome::Kind::Done:
        return finish(RecordOutcome::Done, QString());
    case UploadOutcome::Kind::RefusedByValidation:
        return finish(RecordOutcome::Refused, outcome.message);
    case UploadOutcome::Kind::BuildFailed:
        return finish(RecordOutcome::Failed, CreateWidgetFailedText + u' ' + outcome.reason);
    case UploadOutcome::Kind::NotConnected:
        return finish(RecordOutcome::Failed, QStringLiteral("port lost before the list was written"));
    case UploadOutcome::Kind::SettingsMissing:
        return finish(RecordOutcome::Failed, outcome.reason);
    case UploadOutcome::Kind::RegistrationRefused:
        return finish(RecordOutcome::Failed, QStringLiteral("the server refused the registration (status %1): %2")
                                                 .arg(outcome.status)
                                                 .arg(outcome.message));
    case UploadOutcome::Kind::RegistrationFailed:
        return finish(RecordOutcome::Failed, QStringLiteral("registration failed: ") + outcome.reason);
    case UploadOutcome::Kind::TimedOut:
    case UploadOutcome::Kind::PortInUse:
        return finish(RecordOutcome::Failed, uploadMessage(outcome));
    case UploadOutcome::Kind::PortLost:
        return finish(RecordOutcome::Failed, QStringLiteral("port lost: ") + outcome.reason);
    }
}

void ProvisionJob::onPortChanged(const PortEvent &event)
{
    if (event.kind != PortEvent::Kind::Lost || m_phase == Phase::Over || m_phase == Phase::Flashing)
        return;
    finish(RecordOutcome::Failed, QStringLiteral("port lost: ") + event.reason);
}

void ProvisionJob::finish(RecordOutcome outcome, const QString &reason)
{
    if (m_phase == Phase::Over)
        return;
    m_phase = Phase::Over;
    m_flashWait.stop();
    m_claimRetry.stop();
    m_leaseRenew.stop();
    // A job that gives up ends its flasher too: the next board on this
    // port must not meet a flasher still writing.
    if (outcome != RecordOutcome::Done)
        m_session.stopFlasher();
    // A board swapped during the flash answered with a key of its own; its
    // lines are in this log too.
    QStringList deviceSecrets;
    for (const QString &key : {m_identity.deviceKey, m_session.identity().deviceKey}) {
        if (!key.isEmpty() && !deviceSecrets.contains(key))
            deviceSecrets << key;
    }
    m_session.dispose();

    JobEnd end;
    ProvisioningRecord &record = end.record;
    record.id = m_attemptId;
    record.started = m_started.isValid() ? m_started : QDateTime::currentDateTimeUtc();
    record.ended = QDateTime::currentDateTimeUtc();
    record.station = m_setup.station;
    record.port = m_port;
    record.chip = m_identity.keyReceived ? m_identity.ct : QString();
    record.deviceId = m_identity.deviceId;
    record.mac = m_identity.mac;
    record.templateName = m_setup.provisioningTemplate.name();
    record.templateSha256 = m_setup.provisioningTemplate.sha256();
    if (m_flashed && m_setup.firmware) {
        record.firmwareName = m_setup.firmware->name;
        record.firmwareSha256 = m_setup.firmware->sha256;
    }
    record.outcome = outcome;
    // The device key never reaches a record or a line; the store hides the
    // installation's own secrets too (a server may echo them).
    record.reason = m_records.hidden(reason, deviceSecrets);
    // A device sends its key in pieces, each a line of the log.
    for (const QString &key : deviceSecrets)
        m_log.hide(key, logPrefix(m_port).size(), RecordStore::hiddenMark());
    record.deviceLog = m_records.hidden(m_log.text(), deviceSecrets);
    if (!m_recordsFailed.isEmpty())
        end.writeError = m_recordsFailed;
    else if (const Result<void> written = m_records.write(record, deviceSecrets); !written)
        end.writeError = written.error().reason;
    setStep(JobStep::Ended);
    Q_EMIT ended(end);
}
