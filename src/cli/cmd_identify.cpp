#include "cli/clicontext.h"
#include "cli/clidevice.h"
#include "cli/commands.h"

// identify --port P [--timeout S]: the Connect handshake; prints the
// device's identity as soon as its first complete answer arrives.
int runIdentify(CliContext &context)
{
    const QString port = context.parser().value(QStringLiteral("port"));
    const std::optional<int> timeout = CliDevice::timeoutMs(context, 5);
    if (!context.arguments().isEmpty() || port.isEmpty() || !timeout) {
        context.err(QStringLiteral("usage: ixo-config identify --port P [--timeout S]"));
        return CliExit::Usage;
    }
    CliDevice device(context);
    switch (device.identify(port, *timeout)) {
    case CliDevice::Handshake::Answered:
        context.out(device.identityJson());
        return CliExit::Ok;
    case CliDevice::Handshake::NotOpened:
        context.err(openFailureText(device.state));
        context.err(QStringLiteral("Device Not Connected!"));
        break;
    case CliDevice::Handshake::NoAnswer:
        context.err(QStringLiteral("Device Not Connected!"));
        context.err(device.noAnswerHint());
        break;
    }
    return CliExit::Usage;
}
