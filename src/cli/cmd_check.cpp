#include "cli/clicontext.h"
#include "cli/commands.h"

// Placeholder until the command is built.
int runCheck(CliContext &context)
{
    context.err(QStringLiteral("ixo-config: the check command is not available yet"));
    return CliExit::Usage;
}
