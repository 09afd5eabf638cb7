#include "cli/clicontext.h"
#include "cli/commands.h"

// Placeholder until the command is built.
int runUpload(CliContext &context)
{
    context.err(QStringLiteral("ixo-config: the upload command is not available yet"));
    return CliExit::Usage;
}
