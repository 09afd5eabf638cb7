#include "model/validation.h"

#include "model/payload.h"
#include "model/typecode.h"

#include <array>
#include <string>
#include <vector>

namespace {

// Byte 0 and byte 2 of each entry, once decoded. The text stays in the
// entry; it becomes a QString only when a diagnostic line quotes it.
struct Decoded
{
    const std::string *data = nullptr;
    TypeCode type = TypeCode::Dht;
    int mainPin = 0;
};

// The entries that share one main pin value. A Wi-Fi LED takes no part in
// the shared-pin pass at all; a serial sensor is
// compared only as the first of a pair and never counts as a clash.
struct PinGroup
{
    std::vector<std::size_t> compared; // neither 9 nor 16, ascending
    qint64 serialSensors = 0;
};

// What the shared-pin pass finds: the pairs it writes out (each ordered
// pair (a, b) with a != b, the same main pin, b neither 9 nor 16, a not 9)
// and the clashes among them (a not 16, the pin not "Serial"). Counted by
// group, so a list of any length takes one pass: a pair is found in both
// orders, just as when every ordered pair is compared.
struct SharedPins
{
    std::array<PinGroup, 256> groups;
    qint64 pairs = 0;
    qint64 clashes = 0;
};

SharedPins sharedPins(const std::vector<Decoded> &entries)
{
    SharedPins found;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Decoded &entry = entries[i];
        if (entry.type == TypeCode::WifiLed)
            continue;
        PinGroup &group = found.groups[std::size_t(entry.mainPin)];
        if (entry.type == TypeCode::SerialSensor)
            ++group.serialSensors;
        else
            group.compared.push_back(i);
    }
    for (std::size_t pin = 0; pin < found.groups.size(); ++pin) {
        const PinGroup &group = found.groups[pin];
        const auto compared = qint64(group.compared.size());
        if (compared == 0)
            continue;
        found.pairs += compared * (compared - 1 + group.serialSensors);
        if (int(pin) != PayloadValue::Serial)
            found.clashes += compared * (compared - 1);
    }
    return found;
}

// Writes the pairs in the order of the full comparison (a ascending, then
// b ascending), four lines each, at most `limit` of them; answers how many
// it wrote.
qint64 writePairs(const std::vector<Decoded> &entries, const SharedPins &found, qint64 limit,
                  const LineSink &write)
{
    qint64 written = 0;
    for (std::size_t a = 0; a < entries.size() && written < limit; ++a) {
        const Decoded &first = entries[a];
        if (first.type == TypeCode::WifiLed)
            continue;
        for (const std::size_t b : found.groups[std::size_t(first.mainPin)].compared) {
            if (b == a)
                continue;
            if (written == limit)
                break;
            write(QString::fromStdString(*first.data));
            write(QString::fromStdString(*entries[b].data));
            write(QStringLiteral("id") + QString::number(b));
            write(QStringLiteral("id") + QString::number(a));
            ++written;
        }
    }
    return written;
}

} // namespace

QString validationText(ValidationKind kind, int entryNumber)
{
    switch (kind) {
    case ValidationKind::Ok:
        return QStringLiteral("ok");
    case ValidationKind::InvalidEntry:
        return QStringLiteral("Invalid Device Data In Entry ") + QString::number(entryNumber);
    case ValidationKind::SamePin:
        return QStringLiteral("You Use Same Gpios(pin) Try Change!!");
    case ValidationKind::MultiRemotes:
        return QStringLiteral("Multi Remotes");
    case ValidationKind::MultiRgb:
        return QStringLiteral("Multi Rgb");
    case ValidationKind::MultiDht:
        return QStringLiteral("Multi Dht");
    case ValidationKind::Empty:
        return QStringLiteral("No Data For Upload");
    case ValidationKind::TooMany:
        return QStringLiteral("Max 18 Widget!");
    }
    return QString();
}

QString errorchck(const DeviceList &list, const LineSink &diagnostics)
{
    return validateList(list, diagnostics).text;
}

ValidationAnswer validateList(const DeviceList &list, const LineSink &diagnostics)
{
    const auto answer = [](ValidationKind kind) { return ValidationAnswer{kind, validationText(kind)}; };

    std::vector<Decoded> entries;
    entries.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const DeviceEntry &entry = list[i];
        const std::string *data = nullptr;
        if (entry.is_object()) {
            const auto it = entry.find("data");
            if (it != entry.end() && it->is_string())
                data = &it->get_ref<const std::string &>();
        }
        const std::optional<PayloadHead> payload = data ? payloadHead(*data) : std::nullopt;
        if (!payload || payload->size < 3)
            return {ValidationKind::InvalidEntry, validationText(ValidationKind::InvalidEntry, int(i + 1))};
        entries.push_back({data, typeCodeOf(payload->bytes[0]), payload->bytes[2]});
    }

    int dht = 0;
    int rgb = 0;
    int remotes = 0;
    for (const Decoded &entry : std::as_const(entries)) {
        if (entry.type == TypeCode::Dht)
            ++dht;
        else if (entry.type == TypeCode::Rgb)
            ++rgb;
        else if (entry.type == TypeCode::Remote || entry.type == TypeCode::IrHub)
            ++remotes;
    }

    // Every clash is counted twice, once from each side; only whether there
    // is one matters.
    const SharedPins found = sharedPins(entries);
    if (diagnostics) {
        const bool full = entries.size() <= std::size_t(ErrorchckFullListing);
        const qint64 written = writePairs(entries, found, full ? found.pairs : ErrorchckListedPairs, diagnostics);
        if (written < found.pairs)
            diagnostics(QStringLiteral("%1 more pairs share a main pin").arg(found.pairs - written));
        diagnostics(QString::number(found.clashes) + QStringLiteral("samegpio"));
    }

    const std::size_t n = entries.size();
    if (found.clashes > 0)
        return answer(ValidationKind::SamePin);
    if (remotes >= 2)
        return answer(ValidationKind::MultiRemotes);
    if (rgb >= 2)
        return answer(ValidationKind::MultiRgb);
    if (dht >= 2)
        return answer(ValidationKind::MultiDht);
    if (n == 0)
        return answer(ValidationKind::Empty);
    if (n >= 33)
        return answer(ValidationKind::TooMany);
    return answer(ValidationKind::Ok);
}
