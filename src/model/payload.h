#pragma once

#include "model/deviceentry.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>

// A payload: the byte values (0 to 255) that an entry's "data" text encodes.
// Byte 0 is the type code.
using Payload = QList<int>;

// Decodes hex text, two digits a byte, either case. Fails as a whole (no
// partial list) on an odd length or a pair that is not hexadecimal.
std::optional<Payload> hexStringToList(QStringView text);

// The first bytes of a payload and its length, decoded from an entry's
// "data" text as stored (UTF-8) without a list on the heap: for the checks
// that read only the leading bytes of every entry. Accepts and refuses
// exactly the texts hexStringToList does.
struct PayloadHead
{
    static constexpr qsizetype Capacity = 8;
    qsizetype size = 0;
    std::array<int, Capacity> bytes{};
};
std::optional<PayloadHead> payloadHead(std::string_view text);

// Two lower-case hex digits a value, no separators.
QString byteListToHexString(const Payload &bytes);

// The payload of an entry's "data" member; nothing when it is missing, not a
// text or does not decode.
std::optional<Payload> entryPayload(const DeviceEntry &entry);

// Special byte values.
namespace PayloadValue {
inline constexpr int NoPin = 200;
inline constexpr int FanNoPin = 55;
inline constexpr int Serial = 210;
inline constexpr int Rf = 42;
} // namespace PayloadValue
