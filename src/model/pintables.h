#pragma once

#include <QString>
#include <QStringList>

// The GPIO pins a chip offers, by role:
//   "o"  output list, offered for most pin choices;
//   "i"  the output list followed by "none", where a pin is optional;
//   "a"  analog inputs.
// Chips are named exactly as the device reports its chip type: "ESP8266",
// "ESP32", "ESP32C3", "ESP32S3" (case matters). Any other role or chip gives
// an empty list. Each call answers a new list; the order is the order of the
// choices in the pin editor and the latching defaults take items by position.
QStringList gettype(const QString &role, const QString &chip);

// The chips the pin tables describe, in table order.
QStringList knownChips();

// The item that stands for "no pin" at the end of every input list.
inline constexpr QLatin1StringView NoPinItem("none");
