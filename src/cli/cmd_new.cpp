#include "cli/clicontext.h"
#include "cli/commands.h"

// Placeholder until the command is built.
int runNew(CliContext &context)
{
    context.err(QStringLiteral("ixo-config: the new command is not available yet"));
    return CliExit::Usage;
}
