#include "model/payload.h"

namespace {
int hexDigit(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

std::optional<Payload> hexStringToList(QStringView text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    Payload bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i].unicode());
        const int low = hexDigit(text[i + 1].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(high * 16 + low);
    }
    return bytes;
}

std::optional<PayloadHead> payloadHead(std::string_view text)
{
    // A byte outside ASCII is never a hex digit, so UTF-8 text fails here
    // whenever its UTF-16 form would.
    if (text.size() % 2 != 0)
        return std::nullopt;
    PayloadHead head;
    head.size = qsizetype(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(char16_t(static_cast<unsigned char>(text[i])));
        const int low = hexDigit(char16_t(static_cast<unsigned char>(text[i + 1])));
        if (high < 0 || low < 0)
            return std::nullopt;
        if (i / 2 < std::size_t(PayloadHead::Capacity))
            head.bytes[i / 2] = high * 16 + low;
    }
    return head;
}

QString byteListToHexString(const Payload &bytes)
{
    QString text;
    text.reserve(bytes.size() * 2);
    for (int value : bytes)
        text += QString::number(value, 16).rightJustified(2, u'0');
    return text;
}

std::optional<Payload> entryPayload(const DeviceEntry &entry)
{
    const std::optional<QString> data = entryText(entry, "data");
    if (!data)
        return std::nullopt;
    return hexStringToList(*data);
}
