/*
 * Makes one connection attempt on the given port and turns its outcome into printed lines and an
 * exit code. Only Connected returns from inside the switch; the other outcomes print their reason
 * and fall out to the shared Usage return.
 */
#include "app/outcometext.h"
#include "cli/clicontext.h"
#include "cli/clidevice.h"
#include "cli/commands.h"

// identify --port P [--timeout S]: the Connect handshake; prints the
// device's identity as soon as its first complete answer arrives.
int runIdentify(CliContext &context)
{
    const Result<CliDevice::PortOptions> options = CliDevice::portOptions(context, 5);
    if (!options)
        return context.usageError(options.error().reason);
    const QString &port = options->port;
    SessionTimings timings;
    // Set before the device is built, because the timings are handed over in its constructor.
    // Without --timeout the wait is the default of 5 seconds passed to portOptions above.
    timings.handshakeWaitMs = options->timeoutMs;
    CliDevice device(context, timings);
    const ConnectOutcome outcome = device.identify(port);
    switch (outcome.kind) {
    case ConnectOutcome::Kind::Connected:
        context.out(device.identityJson());
        return CliExit::Ok;
    case ConnectOutcome::Kind::PortFailed:
        context.err(openFailureText(device.services.portWatcher, port, outcome));
        context.err(NotConnectedText);
        break;
    case ConnectOutcome::Kind::NoAnswer:
        context.err(NotConnectedText);
        context.err(noAnswerHint(port));
        break;
    case ConnectOutcome::Kind::PortInUse:
        context.err(outcome.reason);
        break;
    }
    return CliExit::Usage;
}
