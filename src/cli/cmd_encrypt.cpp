/*
 * Converts a JSON device list to encrypted text and prints it or writes it to the output file. The
 * cipher settings are checked first, then the file is read, parsed, turned into a list and
 * encrypted, and the first step that fails ends the command with Usage.
 */
#include "cli/clicontext.h"
#include "cli/commands.h"
#include "files/ixofile.h"
#include "files/textfile.h"

// encrypt FILE [-o OUT]: a JSON device list to .ixo text, written compact
// with members in their order, as the save command writes it.
int runEncrypt(CliContext &context)
{
    if (context.arguments().size() != 1)
        return context.usageError();
    const QString path = context.arguments().first();
    const Settings &settings = context.settings();
    if (!settings.fileCipher) {
        context.err(QStringLiteral("Cannot encrypt: ") + settings.fileCipher.error().reason);
        return CliExit::Usage;
    }
    const Result<QByteArray> bytes = readTextFile(path);
    if (!bytes) {
        context.err(path + QStringLiteral(": ") + bytes.error().reason);
        return CliExit::Usage;
    }
    const Result<nlohmann::ordered_json> json = parseJson(*bytes);
    // An empty list here has two causes, a failed parse or JSON that is no device list; the
    // message below looks at json again to tell which.
    const std::optional<DeviceList> list = json ? deviceListFromJson(*json) : std::nullopt;
    if (!list) {
        context.err(path + QStringLiteral(": ") + (json ? QStringLiteral("not a JSON array") : json.error().reason));
        return CliExit::Usage;
    }
    // The whole text is encrypted before the output file is touched, so a failure here leaves an
    // existing file as it was.
    const Result<QString> ixo = deviceListToIxo(*list, settings.fileCipher->key, settings.fileCipher->iv);
    if (!ixo) {
        context.err(QStringLiteral("Cannot encrypt: ") + ixo.error().reason);
        return CliExit::Usage;
    }
    const QString out = context.parser().value(QStringLiteral("output"));
    if (out.isEmpty()) {
        context.outRaw(ixo->toLatin1());
        return CliExit::Ok;
    }
    if (const Result<void> written = writeTextFile(out, ixo->toLatin1()); !written) {
        context.err(out + QStringLiteral(": ") + written.error().reason);
        return CliExit::Usage;
    }
    return CliExit::Ok;
}
