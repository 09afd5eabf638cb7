#include "app/outcometext.h"
#include "cli/clicontext.h"
#include "cli/clidevice.h"
#include "cli/commands.h"
#include "cli/listinput.h"
#include "model/validation.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// The exit code for how an upload ended.
int exitCodeFor(const UploadOutcome &outcome)
{
    switch (outcome.kind) {
    case UploadOutcome::Kind::Done:
        return CliExit::Ok;
    case UploadOutcome::Kind::NotConnected:
    case UploadOutcome::Kind::PortInUse:
    case UploadOutcome::Kind::PortLost:
        return CliExit::Usage;
    case UploadOutcome::Kind::RefusedByValidation:
    case UploadOutcome::Kind::BuildFailed:
    case UploadOutcome::Kind::SettingsMissing:
    case UploadOutcome::Kind::RegistrationRefused:
    case UploadOutcome::Kind::RegistrationFailed:
    case UploadOutcome::Kind::TimedOut:
        return CliExit::Refused;
    }
    return CliExit::Refused;
}

} // namespace

// upload --port P FILE [--timeout S]: the Upload button without a window.
// The list is validated before any port is opened; then a device session
// connects, runs the handshake and the upload (the device message, the
// registration and the wait for both confirmations), all within S seconds.
int runUpload(CliContext &context)
{
    const Result<CliDevice::PortOptions> options = CliDevice::portOptions(context, 30, 1);
    if (!options)
        return context.usageError(options.error().reason);
    const QString &portName = options->port;
    const int timeoutMs = options->timeoutMs;
    Result<DeviceList> list = readDeviceListFile(context, context.arguments().first());
    if (!list) {
        context.err(list.error().reason);
        return CliExit::Usage;
    }

    const ValidationAnswer answer = validateList(*list);
    if (!answer.ok()) {
        context.err(answer.text);
        explainRefusal(context, *list, answer.kind);
        return CliExit::Refused;
    }

    SessionTimings timings;
    timings.handshakeWaitMs = timeoutMs;
    timings.configDoneWaitMs = timeoutMs;
    timings.registrationTimeoutMs = timeoutMs;
    CliDevice device(context, timings);
    DeviceSession &session = device.session;

    QEventLoop loop;
    auto finish = [&](int code, const QString &line) {
        if (!loop.isRunning())
            return;
        if (code == CliExit::Ok)
            context.out(line);
        else
            context.err(line);
        loop.exit(code);
    };

    QObject::connect(&session, &DeviceSession::connectFinished, &loop, [&](const ConnectOutcome &outcome) {
        switch (outcome.kind) {
        case ConnectOutcome::Kind::Connected:
            session.upload(*list); // once the device has told its key
            return;
        case ConnectOutcome::Kind::PortFailed:
            return finish(CliExit::Usage, openFailureText(device.services.portWatcher, portName, outcome));
        case ConnectOutcome::Kind::NoAnswer:
            return finish(CliExit::Usage, NotConnectedText);
        case ConnectOutcome::Kind::PortInUse:
            return finish(CliExit::Usage, outcome.reason);
        }
    });
    QObject::connect(&session, &DeviceSession::uploadFinished, &loop, [&](const UploadOutcome &outcome) {
        // Why a registration failed is told beside the message.
        const QString reason = registrationFailureReason(outcome);
        if (!reason.isEmpty() && loop.isRunning())
            context.err(RegisterFailedText);
        finish(exitCodeFor(outcome), reason.isEmpty() ? uploadMessage(outcome) : reason);
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        if (!session.identity().keyReceived)
            return finish(CliExit::Usage, NotConnectedText);
        finish(CliExit::Refused, uploadTimeoutText(session.configDone(), false, session.registered(),
                                                   timeoutMs / 1000.0));
    });

    QTimer::singleShot(0, &loop, [&] {
        deadline.start(timeoutMs);
        session.connect(portName);
    });
    return loop.exec();
}
