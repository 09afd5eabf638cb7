#include "app/appservices.h"
#include "cli/clicontext.h"
#include "cli/clidevice.h"
#include "cli/commands.h"
#include "cli/headlessscreen.h"
#include "cli/listinput.h"
#include "model/validation.h"

#include <QEventLoop>
#include <QTimer>

// upload --port P FILE [--timeout S]: the Upload button without a window.
// The list is validated before any port is opened; then the same ConfigState
// operations as the window's run: connect and handshake, the upload handler,
// the device message, the registration, and the wait for both
// confirmations, all within S seconds.
int runUpload(CliContext &context)
{
    const QString portName = context.parser().value(QStringLiteral("port"));
    const std::optional<int> timeoutMs = CliDevice::timeoutMs(context, 30);
    if (context.arguments().size() != 1 || portName.isEmpty() || !timeoutMs) {
        context.err(QStringLiteral("usage: ixo-config upload --port P FILE [--timeout S]"));
        return CliExit::Usage;
    }
    std::optional<DeviceList> list = readDeviceListFile(context, context.arguments().first());
    if (!list)
        return CliExit::Usage;

    const QString answer = errorchck(*list);
    if (answer != ErrorchckOk) {
        context.err(answer);
        return CliExit::Refused;
    }

    AppServices services(context.settings(), context.parser().isSet(QStringLiteral("verbose"))
                                                  ? Console::Echo::StandardError
                                                  : Console::Echo::None);
    HeadlessScreen screen;
    ConfigState state(services.forScreen(&screen));
    state.deviceList = std::move(*list);

    QEventLoop loop;
    bool uploadStarted = false;
    auto finish = [&](int code, const QString &line, bool toError) {
        if (!loop.isRunning())
            return;
        if (toError)
            context.err(line);
        else
            context.out(line);
        loop.exit(code);
    };

    screen.onDone = [&] { finish(CliExit::Ok, QStringLiteral("Uploading Done!"), false); };
    screen.onMessage = [&](const QString &text) {
        if (text == QLatin1StringView("Device Not Connected!"))
            finish(CliExit::Usage, text, true);
        else
            finish(CliExit::Refused, text, true); // a server's body, a failed request, a build error
    };
    // The upload starts once the device has told its key.
    QObject::connect(&state, &ConfigState::changed, &loop, [&] {
        if (state.keyReceived && !uploadStarted) {
            uploadStarted = true;
            state.upload();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        const QString seconds = QString::number(*timeoutMs / 1000.0);
        if (!state.keyReceived)
            finish(CliExit::Usage, QStringLiteral("Device Not Connected!"), true);
        else if (state.registered)
            finish(CliExit::Refused,
                   QStringLiteral("The server accepted the registration, but the device did not confirm the "
                                  "configuration (\"configdone\") within %1 s")
                       .arg(seconds),
                   true);
        else if (state.configDone)
            finish(CliExit::Refused,
                   QStringLiteral("The device took the configuration, but the server did not answer within %1 s")
                       .arg(seconds),
                   true);
        else
            finish(CliExit::Refused,
                   QStringLiteral("Neither the device nor the server confirmed the upload within %1 s").arg(seconds),
                   true);
    });

    state.portName = portName;
    QTimer::singleShot(0, &loop, [&] {
        deadline.start(*timeoutMs);
        state.connect();
        if (state.port && !state.port->isOpen())
            finish(CliExit::Usage, openFailureText(state), true);
    });
    const int code = loop.exec();
    state.dispose();
    return code;
}
