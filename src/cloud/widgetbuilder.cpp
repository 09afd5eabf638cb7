/*
 * Turns a device list into a dashboard description, the payload texts to send and a record of the
 * ids handed out. createwidget() walks the entries once: byte 0 of a payload picks the item
 * helper, the item joins the switches or the sensors, and the cases that call writeId() put its id
 * into the entry as "idc". Switches and sensors count their ids separately, both from 0. The two
 * arrays and a few flags filled by the walk then decide the features, kind and icon, so those
 * steps must follow it. The first unreadable entry ends the build with its position.
 */
#include "cloud/widgetbuilder.h"

#include "model/payload.h"
#include "model/typecode.h"

#include <array>
#include <string>

using nlohmann::ordered_json;

namespace {

// Ids are written as decimal text, so 3 becomes "3" both in an item and in an entry's "idc".
std::string number(int value)
{
    return std::to_string(value);
}

// A member copied as the entry holds it, whatever its type; a missing member
// stays null, as the entry has nothing to give.
ordered_json member(const DeviceEntry &entry, const char *key)
{
    if (!entry.is_object())
        return nullptr;
    const auto it = entry.find(key);
    return it == entry.end() ? ordered_json() : *it;
}

// A member the item needs as text: anything else stops the build.
// ASCII text is taken as it is; other text goes through QString as entry
// texts do elsewhere, which writes badly formed UTF-8 the same way.
Result<std::string> requiredText(const DeviceEntry &entry, const char *key, const char *kind)
{
    // Points into the entry, so nothing is copied before the return. It stays null for a
    // non-object, a missing key and a value of another type, which all end in the same failure.
    const std::string *text = nullptr;
    if (entry.is_object()) {
        const auto it = entry.find(key);
        if (it != entry.end() && it->is_string())
            text = &it->get_ref<const std::string &>();
    }
    if (!text)
        return Failure{QStringLiteral("%1 entry has no text \"%2\"").arg(QLatin1StringView(kind), QLatin1StringView(key))};
    for (const char c : *text) {
        // char may be signed: the byte 0xC3 could then read as -61 and pass for ASCII, while the
        // cast makes it 195.
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromStdString(*text).toStdString();
    }
    return *text;
}

// An empty object with room for `count` members, so adding them does not
// move the ones already there.
ordered_json objectFor(std::size_t count)
{
    ordered_json item = ordered_json::object();
    // An ordered_json object keeps its members in a vector in the order they were added, so it can
    // reserve, and the order of assignments in the helpers is the order of the output.
    item.get_ref<ordered_json::object_t &>().reserve(count);
    return item;
}

// Reads one byte, or fails when the payload is too short: with a size of 4, index 3 is read and
// index 4 fails. Only the size is checked at run time, so a caller that needs a higher index must
// raise the static_assert with it.
Result<int> payloadByte(const PayloadHead &payload, int index, const char *kind)
{
    static_assert(PayloadHead::Capacity > 4, "the builder reads bytes 0, 1 and 4");
    if (index >= payload.size)
        return Failure{QStringLiteral("%1 payload has no byte %2").arg(QLatin1StringView(kind)).arg(index)};
    return payload.bytes[std::size_t(index)];
}

// The type and start value come from the case in createwidget(); `ranged` adds limits of 0 to 100
// %. Name and icon can be null, as member() never fails. Switch items spell "icon", "min" and
// "max" in lower case where sensor items use capitals. JSON keys are case-sensitive, so mind this
// before sharing code between the two.
ordered_json switchItem(const DeviceEntry &entry, const char *type, int id, const char *value, bool ranged)
{
    ordered_json item = objectFor(9);
    item["name"] = member(entry, "name");
    item["type"] = type;
    item["acctype"] = "switch";
    item["id"] = number(id);
    item["value"] = value;
    item["icon"] = member(entry, "Icon");
    if (ranged) {
        item["min"] = "0";
        item["max"] = "100";
        item["Units"] = "%";
    }
    return item;
}

// Takes name and icon as texts already checked by requiredText(), not an entry as switchItem()
// does, because the hub's item is made after the walk.
ordered_json hubItem(const std::string &name, const std::string &icon, int id)
{
    ordered_json item = objectFor(10);
    item["name"] = name;
    item["type"] = "irhub";
    item["acctype"] = "switch";
    item["id"] = number(id);
    item["value"] = "0";
    item["icon"] = icon;
    item["min"] = "0";
    item["max"] = "100";
    item["Units"] = "%";
    return item;
}

// Serves both the Dht case and ds18b20Item(). It sets 9 members but makes room for 11: the other
// two are the "step" and "vari" that ds18b20Item() adds.
ordered_json temperatureItem(const std::string &name, int id)
{
    ordered_json item = objectFor(11);
    item["name"] = name;
    item["type"] = "numerical";
    item["Max"] = "60";
    item["Min"] = "1";
    item["Icon"] = "47";
    item["Units"] = "C";
    item["acctype"] = "sensor";
    item["id"] = number(id);
    item["value"] = "35";
    return item;
}

// Partner of temperatureItem() in the Dht case, where it takes the next id: a temperature with id
// 4 is followed by a humidity with id 5.
ordered_json humidityItem(int id)
{
    ordered_json item = objectFor(9);
    item["name"] = "Humidity";
    item["type"] = "numerical";
    item["Max"] = "100";
    item["Min"] = "0";
    item["Icon"] = "47";
    item["Units"] = "%";
    item["acctype"] = "sensor";
    item["id"] = number(id);
    item["value"] = "100";
    return item;
}

// The type "bool" is what later puts "3" among the features. The Contact case does not set
// `measuring`, so contacts alone give no "c".
ordered_json contactItem(const DeviceEntry &entry, int id)
{
    ordered_json item = objectFor(9);
    item["name"] = member(entry, "name");
    item["type"] = "bool";
    item["Icon"] = member(entry, "Icon");
    item["acctype"] = "sensor";
    item["id"] = number(id);
    item["value"] = "false";
    item["Min"] = "0";
    item["Max"] = "1";
    item["Units"] = "Units";
    return item;
}

// `kind` is byte 4 of the payload and picks unit and limits. With Min "5" and Max "50", kind 1
// gives 0 to 100 in %, kind 2 gives 5 to 50 in C, and any other value gives 5 to 50 in V.
Result<ordered_json> analogItem(const DeviceEntry &entry, int kind, int id)
{
    // Every analog entry must hold its limits as texts; percentage readings
    // then show fixed ones, NTC and voltage ones the limits the user set.
    Result<std::string> minText = requiredText(entry, "Min", "analog sensor");
    if (!minText)
        return minText.error();
    Result<std::string> maxText = requiredText(entry, "Max", "analog sensor");
    if (!maxText)
        return maxText.error();
    std::string min = std::move(*minText);
    std::string max = std::move(*maxText);
    std::string units = kind == 2 ? "C" : "V";
    if (kind == 1) {
        min = "0";
        max = "100";
        units = "%";
    }
    ordered_json item = objectFor(9);
    item["name"] = member(entry, "name");
    item["type"] = "numerical";
    item["Icon"] = member(entry, "Icon");
    item["acctype"] = "sensor";
    item["id"] = number(id);
    item["value"] = "1";
    item["Min"] = min;
    item["Max"] = max;
    item["Units"] = units;
    return item;
}

Result<ordered_json> serialSensorItem(const DeviceEntry &entry, int id)
{
    const char *kind = "serial sensor";
    std::array<std::string, 5> texts;
    // The order must match the names in the structured binding below, since texts[i] holds the
    // value of keys[i]. Swapping two keys here alone would still compile and would swap, say, the
    // limits.
    const std::array<const char *, 5> keys{"Min", "Max", "Unit", "step", "vari"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Result<std::string> text = requiredText(entry, keys[i], kind);
        if (!text)
            return text.error();
        texts[i] = std::move(*text);
    }
    const auto &[min, max, unit, step, vari] = texts;
    ordered_json item = objectFor(11);
    item["name"] = member(entry, "name");
    item["type"] = vari == "bool" ? "bool" : "numerical";
    item["Icon"] = member(entry, "Icon");
    item["acctype"] = "sensor";
    item["id"] = number(id);
    item["value"] = "1";
    item["Min"] = min;
    item["Max"] = max;
    item["Units"] = unit;
    item["step"] = step;
    // "double" and "bool" pass through and anything else becomes "int": a "vari" of "float" is
    // written as "int", with the type "numerical".
    item["vari"] = (vari == "double" || vari == "bool") ? vari : std::string("int");
    return item;
}

// The id is part of the name, so several sensors from one entry get different names: id 2 gives
// "temperature 2".
ordered_json ds18b20Item(int id)
{
    ordered_json item = temperatureItem("temperature " + number(id), id);
    item["step"] = "1";
    item["vari"] = "double";
    return item;
}

// The value is a JSON boolean, unlike the values of the items, which are texts such as "0" or
// "false".
ordered_json setting(const char *id, const char *name)
{
    ordered_json item = objectFor(4);
    item["type"] = "b";
    item["value"] = true;
    item["id"] = id;
    item["name"] = name;
    return item;
}

// True when at least one item has one of the types; an empty array gives false. The items are
// const here, and operator[] on a const object must not be given a missing key, so an item helper
// has to set "type".
bool hasType(const ordered_json &items, std::initializer_list<const char *> types)
{
    for (const ordered_json &item : items) {
        for (const char *type : types) {
            if (item["type"] == type)
                return true;
        }
    }
    return false;
}

// The device kind when every switch item is a plain on/off switch.
const char *kindBySwitchCount(std::size_t count)
{
    // Counts without a kind of their own, such as 5 and 7, fall to the general one.
    switch (count) {
    case 1: return "1socket";
    case 2: return "2socket";
    case 3: return "3switch";
    case 4: return "4switch";
    case 6: return "6switch";
    case 8: return "8switch";
    default: return "Automtion";
    }
}

} // namespace

Result<WidgetBuild, WidgetBuildError> createwidget(DeviceList &deviceList)
{
    WidgetBuild build;
    ordered_json switchs = ordered_json::array();
    ordered_json sensors = ordered_json::array();
    // The next free ids. An item is built with the current value and the counter moves on
    // afterwards, so no id repeats within its array, though a switch and a sensor can share one.
    int switchId = 0;
    int sensorId = 0;
    bool remote = false;
    bool measuring = false;
    bool hub = false;
    std::string hubName;
    std::string hubIcon;

    // The written id stays in the entry itself; a value that is not an object
    // cannot take it, which never stops the build.
    auto writeId = [&](int position, int id) {
        // The record copies the text before it is moved into the entry; the other way round it
        // would read a moved-from string.
        std::string text = number(id);
        build.ids.append({position, QString::fromLatin1(text.data(), qsizetype(text.size()))});
        DeviceEntry &entry = deviceList[std::size_t(position)];
        if (entry.is_object())
            entry["idc"] = std::move(text);
    };

    for (int position = 0; position < int(deviceList.size()); ++position) {
        // Adds the entry's position to a helper's plain Failure, since the helpers do not know
        // where in the list they are.
        const auto failed = [position](const Failure &failure) { return WidgetBuildError{position, failure.reason}; };
        const DeviceEntry &entry = deviceList[std::size_t(position)];
        const std::string *data = nullptr;
        if (entry.is_object()) {
            const auto it = entry.find("data");
            if (it != entry.end() && it->is_string())
                data = &it->get_ref<const std::string &>();
        }
        if (!data)
            return failed({QStringLiteral("\"data\" is not a text")});
        const std::optional<PayloadHead> payload = payloadHead(*data);
        if (!payload)
            return failed({QStringLiteral("\"data\" is not hex text: ") + QString::fromStdString(*data)});
        // Taken now: writing "idc" below can move the entry's members.
        // Hex digits only, once decoded.
        const QString dataText = QString::fromLatin1(data->data(), qsizetype(data->size()));
        // Byte 0 is the type code. The word "the" completes the message for a payload of size 0:
        // "the payload has no byte 0".
        const Result<int> type = payloadByte(*payload, 0, "the");
        if (!type)
            return failed(type.error());

        // A case that ends in break keeps its payload through the append after the switch, even
        // when it adds no item; continue skips that append. A new case has to choose between the
        // two.
        switch (typeCodeOf(*type)) {
        case TypeCode::Dht:
            // One entry makes two items here, so it uses up two ids and gets no "idc".
            sensors.push_back(temperatureItem("temperature", sensorId));
            sensors.push_back(humidityItem(sensorId + 1));
            sensorId += 2;
            measuring = true;
            break;
        case TypeCode::Contact:
            sensors.push_back(contactItem(entry, sensorId));
            writeId(position, sensorId++);
            break;
        case TypeCode::Relay:
            switchs.push_back(switchItem(entry, "bool", switchId, "0", false));
            writeId(position, switchId++);
            break;
        case TypeCode::Rgb:
            switchs.push_back(switchItem(entry, "rgb", switchId, "987987", false));
            writeId(position, switchId++);
            break;
        case TypeCode::Dimmer:
            switchs.push_back(switchItem(entry, "percentcont", switchId, "10", true));
            writeId(position, switchId++);
            break;
        case TypeCode::Latching:
            switchs.push_back(switchItem(entry, "latching", switchId, "0", true));
            writeId(position, switchId++);
            break;
        case TypeCode::Fan:
            switchs.push_back(switchItem(entry, "percentcont", switchId, "0", true));
            writeId(position, switchId++);
            break;
        case TypeCode::Remote:
            remote = true;
            break;
        case TypeCode::IrHub: {
            Result<std::string> name = requiredText(entry, "name", "IR hub");
            if (!name)
                return failed(name.error());
            Result<std::string> icon = requiredText(entry, "Icon", "IR hub");
            if (!icon)
                return failed(icon.error());
            // Only noted here, because the hub's id has to follow those of all the switches. If
            // the list holds several hubs, the last one's name and icon are kept and one item is
            // made.
            hub = true;
            hubName = std::move(*name);
            hubIcon = std::move(*icon);
            break;
        }
        case TypeCode::WifiLed:
        case TypeCode::PairingButton:
        case TypeCode::StopInput:
            break;
        case TypeCode::AnalogSensor: {
            const Result<int> kind = payloadByte(*payload, 4, "analog sensor");
            if (!kind)
                return failed(kind.error());
            Result<ordered_json> item = analogItem(entry, *kind, sensorId);
            if (!item)
                return failed(item.error());
            sensors.push_back(std::move(*item));
            writeId(position, sensorId++);
            measuring = true;
            break;
        }
        case TypeCode::SerialSensor: {
            Result<ordered_json> item = serialSensorItem(entry, sensorId);
            if (!item)
                return failed(item.error());
            sensors.push_back(std::move(*item));
            writeId(position, sensorId++);
            measuring = true;
            break;
        }
        case TypeCode::Ds18b20: {
            const Result<int> count = payloadByte(*payload, 1, "DS18b20");
            if (!count)
                return failed(count.error());
            // Byte 1 is the number of sensors: with sensorId at 1 and a count of 3, the ids 1, 2
            // and 3 are used and the next sensor gets 4. A count of 0 adds no item, yet the entry
            // still counts as measuring.
            for (int i = 0; i < *count; ++i)
                sensors.push_back(ds18b20Item(sensorId++));
            measuring = true;
            break;
        }
        default:
            // Functions the dashboard does not show, and codes without a
            // function, are passed over without a word.
            continue;
        }
        build.payloads.append(dataText);
    }

    // A hub can also drive the switches of this device, which the remote
    // feature announces.
    if (hub) {
        if (hasType(switchs, {"bool", "percentcont", "latching", "rgb"}))
            remote = true;
        // switchId is now one past the last switch, so after two relays with ids 0 and 1 the hub
        // gets 2.
        switchs.push_back(hubItem(hubName, hubIcon, switchId));
    }

    ordered_json features = ordered_json::array();
    std::string kind = "Automtion";
    std::string icon = "16";
    if (!switchs.empty()) {
        // The remote feature needs a switch item: with sensors alone the flag has no effect.
        if (remote)
            features.push_back("2");
        if (hasType(switchs, {"bool", "percentcont", "latching", "rgb"}))
            features.push_back("0");
        // The hub is already in the array with its type "irhub", so a hub beside two relays makes
        // this false and the kind stays general, while the two relays alone give "2socket".
        bool allBool = true;
        for (const ordered_json &item : switchs)
            allBool = allBool && item["type"] == "bool";
        kind = allBool ? kindBySwitchCount(switchs.size()) : "Automtion";
        // A single item that is not on/off takes its kind from its type. For a lone relay no
        // branch matches and "1socket" stays.
        if (switchs.size() == 1) {
            const ordered_json &type = switchs.front()["type"];
            if (type == "percentcont")
                kind = "Dimmer";
            else if (type == "rgb")
                kind = "color";
            else if (type == "latching")
                kind = "curtain";
            else if (type == "irhub")
                kind = "irhub";
        }
        icon = "75";
    }
    // The later assignments win, so the order of these blocks matters: switches alone keep icon
    // "75", sensors alone get "58", both together "16", and an empty dashboard keeps the starting
    // values.
    if (!sensors.empty()) {
        kind = "Automtion";
        icon = "58";
    }
    if (!switchs.empty() && !sensors.empty()) {
        features.push_back("1");
        kind = "Automtion";
        icon = "16";
    }
    if (hasType(sensors, {"bool"}))
        features.push_back("3");
    if (measuring)
        features.push_back("c");

    // The arrays are moved out below, so whatever reads them has to come before this point.
    ordered_json &description = build.description;
    description["type"] = kind;
    description["Icon"] = icon;
    description["settings"] = ordered_json::array({setting("0", "Notifictions"), setting("1", "Alarms")});
    description["switchs"] = std::move(switchs);
    description["sensors"] = std::move(sensors);
    description["suppurt"] = std::move(features);
    return build;
}
