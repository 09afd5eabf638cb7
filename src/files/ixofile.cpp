/*
 * Converts between a device list and the text of an .ixo file, and between a chip type and the
 * file name suggested for it. Reading runs decryptIxoText() and then deviceListFromPlainText();
 * both send their low-level failures through damaged().
 */
#include "files/ixofile.h"

#include "files/cipher.h"
#include "model/pintables.h"

#include <QFileInfo>

Result<QString> deviceListToIxo(const DeviceList &deviceList, const QByteArray &key, const QByteArray &iv)
{
    return encryptString(toCompactJsonText(deviceListToJson(deviceList)), key, iv);
}

namespace {

Failure damaged(const Failure &failure)
{
    return Failure{failure.reason + QStringLiteral(": ") + IxoDamagedHint};
}

} // namespace

Result<QString> decryptIxoText(const QString &text, const QByteArray &key, const QByteArray &iv)
{
    // decryptString() checks the sizes too, but its failure would pass through damaged() and
    // wrongly blame the file.
    if (const Result<void> usable = checkFileKey(key, iv); !usable)
        return usable.error();
    Result<QString> plain = decryptString(text, key, iv);
    if (!plain)
        return damaged(plain.error());
    return plain;
}

Result<DeviceList> deviceListFromPlainText(const QString &plain)
{
    const Result<nlohmann::ordered_json> json = parseJson(plain.toUtf8());
    // Text deciphered with a wrong key can by chance end in a valid pad and get this far, so a
    // parse failure carries the same hint.
    if (!json)
        return damaged(json.error());
    std::optional<DeviceList> list = deviceListFromJson(*json);
    if (!list)
        return Failure{QStringLiteral("the file does not hold a JSON array")};
    return std::move(*list);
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

// Builds the suggestion for each known chip and compares, since a "_" cannot be turned back into
// the character it replaced. The match is exact: "device_ESP32 (1).ixo" gives nothing.
std::optional<QString> chipFromSuggestedFileName(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    for (const QString &chip : knownChips()) {
        if (name == suggestedFileName(chip))
            return chip;
    }
    return std::nullopt;
}

Result<void> checkFileKey(const QByteArray &key, const QByteArray &iv)
{
    if (key.size() != 32 || iv.size() != 16)
        return Failure{QStringLiteral("the file key must be 32 bytes (64 hex digits) and the IV 16 bytes (32 hex digits)")};
    return {};
}
