#include "cli/clicontext.h"
#include "cli/commands.h"

// Placeholder until the command is built.
int runPorts(CliContext &context)
{
    context.err(QStringLiteral("ixo-config: the ports command is not available yet"));
    return CliExit::Usage;
}
