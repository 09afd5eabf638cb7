#include "files/listfile.h"

#include "files/ixofile.h"
#include "files/textfile.h"

#include <QFileInfo>

namespace {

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

Result<DeviceList> readDeviceListFile(const QString &path, const IxoFileKeySource &fileKey)
{
    QString error;
    const std::optional<QByteArray> read = readTextFile(path, &error);
    if (!read)
        return Failure{error};
    const QByteArray &bytes = *read;
    const QByteArrayView text = content(bytes);
    if (text.isEmpty())
        return Failure{QStringLiteral("the file is empty")};
    if (text.front() != '[') {
        const IxoFileKey key = fileKey ? fileKey() : IxoFileKey{};
        if (const QString problem = fileKeyProblem(key.key, key.iv, key.problem); !problem.isEmpty())
            return Failure{QStringLiteral("cannot read .ixo files: ") + problem};
        IxoList loaded = deviceListFromIxo(QString::fromUtf8(bytes), key.key, key.iv);
        if (!loaded.deviceList)
            return Failure{loaded.error};
        return std::move(*loaded.deviceList);
    }
    QString reason;
    const std::optional<nlohmann::ordered_json> json = parseJson(text, &reason);
    std::optional<DeviceList> list = json ? deviceListFromJson(*json) : std::nullopt;
    if (!list)
        return Failure{QStringLiteral("not a valid JSON device list: ") + reason};
    return std::move(*list);
}

Result<ProvisioningTemplate> readTemplateFile(const QString &path, const QString &chip,
                                              const IxoFileKeySource &fileKey)
{
    Result<DeviceList> list = readDeviceListFile(path, fileKey);
    if (!list)
        return list.error();
    return ProvisioningTemplate::make(QFileInfo(path).completeBaseName(), std::move(list).value(), chip);
}
