#include "model/pinclash.h"

#include "model/catalogue.h"
#include "model/payload.h"
#include "model/typecode.h"

#include <map>

namespace {

// Bytes 0 and 2 of an entry's "data", read as errorchck reads them.
std::optional<PayloadHead> headOf(const DeviceEntry &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto it = entry.find("data");
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    const std::optional<PayloadHead> head = payloadHead(it->get_ref<const std::string &>());
    if (!head || head->size < 3)
        return std::nullopt;
    return head;
}

} // namespace

QString joinAnd(const QStringList &parts)
{
    if (parts.size() < 2)
        return parts.join(QString());
    return parts.first(parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}

QList<SharedPin> sharedMainPins(const DeviceList &list)
{
    QList<SharedPin> groups;
    std::map<int, qsizetype> groupOfPin;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::optional<PayloadHead> head = headOf(list[i]);
        if (!head)
            continue;
        const TypeCode type = typeCodeOf(head->bytes[0]);
        const int pin = head->bytes[2];
        if (type == TypeCode::WifiLed || type == TypeCode::SerialSensor || pin == PayloadValue::Serial)
            continue;
        const auto [it, added] = groupOfPin.try_emplace(pin, groups.size());
        if (added)
            groups.append(SharedPin{pin, {}});
        groups[it->second].positions.append(int(i));
    }
    groups.removeIf([](const SharedPin &group) { return group.positions.size() < 2; });
    return groups;
}

QString entryLabel(const DeviceList &list, int position)
{
    const QString number = QStringLiteral("entry ") + QString::number(position + 1);
    if (position < 0 || size_t(position) >= list.size())
        return number;
    const DeviceEntry &entry = list[size_t(position)];
    if (const std::optional<QString> name = entryText(entry, "name"); name && !name->trimmed().isEmpty())
        return number + QStringLiteral(" \"") + *name + u'"';
    const std::optional<Payload> payload = entryPayload(entry);
    if (payload && !payload->isEmpty()) {
        if (const std::optional<CatalogueRow> row = catalogueRowByCode(payload->first()))
            return number + QStringLiteral(" (") + row->name + u')';
    }
    return number;
}

QString describeSharedPin(const SharedPin &shared, const DeviceList &list)
{
    QStringList entries;
    for (int position : shared.positions)
        entries << entryLabel(list, position);
    return QStringLiteral("Pin ") + QString::number(shared.pin) + QStringLiteral(" is the main pin of ")
           + joinAnd(entries);
}
