#include "cli/clicontext.h"
#include "cli/commands.h"
#include "files/ixofile.h"
#include "files/textfile.h"

// decrypt FILE: prints the plain JSON text of an .ixo file, as the load
// command reads it.
int runDecrypt(CliContext &context)
{
    if (context.arguments().size() != 1) {
        context.err(QStringLiteral("usage: ixo-config decrypt FILE"));
        return CliExit::Usage;
    }
    const QString path = context.arguments().first();
    const Settings &settings = context.settings();
    if (const QString problem = fileKeyProblem(settings.fileKey, settings.fileIv, settings.fileCipherError);
        !problem.isEmpty()) {
        context.err(QStringLiteral("Cannot decrypt: ") + problem);
        return CliExit::Usage;
    }
    QString error;
    const std::optional<QByteArray> bytes = readTextFile(path, &error);
    if (!bytes) {
        context.err(path + QStringLiteral(": ") + error);
        return CliExit::Usage;
    }
    const IxoList loaded = deviceListFromIxo(QString::fromUtf8(*bytes), settings.fileKey, settings.fileIv);
    if (!loaded.deviceList) {
        context.err(loaded.error);
        return CliExit::Usage;
    }
    context.out(*loaded.plain);
    return CliExit::Ok;
}
