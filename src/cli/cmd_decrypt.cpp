#include "cli/clicontext.h"
#include "cli/commands.h"

// Placeholder until the command is built.
int runDecrypt(CliContext &context)
{
    context.err(QStringLiteral("ixo-config: the decrypt command is not available yet"));
    return CliExit::Usage;
}
