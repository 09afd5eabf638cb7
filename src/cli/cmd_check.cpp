/*
 * Validates the one device list file it is given and prints the answer to standard output; a wrong
 * argument count or a list that cannot be read ends with exit code 2 before any validation.
 */
#include "cli/clicontext.h"
#include "cli/commands.h"
#include "cli/listinput.h"
#include "model/validation.h"

// Prints the validation answer of the upload; exit 0 only for "ok".
int runCheck(CliContext &context)
{
    if (context.arguments().size() != 1)
        return context.usageError();
    const Result<DeviceList> list = readDeviceListFile(context, context.arguments().first());
    if (!list) {
        context.err(list.error().reason);
        return CliExit::Usage;
    }
    const ValidationAnswer answer = validateList(*list, context.console().sink());
    context.out(answer.text);
    // Runs after the answer is printed, and for an accepted list too.
    explainRefusal(context, *list, answer.kind);
    return answer.ok() ? CliExit::Ok : CliExit::Refused;
}
