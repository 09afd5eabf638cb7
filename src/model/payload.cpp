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
    // QByteArray::fromHex passes over what is not a digit; a payload text is
    // digits only, in pairs, or nothing.
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        if (hexDigit(c.unicode()) < 0)
            return std::nullopt;
    }
    const QByteArray decoded = QByteArray::fromHex(text.toLatin1());
    Payload bytes;
    bytes.reserve(decoded.size());
    for (const char byte : decoded)
        bytes.append(static_cast<unsigned char>(byte));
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
    QByteArray raw;
    raw.reserve(bytes.size());
    for (const int value : bytes) {
        // Every writer gives byte values; anything else is written in full,
        // never cut to a byte.
        if (value < 0 || value > 255) {
            QString text;
            for (const int each : bytes)
                text += QString::number(each, 16).rightJustified(2, u'0');
            return text;
        }
        raw.append(char(value));
    }
    return QString::fromLatin1(raw.toHex());
}

std::optional<Payload> entryPayload(const DeviceEntry &entry)
{
    const std::optional<QString> data = entryText(entry, "data");
    if (!data)
        return std::nullopt;
    return hexStringToList(*data);
}
