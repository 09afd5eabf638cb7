#include "cli/clicontext.h"
#include "cli/commands.h"

// Placeholder until the command is built.
int runIdentify(CliContext &context)
{
    context.err(QStringLiteral("ixo-config: the identify command is not available yet"));
    return CliExit::Usage;
}
