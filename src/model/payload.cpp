#include "model/payload.h"

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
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
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(high * 16 + low);
    }
    return bytes;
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
