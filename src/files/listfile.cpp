/*
 * Reads a device list from a file that holds either plain JSON or .ixo text, and builds a
 * provisioning template from such a list. The first character of the content picks the path, so
 * the caller need not know the format.
 */
#include "files/listfile.h"

#include "files/cipher.h"
#include "files/ixofile.h"
#include "files/textfile.h"

#include <QFileInfo>

namespace {

// The part of the file after a UTF-8 byte-order mark and leading white space.
QByteArrayView content(const QByteArray &bytes)
{
    // A view into the caller's bytes, not a copy, so `bytes` must outlive the result.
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
    const Result<QByteArray> read = readTextFile(path);
    if (!read)
        return read.error();
    const QByteArray &bytes = *read;
    const QByteArrayView text = content(bytes);
    if (text.isEmpty())
        return Failure{QStringLiteral("the file is empty")};
    // A JSON array starts with "[", which is not in the Base64 alphabet, so one character tells
    // the formats apart. The key source is asked only on this path; plain JSON reads without a
    // key.
    if (text.front() != '[') {
        const Result<IxoFileKey> key = fileKey ? fileKey() : IxoFileKey{};
        if (!key)
            return Failure{QStringLiteral("cannot read .ixo files: ") + key.error().reason};
        if (const Result<void> usable = checkFileKey(key->key, key->iv); !usable)
            return Failure{QStringLiteral("cannot read .ixo files: ") + usable.error().reason};
        const Result<QString> plain = decryptIxoText(QString::fromUtf8(bytes), key->key, key->iv);
        if (!plain)
            return plain.error();
        return deviceListFromPlainText(*plain);
    }
    const Result<nlohmann::ordered_json> json = parseJson(text);
    std::optional<DeviceList> list = json ? deviceListFromJson(*json) : std::nullopt;
    if (!list)
        return Failure{QStringLiteral("not a valid JSON device list: ") + (json ? QString() : json.error().reason)};
    return std::move(*list);
}

Result<ProvisioningTemplate> readTemplateFile(const QString &path, const QString &chip,
                                              const IxoFileKeySource &fileKey)
{
    Result<DeviceList> list = readDeviceListFile(path, fileKey);
    if (!list)
        return list.error();
    // The name drops the folder and the last suffix only: "kitchen.v2.ixo" gives "kitchen.v2".
    return ProvisioningTemplate::make(QFileInfo(path).completeBaseName(), std::move(list).value(), chip);
}
