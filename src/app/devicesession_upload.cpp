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

void DeviceSession::upload(DeviceList &list)
{
    if (flashInProgress()) {
        UploadOutcome refused = outcome(UploadOutcome::Kind::FlashInProgress);
        refused.reason = flashInProgressText(m_flashPortName);
        Q_EMIT uploadFinished(refused);
        return;
    }
    const QString answer = errorchck(list, [this](const QString &line) { log(line); });
    log(answer);
    if (answer != ErrorchckOk) {
        UploadOutcome refused = outcome(UploadOutcome::Kind::RefusedByValidation);
        refused.message = answer;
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

    // The device gets its configuration first, whatever the server answers.
    // A port that refuses it (a device unplugged since the handshake) ends
    // the upload here, before any request.
    if (!send(debugMessage(payloads))) {
        Q_EMIT uploadFinished(outcome(UploadOutcome::Kind::NotConnected));
        return;
    }
    m_uploadWaiting = true;
    m_configDoneWait.start(m_timings.configDoneWaitMs);

    RegistrationRequest request;
    request.server = settings.server;
    request.token = settings.token;
    request.accessCode = settings.accessCode;
    request.caFile = settings.caFile;
    request.deviceKey = m_identity.deviceKey;
    request.description = toCompactJson(m_fullwidget);
    request.timeoutMs = m_timings.registrationTimeoutMs;
    ++m_requestsOut;
    m_services.registration.post(request, this, [this](const RegistrationResult &result) { onRegistered(result); });
    updateStep();
}

void DeviceSession::onRegistered(const RegistrationResult &result)
{
    // Every request ends with an empty description, whatever its outcome.
    m_fullwidget = nlohmann::ordered_json::object();
    --m_requestsOut;
    if (!result) {
        log(result.error().reason);
        if (!m_uploadWaiting)
            return; // the upload has ended already (its device wait ran out)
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
    log(result->body);
    if (result->status != 204) {
        // The device's confirmation may still come; the upload waits for it.
        UploadOutcome refused = outcome(UploadOutcome::Kind::RegistrationRefused);
        refused.status = result->status;
        refused.message = result->body;
        Q_EMIT uploadFinished(refused);
        if (m_configDone) { // confirmed already: nothing more will come
            m_uploadWaiting = false;
            m_configDoneWait.stop();
            updateStep();
        }
        return;
    }
    m_registered = true;
    const bool done = m_configDone;
    if (done) {
        m_registered = false;
        m_configDone = false;
    }
    log(QStringLiteral("register sucsess"));
    if (done)
        endUpload(outcome(UploadOutcome::Kind::Done));
}

void DeviceSession::onConfigDoneWaitOver()
{
    if (!m_uploadWaiting)
        return;
    UploadOutcome late = outcome(UploadOutcome::Kind::TimedOut);
    late.serverAnswered = m_requestsOut == 0;
    late.serverAccepted = m_registered;
    late.waitedMs = m_timings.configDoneWaitMs;
    endUpload(late);
}

void DeviceSession::endUpload(const UploadOutcome &ended)
{
    m_uploadWaiting = false;
    m_configDoneWait.stop();
    Q_EMIT uploadFinished(ended);
    updateStep();
}
