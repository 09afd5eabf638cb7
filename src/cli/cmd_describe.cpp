#include "cli/clicontext.h"
#include "cli/commands.h"

// Placeholder until the command is built.
int runDescribe(CliContext &context)
{
    context.err(QStringLiteral("ixo-config: the describe command is not available yet"));
    return CliExit::Usage;
}
