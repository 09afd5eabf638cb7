/*
 * Connects the list file reader and the pin check to a command's context: its settings supply the
 * file key, its error output takes the explanations.
 */
#include "cli/listinput.h"

#include "cli/clicontext.h"
#include "files/listfile.h"
#include "model/pinclash.h"
#include "model/validation.h"

Result<IxoFileKey> settingsFileKey(CliContext &context)
{
    const Settings &settings = context.settings();
    // The cipher setting is itself a result, so its own error is passed on.
    if (!settings.fileCipher)
        return settings.fileCipher.error();
    return IxoFileKey{settings.fileCipher->key, settings.fileCipher->iv};
}

Result<DeviceList> readDeviceListFile(CliContext &context, const QString &path)
{
    // Passing a function instead of a key delays the settings lookup until the reader asks for it.
    Result<DeviceList> list = readDeviceListFile(path, [&context] { return settingsFileKey(context); });
    if (!list)
        return Failure{QStringLiteral("ixo-config: ") + path + QStringLiteral(": ") + list.error().reason};
    return list;
}

void explainRefusal(CliContext &context, const DeviceList &list, ValidationKind refusal)
{
    if (refusal != ValidationKind::SamePin)
        return;
    for (const SharedPin &shared : sharedMainPins(list))
        context.err(describeSharedPin(shared, list));
}
