#pragma once

#include <QString>

#include <optional>

// The value rules of the entry property dialogs, without widgets.

// The analog kind of payload byte 4, held as decimal text, as the kind
// selector shows it: "0" "Voltage", "1" "percentage", "2" "NTC", "200"
// "none", anything else as it is.
QString analogKindText(const QString &kind);

// The code an analog kind option stands for: "Voltage" "0", "percentage"
// "1", "NTC" "2", anything else "0".
QString analogKindCode(const QString &option);

// A "Min" or "Max" text read as a decimal integer ("007" is 7); nothing
// when it is not one (the dialog then opens with the field empty).
std::optional<qint64> parseLimit(const QString &text);

// The step slider runs from 0.1 to 1.0 in tenths; its positions are 1 to 10.
inline constexpr int StepPositions = 10;
// The slider position of a "step" text: the number rounded to the nearest
// tenth; nothing when the text is not a number from 0.1 to 1.0.
std::optional<int> stepPosition(const QString &step);
// The step text of a slider position, with one decimal ("0.5", "1.0").
QString stepText(int position);

// Keeps only the digits 0 to 9: what a Min or Max field accepts.
QString digitsOnly(const QString &text);
// The Unit field keeps at most 3 characters: a longer text is cut back to
// its first 3.
QString limitUnit(const QString &text);
inline constexpr int UnitLength = 3;
