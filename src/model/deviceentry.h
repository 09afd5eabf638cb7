#pragma once

#include "model/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

// One function of the device: an ordered JSON object whose members keep the
// order in which they were added or read. Members are normally texts, but an
// entry loaded from a file holds whatever the file holds, so every reader
// checks the value type before using it.
using DeviceEntry = nlohmann::ordered_json;

// The device list, in the order in which entries were added; a 0-based
// position names an entry.
using DeviceList = std::vector<DeviceEntry>;

// The member `key` when it is a JSON text; nothing when it is missing or of
// another type.
std::optional<QString> entryText(const DeviceEntry &entry, std::string_view key);

// Sets the member `key` to a JSON text, keeping its place when it exists and
// appending it otherwise. Does nothing when `entry` is not an object.
void setEntryText(DeviceEntry &entry, std::string_view key, const QString &value);

// Compact JSON text (no white space, members in order). Never throws: text
// that is not valid UTF-8 is written with U+FFFD in place of the bad bytes.
QByteArray toCompactJson(const nlohmann::ordered_json &value);
QString toCompactJsonText(const nlohmann::ordered_json &value);

// Parses UTF-8 JSON text; a failure holds the parser's reason. Text nested
// more than 256 levels deep, or holding a zero byte, is refused.
Result<nlohmann::ordered_json> parseJson(QByteArrayView utf8);

// A device list from parsed JSON: an array of values, taken as they are.
// Nothing when the value is not an array.
std::optional<DeviceList> deviceListFromJson(const nlohmann::ordered_json &value);
nlohmann::ordered_json deviceListToJson(const DeviceList &list);

inline std::string toStdString(const QString &text) { return text.toStdString(); }
inline QString fromStdString(const std::string &text) { return QString::fromStdString(text); }
