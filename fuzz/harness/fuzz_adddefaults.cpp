// The add operation's defaults: a palette row's JSON text on one of the
// chips. Input: one chip selector byte, then the row's text.

#include "fuzzcheck.h"

#include "model/adddefaults.h"
#include "model/validation.h"

namespace {

const QString chips[] = {QStringLiteral("ESP8266"), QStringLiteral("ESP32"), QStringLiteral("ESP32C3"),
                         QStringLiteral("ESP32S3"), QStringLiteral("ESP32H2")};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input = fuzzBytes(data, size);
    if (input.isEmpty())
        return 0;
    const QString &chip = chips[static_cast<unsigned char>(input[0]) % std::size(chips)];
    const AddOutcome outcome = addDefaults(QString::fromUtf8(input.sliced(1)), chip);
    // The console always hears what happened.
    FUZZ_CHECK(!outcome.diagnostics.isEmpty());
    if (!outcome.entry)
        return 0;

    const DeviceEntry &entry = *outcome.entry;
    // The decoded row and the new entry.
    FUZZ_CHECK(outcome.diagnostics.size() == 2);
    const std::optional<Payload> payload = entryPayload(entry);
    FUZZ_CHECK(payload && payload->size() == 7);
    FUZZ_CHECK(*entryText(entry, "data") == byteListToHexString(*payload)); // lower case, two digits a byte
    const int id = payload->at(0);
    for (const int value : *payload)
        FUZZ_CHECK(value >= 0 && value <= 255);
    // A latching device needs the chip's pin tables.
    if (id == 6)
        FUZZ_CHECK(chip != u"ESP32H2");
    else
        FUZZ_CHECK(payload->at(5) == ((id == 2 || id == 3 || id == 4) ? 200 : chip == u"ESP8266" ? 17 : 5));

    // Members in their order; "step" and "vari" only for a serial sensor.
    std::vector<std::string> keys;
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        FUZZ_CHECK(it->is_string());
        keys.push_back(it.key());
    }
    std::vector<std::string> expected{"data", "name", "Icon", "Min", "Max", "Unit"};
    if (id == 16) {
        expected.push_back("step");
        expected.push_back("vari");
    }
    FUZZ_CHECK(keys == expected);
    FUZZ_CHECK(*entryText(entry, "name") == defaultName(id) && *entryText(entry, "Icon") == defaultIcon(id));
    // The diagnostic line shows the entry without "step" and "vari".
    DeviceEntry shown = entry;
    shown.erase("step");
    shown.erase("vari");
    FUZZ_CHECK(outcome.diagnostics.last() == toCompactJsonText(shown));

    // What the add operation makes, validation can read.
    FUZZ_CHECK(validateList(DeviceList{entry}).kind != ValidationKind::InvalidEntry);
    return 0;
}
