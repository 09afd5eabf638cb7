#include "cli/clicontext.h"
#include "cli/commands.h"

// Placeholder until the command is built.
int runEncrypt(CliContext &context)
{
    context.err(QStringLiteral("ixo-config: the encrypt command is not available yet"));
    return CliExit::Usage;
}
