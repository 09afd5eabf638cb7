// The device list as a JSON text (a file or the command line's list),
// through the upload's validation.

#include "fuzzcheck.h"

#include "model/payload.h"
#include "model/validation.h"

#include <QRegularExpression>

namespace {

bool knownAnswer(const QString &answer, std::size_t entries)
{
    static const QStringList fixed{QStringLiteral("ok"),
                                   QStringLiteral("You Use Same Gpios(pin) Try Change!!"),
                                   QStringLiteral("Multi Remotes"),
                                   QStringLiteral("Multi Rgb"),
                                   QStringLiteral("Multi Dht"),
                                   QStringLiteral("No Data For Upload"),
                                   QStringLiteral("Max 18 Widget!")};
    if (fixed.contains(answer))
        return true;
    static const QRegularExpression invalid(QStringLiteral("^Invalid Device Data In Entry ([1-9][0-9]*)$"));
    const QRegularExpressionMatch match = invalid.match(answer);
    return match.hasMatch() && match.captured(1).toULongLong() <= entries;
}

// Every ordered pair compared, as the check is defined: the number of pairs
// written out and of clashes. Only for short lists.
std::pair<qint64, qint64> pairwise(const DeviceList &list)
{
    qint64 pairs = 0;
    qint64 clashes = 0;
    for (std::size_t a = 0; a < list.size(); ++a) {
        for (std::size_t b = 0; b < list.size(); ++b) {
            if (a == b)
                continue;
            const Payload first = *entryPayload(list[a]);
            const Payload second = *entryPayload(list[b]);
            if (second[0] == 16 || first[0] == 9 || second[0] == 9 || first[2] != second[2])
                continue;
            ++pairs;
            if (first[2] != PayloadValue::Serial && first[0] != 16)
                ++clashes;
        }
    }
    return {pairs, clashes};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Result<nlohmann::ordered_json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    const std::optional<DeviceList> list = deviceListFromJson(*json);
    if (!list)
        return 0;
    const QByteArray before = toCompactJson(deviceListToJson(*list));

    QStringList lines;
    const QString answer = errorchck(*list, [&](const QString &line) { lines << line; });
    FUZZ_CHECK_WHY(knownAnswer(answer, list->size()), answer);
    // The answer does not depend on whether anyone reads the diagnostics.
    FUZZ_CHECK(errorchck(*list) == answer);
    // The kind callers decide on goes with the text shown.
    const ValidationAnswer typed = validateList(*list);
    FUZZ_CHECK(typed.text == answer);
    FUZZ_CHECK(typed.ok() == (answer == QLatin1StringView("ok")));
    // The check leaves the list as it was.
    FUZZ_CHECK(toCompactJson(deviceListToJson(*list)) == before);

    if (answer.startsWith(QLatin1StringView("Invalid Device Data"))) {
        FUZZ_CHECK(typed.kind == ValidationKind::InvalidEntry);
        FUZZ_CHECK(lines.isEmpty());
        return 0;
    }
    // Four lines a pair, then the count; a long list lists only the first
    // pairs and says how many more there were.
    FUZZ_CHECK(!lines.isEmpty() && lines.last().endsWith(QLatin1StringView("samegpio")));
    const qint64 clashes = lines.last().chopped(8).toLongLong();
    FUZZ_CHECK((answer == QLatin1StringView("You Use Same Gpios(pin) Try Change!!")) == (clashes > 0));
    FUZZ_CHECK((typed.kind == ValidationKind::SamePin) == (clashes > 0));
    if (list->size() <= std::size_t(ErrorchckFullListing)) {
        FUZZ_CHECK((lines.size() - 1) % 4 == 0);
        const auto [pairs, expectedClashes] = pairwise(*list);
        FUZZ_CHECK(pairs == (lines.size() - 1) / 4);
        FUZZ_CHECK(clashes == expectedClashes);
    } else {
        FUZZ_CHECK(lines.size() <= 4 * ErrorchckListedPairs + 2);
        if (list->size() <= 64) {
            const auto [pairs, expectedClashes] = pairwise(*list);
            FUZZ_CHECK(clashes == expectedClashes);
            if (pairs > ErrorchckListedPairs)
                FUZZ_CHECK(lines.at(lines.size() - 2)
                           == QStringLiteral("%1 more pairs share a main pin").arg(pairs - ErrorchckListedPairs));
        }
    }
    return 0;
}
