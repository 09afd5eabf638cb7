#include "cli/listinput.h"

#include "cli/clicontext.h"
#include "files/listfile.h"

IxoFileKey settingsFileKey(CliContext &context)
{
    const Settings &settings = context.settings();
    return {settings.fileKey, settings.fileIv, settings.fileCipherError};
}

std::optional<DeviceList> readDeviceListFile(CliContext &context, const QString &path)
{
    Result<DeviceList> list = readDeviceListFile(path, [&context] { return settingsFileKey(context); });
    if (!list) {
        context.err(QStringLiteral("ixo-config: ") + path + QStringLiteral(": ") + list.error().reason);
        return std::nullopt;
    }
    return std::move(list).value();
}
