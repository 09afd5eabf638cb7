/*
 * Turns a palette row's JSON text into a finished device entry. addDefaults() parses the row and
 * checks its shape, defaultPayload() lays out the seven payload values, and the entry then
 * receives them as hex text beside the name and icon chosen by type. A step that cannot go on
 * returns early with a diagnostic and leaves the entry unset, so the caller can tell success by
 * the entry alone. Nothing is kept between calls.
 */
#include "model/adddefaults.h"

#include "model/pintables.h"
#include "model/typecode.h"

namespace {

// A member holding a payload byte as decimal text: digits only, 0 to 255.
// Anything else would encode to a payload text of the wrong length.
bool byteMember(const nlohmann::ordered_json &object, const char *key, int &number)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    const std::string &text = it->get_ref<const std::string &>();
    // The length cap keeps the sum below small: three digits reach 999 at most, so the int cannot
    // overflow. Leading zeros pass within it, so "007" reads as 7 while "0007" is refused.
    if (text.empty() || text.size() > 3)
        return false;
    int value = 0;
    for (char c : text) {
        // Signs and spaces are refused here too, so "-1" and "+5" never become numbers.
        if (c < '0' || c > '9')
            return false;
        // "25" goes 2, then 2 * 10 + 5 = 25. "256" also gets through the loop and is stopped by
        // the range check.
        value = value * 10 + (c - '0');
    }
    if (value > 255)
        return false;
    // Written only on success; a refused text leaves the caller's number as it was.
    number = value;
    return true;
}

// A list that is too short and an item that is not an integer both give nothing, so the caller
// needs one test for either. Only the upper end is checked: the index must not be negative.
std::optional<int> pinItem(const QStringList &list, qsizetype index)
{
    if (index >= list.size())
        return std::nullopt;
    bool ok = false;
    const int pin = list[index].toInt(&ok);
    return ok ? std::optional<int>(pin) : std::nullopt;
}

} // namespace

std::optional<Payload> defaultPayload(int id, int v, const QString &chip)
{
    const TypeCode code = typeCodeOf(id);
    // A Dht row with v 5 on "ESP8266" gives id, 1, 5, 13, 11, 17, 0. The chip text is compared
    // exactly, so any other spelling takes the 5.
    Payload payload{id, 1, v, 13, code == TypeCode::Dht ? 11 : 0, chip == u"ESP8266" ? 17 : 5, 0};
    // This must follow the initialisation, because it replaces the value just chosen by chip.
    if (code == TypeCode::Relay || code == TypeCode::Rgb || code == TypeCode::Dimmer)
        payload[5] = PayloadValue::NoPin; // no LED pin
    if (code == TypeCode::Latching) {
        // A latching device starts on the chip's first pins.
        const QStringList outputs = gettype(QStringLiteral("o"), chip);
        const QStringList inputs = gettype(QStringLiteral("i"), chip);
        const std::optional<int> out1 = pinItem(outputs, 0);
        const std::optional<int> out2 = pinItem(outputs, 1);
        // Items 4 to 6 are taken, so the input list needs at least seven entries.
        const std::optional<int> in1 = pinItem(inputs, 4);
        const std::optional<int> in2 = pinItem(inputs, 5);
        const std::optional<int> stop = pinItem(inputs, 6);
        // All five pins are checked before the first is stored, so a partly filled table never
        // yields a half-changed payload.
        if (!out1 || !out2 || !in1 || !in2 || !stop)
            return std::nullopt;
        // Indexes 1 to 6 are all overwritten: of the general defaults only the id stays, and v has
        // no effect on a latching device.
        payload[1] = *out1;
        payload[2] = *out2;
        payload[3] = 0;
        payload[4] = *in1;
        payload[5] = *in2;
        payload[6] = *stop;
    }
    return payload;
}

// A type without a case gets a null string. The space at the end of "Voltage " and "FAN " is part
// of the text.
QString defaultName(int id)
{
    switch (typeCodeOf(id)) {
    case TypeCode::Dht: return QStringLiteral("DHT");
    case TypeCode::Contact: return QStringLiteral("Alarm Sensor");
    case TypeCode::Relay: return QStringLiteral("Switch");
    case TypeCode::Rgb: return QStringLiteral("RGB");
    case TypeCode::Dimmer: return QStringLiteral("Dimmer");
    case TypeCode::Remote: return QStringLiteral("Remote");
    case TypeCode::Latching: return QStringLiteral("latching");
    case TypeCode::IrHub: return QStringLiteral("Ir Hub");
    case TypeCode::AnalogSensor: return QStringLiteral("Voltage ");
    case TypeCode::Fan: return QStringLiteral("FAN ");
    case TypeCode::SerialSensor: return QStringLiteral("Sensor");
    case TypeCode::Ds18b20: return QStringLiteral("Temperature");
    default: return QString();
    }
}

// Dht and Remote have a default name but no case here, so they share "4" with the unknown codes.
QString defaultIcon(int id)
{
    switch (typeCodeOf(id)) {
    case TypeCode::Contact: return QStringLiteral("57");
    case TypeCode::Relay: return QStringLiteral("71");
    case TypeCode::Rgb: return QStringLiteral("79");
    case TypeCode::Dimmer: return QStringLiteral("71");
    case TypeCode::Latching: return QStringLiteral("71");
    case TypeCode::IrHub: return QStringLiteral("71");
    case TypeCode::AnalogSensor: return QStringLiteral("63");
    case TypeCode::Fan: return QStringLiteral("63");
    case TypeCode::SerialSensor: return QStringLiteral("57");
    case TypeCode::Ds18b20: return QStringLiteral("63");
    default: return QStringLiteral("4");
    }
}

AddOutcome addDefaults(const QString &rowJson, const QString &chip)
{
    AddOutcome outcome;
    const Result<nlohmann::ordered_json> row = parseJson(rowJson.toUtf8());
    if (!row) {
        outcome.diagnostics << QStringLiteral("Device row is not JSON: ") + row.error().reason;
        return outcome;
    }
    // Logged before the shape checks, so a row that is refused below still shows in the
    // diagnostics.
    outcome.diagnostics << toCompactJsonText(*row);
    if (!row->is_object()) {
        outcome.diagnostics << QStringLiteral("Device row is not a JSON object");
        return outcome;
    }
    int id = 0;
    int v = 0;
    // Zero is a valid id and pin, so failure is told by the return value and not by the number.
    if (!byteMember(*row, "id", id) || !byteMember(*row, "v", v)) {
        outcome.diagnostics << QStringLiteral("Device row needs \"id\" and \"v\" as decimal texts from 0 to 255");
        return outcome;
    }
    const std::optional<Payload> payload = defaultPayload(id, v, chip);
    if (!payload) {
        outcome.diagnostics << QStringLiteral("No pin table for chip \"") + chip
                + QStringLiteral("\"; the device was not added");
        return outcome;
    }

    DeviceEntry entry = DeviceEntry::object();
    setEntryText(entry, "data", byteListToHexString(*payload));
    setEntryText(entry, "name", defaultName(id));
    setEntryText(entry, "Icon", defaultIcon(id));
    setEntryText(entry, "Min", QStringLiteral("0"));
    setEntryText(entry, "Max", QStringLiteral("100"));
    setEntryText(entry, "Unit", QStringLiteral("V"));
    outcome.diagnostics << toCompactJsonText(entry);
    // Stays below the diagnostic line above, which shows the entry without these two members.
    if (typeCodeOf(id) == TypeCode::SerialSensor) {
        setEntryText(entry, "step", QStringLiteral("1"));
        setEntryText(entry, "vari", QStringLiteral("int"));
    }
    outcome.entry = std::move(entry);
    return outcome;
}
