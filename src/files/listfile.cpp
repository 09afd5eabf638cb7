#include "cli/listinput.h"

#include "cli/clicontext.h"
#include "files/ixofile.h"
#include "files/textfile.h"

namespace {

QString prefix(const QString &path)
{
    return QStringLiteral("ixo-config: ") + path + QStringLiteral(": ");
}

// The part of the file after a UTF-8 byte-order mark and leading white space.
QByteArrayView content(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    qsizetype start = 0;
    while (start < view.size() && (view[start] == ' ' || view[start] == '\t' || view[start] == '\n'
                                   || view[start] == '\r'))
        ++start;
    return view.sliced(start);
}

} // namespace

std::optional<DeviceList> readDeviceListFile(CliContext &context, const QString &path)
{
    QString error;
    const std::optional<QByteArray> read = readTextFile(path, &error);
    if (!read) {
        context.err(prefix(path) + error);
        return std::nullopt;
    }
    const QByteArray &bytes = *read;
    const QByteArrayView text = content(bytes);
    if (text.isEmpty()) {
        context.err(prefix(path) + QStringLiteral("the file is empty"));
        return std::nullopt;
    }
    if (text.front() != '[') {
        const Settings &settings = context.settings();
        if (const QString problem = fileKeyProblem(settings.fileKey, settings.fileIv, settings.fileCipherError);
            !problem.isEmpty()) {
            context.err(prefix(path) + QStringLiteral("cannot read .ixo files: ") + problem);
            return std::nullopt;
        }
        IxoList loaded = deviceListFromIxo(QString::fromUtf8(bytes), settings.fileKey, settings.fileIv);
        if (!loaded.deviceList) {
            context.err(prefix(path) + loaded.error);
            return std::nullopt;
        }
        return std::move(loaded.deviceList);
    }
    QString reason;
    const std::optional<nlohmann::ordered_json> json = parseJson(text, &reason);
    std::optional<DeviceList> list = json ? deviceListFromJson(*json) : std::nullopt;
    if (!list) {
        context.err(prefix(path) + QStringLiteral("not a valid JSON device list: ") + reason);
        return std::nullopt;
    }
    return list;
}
