// The registration's form body and the server's answer. Input: the
// answer's content type, the access code and the device key as the first
// three lines; the rest is both the widget description and the answer's
// body.

#include "fuzzcheck.h"

#include "cloud/registration.h"

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Form un-escaping: "+" is a space, "%XX" a byte. Nothing when a "%" has
// no two hex digits after it.
std::optional<QByteArray> unescape(QByteArrayView escaped)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%') {
            if (i + 2 >= escaped.size() || !isHexDigit(escaped[i + 1]) || !isHexDigit(escaped[i + 2]))
                return std::nullopt;
            bytes.append(QByteArray::fromHex(escaped.sliced(i + 1, 2).toByteArray()));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return bytes;
}

// Escaped text holds letters, digits, "-._~", "+" and "%" with two
// upper-case hex digits, nothing else; and un-escaping gives the bytes back.
void checkEscaped(QByteArrayView bytes, QByteArrayView escaped)
{
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                           || c == '.' || c == '_' || c == '~' || c == '+';
        if (c == '%') {
            FUZZ_CHECK(i + 2 < escaped.size() && isHexDigit(escaped[i + 1]) && isHexDigit(escaped[i + 2]));
            i += 2;
        } else {
            FUZZ_CHECK(plain);
        }
    }
    FUZZ_CHECK(unescape(escaped) == bytes.toByteArray());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input = fuzzBytes(data, size);
    checkEscaped(input, formEscape(input));

    QList<QByteArrayView> parts;
    qsizetype at = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype end = input.indexOf('\n', at);
        if (end < 0)
            break;
        parts << input.sliced(at, end - at);
        at = end + 1;
    }
    if (parts.size() < 3)
        return 0;
    const QByteArrayView rest = input.sliced(at);
    const QString accessCode = QString::fromUtf8(parts[1]);
    const QString deviceKey = QString::fromUtf8(parts[2]);

    // Three fields, in order; each value comes back whole.
    const QByteArray body = registrationBody(accessCode, deviceKey, rest);
    const QList<QByteArray> fields = body.split('&');
    FUZZ_CHECK(fields.size() == 3);
    FUZZ_CHECK(fields[0].startsWith("api=") && fields[1].startsWith("key=") && fields[2].startsWith("type="));
    FUZZ_CHECK(unescape(fields[0].mid(4)) == accessCode.toUtf8());
    FUZZ_CHECK(unescape(fields[1].mid(4)) == deviceKey.toUtf8());
    FUZZ_CHECK(unescape(fields[2].mid(5)) == rest.toByteArray());

    // The answer: without a charset it reads as ISO-8859-1, which never fails.
    // A parameter's name may come in any case ("chArset").
    const QByteArray contentType = parts[0].toByteArray();
    const Result<QString> decoded = decodeResponseBody(rest.toByteArray(), contentType);
    if (!contentType.toLower().contains("charset"))
        FUZZ_CHECK(decoded && *decoded == QString::fromLatin1(rest));
    const Result<QString> utf8 = decodeResponseBody(rest.toByteArray(), "text/plain; charset=utf-8");
    // UTF-8 reads exactly the bytes that are valid UTF-8.
    FUZZ_CHECK(utf8.ok() == rest.isValidUtf8());
    return 0;
}
