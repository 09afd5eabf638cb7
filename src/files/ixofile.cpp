#include "files/ixofile.h"

#include "files/cipher.h"
#include "model/pintables.h"

#include <QFileInfo>

IxoText deviceListToIxo(const DeviceList &deviceList, const QByteArray &key, const QByteArray &iv)
{
    const CipherResult cipher = encryptString(toCompactJsonText(deviceListToJson(deviceList)), key, iv);
    return {cipher.text, cipher.error};
}

IxoList deviceListFromIxo(const QString &text, const QByteArray &key, const QByteArray &iv)
{
    IxoList result;
    const CipherResult plain = decryptString(text, key, iv);
    if (!plain.ok()) {
        result.error = plain.error;
        return result;
    }
    result.plain = plain.text;
    QString parseError;
    const std::optional<nlohmann::ordered_json> json = parseJson(plain.text->toUtf8(), &parseError);
    if (!json) {
        result.error = parseError;
        return result;
    }
    result.deviceList = deviceListFromJson(*json);
    if (!result.deviceList)
        result.error = QStringLiteral("the file does not hold a JSON array");
    return result;
}

QString suggestedFileName(const QString &chipType)
{
    // Forbidden on Windows, where the tool is used, and "/" everywhere.
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString name = chipType;
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            c = u'_';
    }
    return QStringLiteral("device_") + name + QStringLiteral(".ixo");
}

std::optional<QString> chipFromSuggestedFileName(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    for (const QString &chip : knownChips()) {
        if (name == suggestedFileName(chip))
            return chip;
    }
    return std::nullopt;
}

QString fileKeyProblem(const QByteArray &key, const QByteArray &iv, const QString &settingsError)
{
    if (!settingsError.isEmpty())
        return settingsError;
    if (key.size() != 32 || iv.size() != 16)
        return QStringLiteral("the file key must be 32 bytes (64 hex digits) and the IV 16 bytes (32 hex digits)");
    return {};
}
