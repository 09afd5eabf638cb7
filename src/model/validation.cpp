#include "model/validation.h"

#include "model/payload.h"

#include <string>
#include <vector>

namespace {

// Byte 0 and byte 2 of each entry, once decoded. The text stays in the
// entry; it becomes a QString only when a diagnostic line quotes it.
struct Decoded
{
    const std::string *data = nullptr;
    int type = 0;
    int mainPin = 0;
};

} // namespace

QString errorchck(const DeviceList &list, const LineSink &diagnostics)
{
    const auto write = [&](const QString &line) {
        if (diagnostics)
            diagnostics(line);
    };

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
            return QStringLiteral("Invalid Device Data In Entry ") + QString::number(i + 1);
        entries.push_back({data, payload->bytes[0], payload->bytes[2]});
    }

    int dht = 0;
    int rgb = 0;
    int remotes = 0;
    for (const Decoded &entry : std::as_const(entries)) {
        if (entry.type == 0)
            ++dht;
        else if (entry.type == 3)
            ++rgb;
        else if (entry.type == 5 || entry.type == 7)
            ++remotes;
    }

    // Every ordered pair: a clash is found twice, once from each side; only
    // whether there is one matters.
    int clashes = 0;
    for (std::size_t a = 0; a < entries.size(); ++a) {
        for (std::size_t b = 0; b < entries.size(); ++b) {
            if (a == b)
                continue;
            const Decoded &first = entries[a];
            const Decoded &second = entries[b];
            if (second.type == 16 || first.type == 9 || second.type == 9 || first.mainPin != second.mainPin)
                continue;
            if (diagnostics) {
                write(QString::fromStdString(*first.data));
                write(QString::fromStdString(*second.data));
                write(QStringLiteral("id") + QString::number(b));
                write(QStringLiteral("id") + QString::number(a));
            }
            if (first.mainPin != PayloadValue::Serial && first.type != 16)
                ++clashes;
        }
    }
    write(QString::number(clashes) + QStringLiteral("samegpio"));

    const std::size_t n = entries.size();
    if (clashes > 0)
        return QStringLiteral("You Use Same Gpios(pin) Try Change!!");
    if (remotes >= 2)
        return QStringLiteral("Multi Remotes");
    if (rgb >= 2)
        return QStringLiteral("Multi Rgb");
    if (dht >= 2)
        return QStringLiteral("Multi Dht");
    if (n == 0)
        return QStringLiteral("No Data For Upload");
    if (n >= 33)
        return QStringLiteral("Max 18 Widget!");
    return QString(ErrorchckOk);
}
