// The device list as a JSON text, through the widget description builder.
// Validation normally runs first; the builder must still stay sound on any
// list, since the command line's "describe" reads files as they are.

#include "fuzzcheck.h"

#include "cloud/widgetbuilder.h"
#include "model/payload.h"

namespace {

// The entry without its "idc", which the build may write.
nlohmann::ordered_json withoutId(const DeviceEntry &entry)
{
    nlohmann::ordered_json copy = entry;
    if (copy.is_object())
        copy.erase("idc");
    return copy;
}

// Items numbered 0, 1, 2 ... in order, as texts.
void checkNumbered(const nlohmann::ordered_json &items)
{
    FUZZ_CHECK(items.is_array());
    int expected = 0;
    for (const nlohmann::ordered_json &item : items) {
        FUZZ_CHECK(item.is_object() && item.contains("id"));
        FUZZ_CHECK(item["id"] == std::to_string(expected++));
    }
}

bool knownCode(int code)
{
    static const QList<int> codes{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 16, 17};
    return codes.contains(code);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Result<nlohmann::ordered_json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    const std::optional<DeviceList> original = deviceListFromJson(*json);
    if (!original)
        return 0;
    DeviceList list = *original;
    const Result<WidgetBuild, WidgetBuildError> result = createwidget(list);
    (void)toCompactJson(result.ok() ? result->description : nlohmann::ordered_json());

    FUZZ_CHECK(list.size() == original->size());
    // Only "idc" changes, and only in the entries the walk reached.
    const std::size_t reached = result.ok() ? list.size() : std::size_t(result.error().position);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i < reached)
            FUZZ_CHECK(withoutId(list[i]) == withoutId((*original)[i]));
        else
            FUZZ_CHECK(list[i] == (*original)[i]);
    }
    if (!result.ok()) {
        FUZZ_CHECK(result.error().position >= 0 && std::size_t(result.error().position) < list.size());
        FUZZ_CHECK(!result.error().reason.isEmpty());
        return 0;
    }

    const WidgetBuild &build = *result;
    const nlohmann::ordered_json &description = build.description;
    FUZZ_CHECK(description.is_object() && description.size() == 6);
    const char *members[] = {"type", "Icon", "settings", "switchs", "sensors", "suppurt"};
    auto member = description.begin();
    for (const char *name : members)
        FUZZ_CHECK((member++).key() == name);
    static const QStringList kinds{QStringLiteral("1socket"), QStringLiteral("2socket"), QStringLiteral("3switch"),
                                   QStringLiteral("4switch"), QStringLiteral("6switch"), QStringLiteral("8switch"),
                                   QStringLiteral("Dimmer"),  QStringLiteral("color"),   QStringLiteral("curtain"),
                                   QStringLiteral("irhub"),   QStringLiteral("Automtion")};
    FUZZ_CHECK(kinds.contains(QString::fromStdString(description["type"].get<std::string>())));
    const std::string icon = description["Icon"].get<std::string>();
    FUZZ_CHECK(icon == "75" || icon == "58" || icon == "16");
    FUZZ_CHECK(description["settings"].size() == 2);
    checkNumbered(description["switchs"]);
    checkNumbered(description["sensors"]);

    // Feature codes: each at most once, in the order 2, 0, 1, 3, c.
    const std::string order = "201 3c";
    std::size_t last = 0;
    bool first = true;
    for (const nlohmann::ordered_json &code : description["suppurt"]) {
        const std::string text = code.get<std::string>();
        FUZZ_CHECK(text.size() == 1 && text != " ");
        const std::size_t at = order.find(text);
        FUZZ_CHECK(at != std::string::npos && (first || at > last));
        last = at;
        first = false;
    }

    // The payload texts are the "data" of the entries of known type codes,
    // in list order; ids go to the entries that made an item, in order.
    QStringList expectedPayloads;
    for (const DeviceEntry &entry : list) {
        const std::optional<Payload> payload = entryPayload(entry);
        FUZZ_CHECK(payload && !payload->isEmpty());
        if (knownCode(payload->at(0)))
            expectedPayloads << *entryText(entry, "data");
    }
    FUZZ_CHECK(build.payloads == expectedPayloads);
    int previous = -1;
    for (const EntryId &id : build.ids) {
        FUZZ_CHECK(id.position > previous && std::size_t(id.position) < list.size());
        previous = id.position;
        FUZZ_CHECK(entryText(list[std::size_t(id.position)], "idc") == id.id);
    }
    return 0;
}
