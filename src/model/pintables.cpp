/*
 * Answers which pin numbers a chip offers for a role, as texts ready for a menu. One table, built
 * on first use and shared by both lookups, holds an output and an analog list per chip; a lookup
 * scans it for the exact chip name and then picks by role. The input list is not stored but
 * derived from the outputs, so a change to a chip's outputs changes both.
 */
#include "model/pintables.h"

namespace {

struct ChipPins
{
    QLatin1StringView chip;
    QStringList outputs;
    QStringList analog;
};

QStringList numbers(std::initializer_list<int> values)
{
    QStringList list;
    list.reserve(qsizetype(values.size()));
    for (int value : values)
        list << QString::number(value);
    return list;
}

// Gives 0 to 21 and then 33 to 48, 38 pins in all; 22 to 32 are left out.
QStringList esp32s3Outputs()
{
    QStringList list;
    for (int pin = 0; pin <= 21; ++pin)
        list << QString::number(pin);
    for (int pin = 33; pin <= 48; ++pin)
        list << QString::number(pin);
    return list;
}

const QList<ChipPins> &chips()
{
    static const QList<ChipPins> table = {
        {QLatin1StringView("ESP8266"), numbers({16, 5, 4, 0, 2, 14, 12, 13, 15, 3, 1}), numbers({17})},
        {QLatin1StringView("ESP32"),
         numbers({36, 39, 34, 35, 32, 33, 25, 26, 27, 14, 12, 13, 23, 22, 1, 3, 21, 19, 18, 5, 17, 16, 4, 2, 15}),
         numbers({36, 39, 34, 35, 32, 33, 37, 38})},
        {QLatin1StringView("ESP32C3"), numbers({0, 1, 2, 3, 4, 5, 6, 19, 18, 7, 8, 9, 10, 20, 21}),
         numbers({2, 3, 0, 1, 5, 4})},
        {QLatin1StringView("ESP32S3"), esp32s3Outputs(),
         numbers({4, 5, 6, 7, 15, 16, 17, 18, 8, 3, 9, 10, 11, 12, 13, 14, 1, 2, 20, 19})},
    };
    return table;
}

} // namespace

QStringList gettype(const QString &role, const QString &chip)
{
    for (const ChipPins &pins : chips()) {
        if (pins.chip != chip)
            continue;
        if (role == u"o")
            return pins.outputs;
        // The + builds a new list, so "none" is not added to the shared table.
        if (role == u"i")
            return pins.outputs + QStringList{QString(NoPinItem)};
        if (role == u"a")
            return pins.analog;
        return {};
    }
    return {};
}

QStringList knownChips()
{
    QStringList names;
    for (const ChipPins &pins : chips())
        names << QString(pins.chip);
    return names;
}
