#include "cli/clicontext.h"
#include "cli/commands.h"

// Placeholder until the command is built.
int runFlash(CliContext &context)
{
    context.err(QStringLiteral("ixo-config: the flash command is not available yet"));
    return CliExit::Usage;
}
