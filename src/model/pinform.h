#pragma once

#include "model/deviceentry.h"
#include "model/payload.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The pin editor's form without any widget: which rows a payload has, what
// each row shows and offers, and which byte a pick stores. The sheet draws
// these rows and hands every pick back here.

// How a row turns its byte into the shown text and a handed-on pick into a
// byte value.
enum class PinRule {
    Decimal,       // the byte in decimal; the pick parsed as a decimal integer
    Level,         // 0 "Active_HIGH", else "Active_LOW"
    RelayLevel,    // as Level, but byte 6 reads 0 when the payload has only 6 bytes
    OutputSerial,  // 210 "Serial", else decimal; "Serial" stores 210
    InputMode,     // 0 "Push", else "Switch"
    LedPin,        // 200 "none", else decimal
    RemoteKind,    // 42 "rf", else "ir"; "rf" stores 42, anything else 0
    TrueFalse,     // 1 "true", else "false"; "true" stores 1, anything else 0
    Reverse,       // 0 "false", else "true"; "true" stores 1, anything else 0
    ResistorValue, // the byte times 500; a value stores value / 500, at most 50
    FanAnalog,     // 55 "none", else decimal; "none" or "200" stores 55
    Count,         // decimal; the pick stores the number limited to 1 ... 8
};

struct PinRow
{
    QString title;
    int byte = 0;
    PinRule rule = PinRule::Decimal;
    bool pins = false;   // the choices come from one of the chip's pin lists
    QString pinRole;     // that list's role in the pin tables ("o", "i", "a"); "" for other rows
    QStringList choices; // menu texts, in menu order
    QString current;     // the current value as the row shows it ("" when the byte is missing)
};

// "0" ... "50" and "0", "500", ... "25000".
QStringList generateResistorValues();
QStringList generateResistorValuesres();

// The payload the editor works on: a payload of fewer than 6 bytes gets two
// bytes of value 0 appended (4 become 6, 5 become 7).
Payload extendForEditing(Payload payload);

// The rows of the form for a payload (already extended) and a chip text, in
// the order the sheet shows them. Type codes without rows give none.
QList<PinRow> pinFormRows(const Payload &payload, const QString &chip);

// The selector's translation of a picked menu text into the text handed to
// the row ("none" -> "200", "Active_LOW" -> "1", "DHT22" -> "22", ...).
QString translatePick(const QString &picked);

// The text a selector shows for a value or lists for a choice: "200" reads
// "none", everything else as it is.
QString displayValue(const QString &value);

// The byte a row stores for a handed-on text; nothing when the text is not a
// value the row can store.
std::optional<int> encodePick(const PinRow &row, const QString &handedOn);

// The payload after a pick of the menu text `picked` in `row`: nothing when
// the row's byte lies beyond the payload's end or the text cannot be stored.
std::optional<Payload> applyPick(const Payload &payload, const PinRow &row, const QString &picked);

// Pins that other entries use as their main pin (byte 2), each with the
// names of those entries, in list order. The entry at `except` (the one being
// edited), serial sensors (their byte 2 is no pin), "Serial" (210) and
// entries whose data does not decode are left out. An entry without a name
// is named by its card template, or by its 1-based position. A pin that
// more than MaxNamedPinUsers entries use (a loaded file may hold thousands)
// names the first ones and ends with how many more there are ("12 more").
QMap<int, QStringList> mainPinUsers(const DeviceList &list, int except);
inline constexpr int MaxNamedPinUsers = 32;

// The menu label of a choice: "5 (used by Switch)" when `users` holds pin 5,
// otherwise the choice as the menu lists it.
QString choiceLabel(const QString &choice, const QMap<int, QStringList> &users);
