#include "cli/clicontext.h"
#include "cli/clidevice.h"
#include "cli/commands.h"

// ports: the names the drawer offers, one a line. The drawer's one empty
// name (no port at all) prints nothing.
int runPorts(CliContext &context)
{
    if (!context.arguments().isEmpty()) {
        context.err(QStringLiteral("usage: ixo-config ports"));
        return CliExit::Usage;
    }
    CliDevice device(context);
    device.state.getPortsAndOpen();
    for (const QString &name : std::as_const(device.state.ports)) {
        if (!name.isEmpty())
            context.out(name);
    }
    return CliExit::Ok;
}
