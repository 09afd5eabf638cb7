#include "cli/clicontext.h"
#include "cli/commands.h"
#include "files/ixofile.h"
#include "files/textfile.h"

// encrypt FILE [-o OUT]: a JSON device list to .ixo text, written compact
// with members in their order, as the save command writes it.
int runEncrypt(CliContext &context)
{
    if (context.arguments().size() != 1) {
        context.err(QStringLiteral("usage: ixo-config encrypt FILE [-o OUT]"));
        return CliExit::Usage;
    }
    const QString path = context.arguments().first();
    const Settings &settings = context.settings();
    if (const QString problem = fileKeyProblem(settings.fileKey, settings.fileIv, settings.fileCipherError);
        !problem.isEmpty()) {
        context.err(QStringLiteral("Cannot encrypt: ") + problem);
        return CliExit::Usage;
    }
    QString error;
    const std::optional<QByteArray> bytes = readTextFile(path, &error);
    if (!bytes) {
        context.err(path + QStringLiteral(": ") + error);
        return CliExit::Usage;
    }
    const std::optional<nlohmann::ordered_json> json = parseJson(*bytes, &error);
    const std::optional<DeviceList> list = json ? deviceListFromJson(*json) : std::nullopt;
    if (!list) {
        context.err(path + QStringLiteral(": ") + (json ? QStringLiteral("not a JSON array") : error));
        return CliExit::Usage;
    }
    const IxoText ixo = deviceListToIxo(*list, settings.fileKey, settings.fileIv);
    if (!ixo.text) {
        context.err(QStringLiteral("Cannot encrypt: ") + ixo.error);
        return CliExit::Usage;
    }
    const QString out = context.parser().value(QStringLiteral("output"));
    if (out.isEmpty()) {
        context.outRaw(ixo.text->toLatin1());
        return CliExit::Ok;
    }
    if (!writeTextFile(out, ixo.text->toLatin1(), &error)) {
        context.err(out + QStringLiteral(": ") + error);
        return CliExit::Usage;
    }
    return CliExit::Ok;
}
