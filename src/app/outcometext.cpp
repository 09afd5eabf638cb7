/*
 * Turns upload outcomes, port refusals and upload phases into sentences for people.
 * uploadMessage() picks the main text by outcome kind and hands timeouts and lost ports to their
 * own helpers, while registrationFailureReason() gives the detail behind a failed registration.
 * The functions keep no state, and the switches have no default label, so a compiler can warn
 * about a kind they do not name.
 */
#include "app/outcometext.h"

QString uploadMessage(const UploadOutcome &outcome)
{
    switch (outcome.kind) {
    case UploadOutcome::Kind::Done:
        return UploadDoneText;
    case UploadOutcome::Kind::RefusedByValidation:
    case UploadOutcome::Kind::RegistrationRefused:
        // A server refusal with an empty body gives an empty message here;
        // registrationFailureReason() still tells its status.
        return outcome.message;
    case UploadOutcome::Kind::BuildFailed:
        return CreateWidgetFailedText;
    case UploadOutcome::Kind::NotConnected:
        return NotConnectedText;
    case UploadOutcome::Kind::SettingsMissing:
    case UploadOutcome::Kind::RegistrationFailed:
        return RegisterFailedText;
    case UploadOutcome::Kind::TimedOut:
        // Dividing by 1000.0 keeps the fraction: a wait of 2500 ms reads as "2.5 s".
        return uploadTimeoutText(outcome.deviceAnswered, outcome.serverAnswered, outcome.serverAccepted,
                                 outcome.waitedMs / 1000.0);
    case UploadOutcome::Kind::PortInUse:
        return outcome.reason;
    case UploadOutcome::Kind::PortLost:
        return portLostText(outcome.reason);
    }
    return {};
}

QString registrationFailureReason(const UploadOutcome &outcome)
{
    switch (outcome.kind) {
    case UploadOutcome::Kind::SettingsMissing:
    case UploadOutcome::Kind::RegistrationFailed:
        return outcome.reason;
    case UploadOutcome::Kind::RegistrationRefused:
        // Status 404 with the body "unknown" ends in "HTTP 404 instead of 204: unknown". The body
        // is added after arg() has run, so a "%1" inside it stays as it is.
        return QStringLiteral("the registration server answered HTTP %1 instead of 204").arg(outcome.status)
               + (outcome.message.isEmpty() ? QStringLiteral(", with no text") : QStringLiteral(": ") + outcome.message);
    case UploadOutcome::Kind::Done:
    case UploadOutcome::Kind::RefusedByValidation:
    case UploadOutcome::Kind::BuildFailed:
    case UploadOutcome::Kind::NotConnected:
    case UploadOutcome::Kind::TimedOut:
    case UploadOutcome::Kind::PortInUse:
    case UploadOutcome::Kind::PortLost:
        break;
    }
    return {};
}

QString flashInProgressText(const QString &portName)
{
    return QStringLiteral("Flashing in progress on ") + portName
           + QStringLiteral(": a flasher is writing it. Wait until the flasher has finished and the device has "
                            "reconnected.");
}

QString portRefusalText(const PortRefusal &refusal)
{
    // The holder is not read for a flashing port; the text names the port alone.
    if (refusal.kind == PortRefusal::Kind::Flashing)
        return flashInProgressText(refusal.port);
    QString text = refusal.port + QStringLiteral(" is in use by ") + refusal.holder.name;
    // The full stop is added last, with or without advice, so the advice must not end in one.
    if (!refusal.holder.advice.isEmpty())
        text += QStringLiteral(": ") + refusal.holder.advice;
    return text + u'.';
}

QString portLostText(const QString &reason)
{
    return QStringLiteral("Port lost: ") + reason;
}

QString uploadTimeoutText(bool deviceAnswered, bool serverAnswered, bool serverAccepted, double seconds)
{
    const QString within = QString::number(seconds);
    // The order of the tests matters: once the device has answered, only the server can be
    // missing, so the later texts all speak of a silent device.
    if (deviceAnswered)
        return QStringLiteral("The device took the configuration, but the server did not answer within %1 s")
            .arg(within);
    // Tested before serverAnswered, whose text would not say that the server already holds the
    // registration.
    if (serverAccepted)
        return QStringLiteral("The server accepted the registration, but the device did not confirm the "
                              "configuration (\"configdone\") within %1 s")
            .arg(within);
    if (serverAnswered)
        return QStringLiteral("The device did not confirm the configuration (\"configdone\") within %1 s").arg(within);
    return QStringLiteral("Neither the device nor the server confirmed the upload within %1 s").arg(within);
}

QString stoppedBeforeDoneText(UploadPhase phase)
{
    const QString stopped = QStringLiteral("stopped before the device was done");
    switch (phase) {
    case UploadPhase::WaitingForDevice:
        return stopped + QStringLiteral("; it was already registered on the server");
    // In both phases the server's answer is still open, so the text does not say whether the board
    // is registered.
    case UploadPhase::WaitingForBoth:
    case UploadPhase::WaitingForServer:
        return stopped + QStringLiteral("; its registration was sent, and the server's answer had not come");
    // These phases add nothing about the server; the bare sentence is returned.
    case UploadPhase::None:
    case UploadPhase::Done:
    case UploadPhase::Failed:
        break;
    }
    return stopped;
}
