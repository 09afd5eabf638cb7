/*
 * Turns one encrypted list file back into its JSON text. The settings' cipher is checked before
 * the file is read, and each failure prints its reason and ends the command with the Usage code,
 * so text is printed only when every step has worked.
 */
#include "cli/clicontext.h"
#include "cli/commands.h"
#include "files/cipher.h"
#include "files/ixofile.h"
#include "files/textfile.h"

// decrypt FILE: prints the plain JSON text of an .ixo file, as the load
// command reads it.
int runDecrypt(CliContext &context)
{
    if (context.arguments().size() != 1)
        return context.usageError();
    const QString path = context.arguments().first();
    const Settings &settings = context.settings();
    if (!settings.fileCipher) {
        context.err(QStringLiteral("Cannot decrypt: ") + settings.fileCipher.error().reason);
        return CliExit::Usage;
    }
    const Result<QByteArray> bytes = readTextFile(path);
    if (!bytes) {
        context.err(path + QStringLiteral(": ") + bytes.error().reason);
        return CliExit::Usage;
    }
    const Result<QString> plain = decryptIxoText(QString::fromUtf8(*bytes), settings.fileCipher->key, settings.fileCipher->iv);
    // The parsed list serves only as a check: what gets printed is the decrypted text itself, not
    // a rewritten list. A failed decryption passes its error on into loaded, so the one test below
    // covers both steps.
    const Result<DeviceList> loaded = plain ? deviceListFromPlainText(*plain) : Result<DeviceList>(plain.error());
    if (!loaded) {
        context.err(loaded.error().reason);
        return CliExit::Usage;
    }
    context.out(*plain);
    return CliExit::Ok;
}
