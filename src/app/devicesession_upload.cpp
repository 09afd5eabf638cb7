// The upload of a device session: validation, the widget description, the
// device message and the registration, and the two confirmations that end
// it, each waited for no longer than the session's timings allow.

#include "app/devicesession.h"

#include "app/outcometext.h"

#include "app/settings.h"
#include "cloud/registration.h"
#include "cloud/widgetbuilder.h"
#include "model/validation.h"

namespace {

// The device message: {"type":"debug","data":[payload texts]}.
QString debugMessage(const QStringList &payloads)
{
    nlohmann::ordered_json message = nlohmann::ordered_json::object();
    message["type"] = "debug";
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (const QString &payload : payloads)
        data.push_back(payload.toStdString());
    message["data"] = std::move(data);
    return toCompactJsonText(message);
}

UploadOutcome outcome(UploadOutcome::Kind kind)
{
    UploadOutcome result;
    result.kind = kind;
    return result;
}

} // namespace

bool DeviceSession::uploadWaiting() const
{
    switch (m_uploadPhase) {
    case UploadPhase::WaitingForBoth:
    case UploadPhase::WaitingForDevice:
    case UploadPhase::WaitingForServer:
        return true;
    case UploadPhase::None:
    case UploadPhase::Done:
    case UploadPhase::Failed:
        return false;
    }
    return false;
}

void DeviceSession::upload(DeviceList &list)
{
    // Nothing goes to a port a flasher writes.
    const QString flashingPort = flashInProgress() ? m_flashPortName : m_portName;
    if (flashInProgress() || (!m_portName.isEmpty() && m_services.ports.flasherWriting(m_portName))) {
        UploadOutcome refused = outcome(UploadOutcome::Kind::PortInUse);
        refused.reason = flashInProgressText(flashingPort);
        Q_EMIT uploadFinished(refused);
        return;
    }
    const ValidationAnswer answer = validateList(list, [this](const QString &line) { log(line); });
    log(answer.text);
    if (!answer.ok()) {
        UploadOutcome refused = outcome(UploadOutcome::Kind::RefusedByValidation);
        refused.validation = answer.kind;
        refused.message = answer.text;
        Q_EMIT uploadFinished(refused);
        return;
    }
    Q_EMIT uploadAccepted();
    createwidget(list);
}

void DeviceSession::createwidget(DeviceList &list)
{
    // Ids written before a bad entry stay in the list.
    const Result<WidgetBuild, WidgetBuildError> build = ::createwidget(list);
    if (!build) {
        UploadOutcome failed = outcome(UploadOutcome::Kind::BuildFailed);
        failed.reason = QStringLiteral("entry %1: %2").arg(build.error().position).arg(build.error().reason);
        log(QStringLiteral("Unknown Error When Create Widget! ") + failed.reason);
        Q_EMIT uploadFinished(failed);
        return;
    }
    m_fullwidget = build->description;
    deviceregister(build->payloads);
}

void DeviceSession::deviceregister(const QStringList &payloads)
{
    log(QStringLiteral("[") + payloads.join(QStringLiteral(", ")) + u']');
    if (m_fullwidget.empty()) {
        Q_EMIT uploadFinished(outcome(UploadOutcome::Kind::BuildFailed));
        return;
    }
    // Only the device that answered on the port as it is now open gets the
    // list, and only its key is registered.
    if (!m_identity.keyReceived || !m_answeredSinceOpen || !portIsOpen()) {
        Q_EMIT uploadFinished(outcome(UploadOutcome::Kind::NotConnected));
        return;
    }
    // Nothing reaches the device before the registration can be made.
    const Settings &settings = m_services.settings;
    if (const Result<void> usable = checkRegistrationSettings(settings.server, settings.token, settings.accessCode);
        !usable) {
        m_fullwidget = nlohmann::ordered_json::object();
        log(usable.error().reason);
        UploadOutcome missing = outcome(UploadOutcome::Kind::SettingsMissing);
        missing.reason = usable.error().reason;
        Q_EMIT uploadFinished(missing);
        return;
    }

    // An upload still waiting is replaced: its late answers count no more.
    m_configDoneWait.stop();
    // Confirmations belong to the upload whose list they answer: a
    // "configdone" or an acceptance left from an earlier upload never
    // completes this one.
    m_configDone = false;
    m_registered = false;
    const int upload = ++m_uploadNumber;
    m_uploadPhase = UploadPhase::WaitingForBoth;
    // The device gets its configuration first, whatever the server answers.
    // A port that refuses it (a device unplugged since the handshake) ends
    // the upload here, before any request.
    if (!send(debugMessage(payloads))) {
        endUpload(outcome(UploadOutcome::Kind::NotConnected));
        return;
    }
    m_configDoneWait.start(m_timings.configDoneWaitMs);

    RegistrationRequest request;
    request.server = settings.server;
    request.token = settings.token;
    request.accessCode = settings.accessCode;
    request.caFile = settings.caFile;
    request.deviceKey = m_identity.deviceKey;
    request.description = toCompactJson(m_fullwidget);
    request.timeoutMs = m_timings.registrationTimeoutMs;
    m_services.registration.post(request, this,
                                 [this, upload](const RegistrationResult &result) { onRegistered(upload, result); });
    updateStep();
}

void DeviceSession::onRegistered(int upload, const RegistrationResult &result)
{
    // Every request ends with an empty description, whatever its outcome.
    m_fullwidget = nlohmann::ordered_json::object();
    log(result ? result->body : result.error().reason);
    // An answer for an upload that has ended or been replaced is only logged.
    const bool current = upload == m_uploadNumber && uploadWaiting();
    if (!result) {
        if (!current)
            return;
        if (result.error().timedOut) {
            UploadOutcome late = outcome(UploadOutcome::Kind::TimedOut);
            late.deviceAnswered = m_configDone;
            late.waitedMs = m_timings.registrationTimeoutMs;
            endUpload(late);
        } else {
            UploadOutcome failed = outcome(UploadOutcome::Kind::RegistrationFailed);
            failed.reason = result.error().reason;
            endUpload(failed);
        }
        return;
    }
    if (result->status != 204) {
        if (!current)
            return;
        // The upload cannot be done any more. A "configdone" that still
        // comes closes the busy dialog (deviceConfirmed) and nothing else.
        UploadOutcome refused = outcome(UploadOutcome::Kind::RegistrationRefused);
        refused.status = result->status;
        refused.message = result->body;
        endUpload(refused);
        return;
    }
    log(QStringLiteral("register sucsess"));
    if (!current)
        return;
    m_registered = true;
    settleUpload();
}

void DeviceSession::settleUpload()
{
    if (!uploadWaiting())
        return;
    if (m_configDone && m_registered) {
        // Both flags are cleared for the next upload.
        m_configDone = false;
        m_registered = false;
        endUpload(outcome(UploadOutcome::Kind::Done));
        return;
    }
    m_uploadPhase = m_configDone   ? UploadPhase::WaitingForServer
                    : m_registered ? UploadPhase::WaitingForDevice
                                   : UploadPhase::WaitingForBoth;
}

void DeviceSession::onConfigDoneWaitOver()
{
    if (!uploadWaiting())
        return;
    UploadOutcome late = outcome(UploadOutcome::Kind::TimedOut);
    late.serverAnswered = m_uploadPhase == UploadPhase::WaitingForDevice;
    late.serverAccepted = m_registered;
    late.waitedMs = m_timings.configDoneWaitMs;
    endUpload(late);
}

void DeviceSession::endUpload(const UploadOutcome &ended)
{
    if (!uploadWaiting())
        return;
    m_uploadPhase = ended.kind == UploadOutcome::Kind::Done ? UploadPhase::Done : UploadPhase::Failed;
    m_configDoneWait.stop();
    Q_EMIT uploadFinished(ended);
    updateStep();
}
