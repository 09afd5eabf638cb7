/*
 * Turns a device list into a template for one chip, or a refusal that says why not. A list passes
 * three checks in turn: the chip is known, the list validates, and each pin shown by the pin
 * editor's rows is among the choices that chip offers there. Only then is the template filled in
 * and its identity hashed from the compact JSON without "idc". A device is later matched against
 * the template by its chip text alone.
 */
#include "model/provisioningtemplate.h"

#include "model/payload.h"
#include "model/pinform.h"
#include "model/pintables.h"
#include "model/validation.h"

#include <QCryptographicHash>

namespace {

QString roleName(const QString &role)
{
    if (role == u"a")
        return QStringLiteral("an analog input pin");
    if (role == u"i")
        return QStringLiteral("an input pin");
    return QStringLiteral("an output pin");
}

// Takes the 0-based index but counts from 1 in the text: index 2 with the name Lamp gives: entry 3
// "Lamp".
QString entryLabel(const DeviceEntry &entry, size_t index)
{
    QString label = QStringLiteral("entry ") + QString::number(index + 1);
    if (const std::optional<QString> name = entryText(entry, "name"))
        label += QStringLiteral(" \"") + *name + u'"';
    return label;
}

// The first pin of the list that the chip's pin table for its row does not
// offer, as a reason; nothing when every pin is the chip's. "none" and
// "Serial" count where the pin editor offers them.
std::optional<QString> foreignPin(const DeviceList &list, const QString &chip)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const std::optional<Payload> payload = entryPayload(list[i]);
        if (!payload)
            continue; // validation has refused it already
        for (const PinRow &row : pinFormRows(*payload, chip)) {
            if (!row.pins || row.current.isEmpty())
                continue; // a short payload from a file lacks the byte
            // A stored 200 is listed in the menu as "none". Without displayValue() the text "200"
            // would be looked up among the choices, and an optional pin left unset would be
            // refused as foreign.
            if (row.choices.contains(displayValue(row.current)))
                continue;
            QString title = row.title;
            while (title.endsWith(u':'))
                title.chop(1);
            // The row's current text is not empty here, which means the payload holds the byte, so
            // at() stays in range.
            return entryLabel(list[i], i) + QStringLiteral(" uses pin ") + QString::number(payload->at(row.byte))
                   + QStringLiteral(" for ") + title + QStringLiteral(", which is not ") + roleName(row.pinRole)
                   + QStringLiteral(" of ") + chip;
        }
    }
    return std::nullopt;
}

} // namespace

Result<ProvisioningTemplate> ProvisioningTemplate::make(const QString &name, DeviceList list, const QString &chip)
{
    const QStringList chips = knownChips();
    if (!chips.contains(chip)) {
        return Failure{QStringLiteral("unknown chip \"") + chip + QStringLiteral("\"; give one of ")
                       + chips.join(u", ")};
    }
    // Must come before foreignPin(), which skips entries that do not decode and so would let them
    // through unreported.
    const ValidationAnswer answer = validateList(list);
    if (!answer.ok())
        return Failure{QStringLiteral("the list does not pass validation: ") + answer.text};
    if (const std::optional<QString> reason = foreignPin(list, chip))
        return Failure{*reason};

    ProvisioningTemplate made;
    made.m_name = name;
    made.m_chip = chip;
    // Hashed before the list is moved into the template; after the move `list` no longer has a
    // dependable content.
    made.m_sha256 = templateSha256(list);
    made.m_list = std::move(list);
    return made;
}

QByteArray templateContent(const DeviceList &list)
{
    nlohmann::ordered_json json = deviceListToJson(list);
    for (nlohmann::ordered_json &entry : json) {
        // erase() by key throws on a JSON value that is not an object, so other values stay in the
        // content as they are.
        if (entry.is_object())
            entry.erase("idc");
    }
    return toCompactJson(json);
}

QString templateSha256(const DeviceList &list)
{
    return QString::fromLatin1(QCryptographicHash::hash(templateContent(list), QCryptographicHash::Sha256).toHex());
}

std::optional<QString> chipMismatch(const ProvisioningTemplate &provisioningTemplate, const QString &deviceChip)
{
    // The comparison is exact, including case, and an empty chip text is a mismatch with its own
    // wording.
    if (deviceChip == provisioningTemplate.chip())
        return std::nullopt;
    const QString reported = deviceChip.isEmpty() ? QStringLiteral("no chip type") : QStringLiteral("chip ") + deviceChip;
    return QStringLiteral("the device reports ") + reported + QStringLiteral(" but the template \"")
           + provisioningTemplate.name() + QStringLiteral("\" is made for ") + provisioningTemplate.chip();
}
