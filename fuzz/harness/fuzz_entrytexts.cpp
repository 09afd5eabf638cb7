// The property dialogs' value rules and the card texts: the input as a text
// typed into a field or stored in an entry, and, when it is a JSON object,
// as an entry the card describes.

#include "fuzzcheck.h"

#include "model/entryprops.h"
#include "ui/cardtext.h"

namespace {

void checkFieldRules(const QString &text)
{
    const QString kind = analogKindText(text);
    FUZZ_CHECK(!kind.isEmpty() || text.isEmpty());
    const QString code = analogKindCode(text);
    FUZZ_CHECK(code == u"0" || code == u"1" || code == u"2");
    // The selector's text for a code it hands on names that code again.
    FUZZ_CHECK(analogKindCode(analogKindText(code)) == code);

    // A Min or Max field keeps digits only, and nothing else changes them.
    const QString digits = digitsOnly(text);
    FUZZ_CHECK(digitsOnly(digits) == digits);
    for (const QChar c : digits)
        FUZZ_CHECK(c >= u'0' && c <= u'9');
    FUZZ_CHECK(digits.size() <= text.size());
    if (const std::optional<qint64> limit = parseLimit(digits); limit)
        FUZZ_CHECK(*limit >= 0);

    // The Unit field holds at most three characters, the first ones typed.
    const QString unit = limitUnit(text);
    FUZZ_CHECK(unit.size() <= UnitLength && text.startsWith(unit));
    FUZZ_CHECK(limitUnit(unit) == unit);

    // The step slider: any text lands on one of its positions or on none,
    // and a position's text comes back to the same position.
    if (const std::optional<int> position = stepPosition(text); position) {
        FUZZ_CHECK(*position >= 1 && *position <= StepPositions);
        FUZZ_CHECK(stepPosition(stepText(*position)) == position);
    }
}

void checkSection(const CardSection &section)
{
    for (const CardGroup &group : section.groups) {
        FUZZ_CHECK(!group.isEmpty());
        for (const QStringList &column : group) {
            FUZZ_CHECK(!column.isEmpty());
            for (const QString &text : column)
                FUZZ_CHECK(!text.isEmpty());
        }
    }
}

void checkCard(const DeviceEntry &entry)
{
    const CardContent card = describeCard(entry);
    FUZZ_CHECK(card.iconIndex >= -1 && card.iconIndex <= 83);
    FUZZ_CHECK(card.idText.startsWith(QLatin1StringView("id:")));
    checkSection(card.section);
    const std::optional<Payload> payload = entryPayload(entry);
    if (!payload || payload->isEmpty()) {
        // Nothing says which card it is: it still shows, marked invalid, so
        // the user can find and remove it.
        FUZZ_CHECK(card.typeCode == -1 && card.invalid && card.layout == CardContent::Layout::General);
        return;
    }
    FUZZ_CHECK(card.typeCode == payload->at(0));
    FUZZ_CHECK((card.layout == CardContent::Layout::Empty) == card.templateName.isEmpty());
    FUZZ_CHECK(card.invalid == card.section.invalid);
    // A payload of 7 bytes holds every byte a card shows.
    if (payload->size() >= 7)
        FUZZ_CHECK(!card.invalid);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input = fuzzBytes(data, size);
    checkFieldRules(QString::fromUtf8(input));
    if (const Result<nlohmann::ordered_json> json = parseJson(input); json) {
        checkCard(*json);
        // The same entry with its payload cut short, as older files hold it.
        if (json->is_object() && entryText(*json, "data")) {
            DeviceEntry shorter = *json;
            setEntryText(shorter, "data", entryText(*json, "data")->left(6));
            checkCard(shorter);
        }
    }
    return 0;
}
