#include "link/objectsplit.h"

namespace {

// Between two messages the device may leave line ends, spaces or the zero
// byte that ends a frame.
bool isFiller(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\0';
}

// The position just past the "}" that closes the object opening at `from`,
// or -1 when the text ends first.
qsizetype objectEnd(QStringView text, qsizetype from)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            if (c == u'\\')
                ++i; // the escaped character cannot end the string
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

} // namespace

ObjectSplit splitObjects(QStringView text)
{
    ObjectSplit split;
    qsizetype at = 0;
    while (at < text.size() && text[at] == u'{') {
        const qsizetype end = objectEnd(text, at);
        if (end < 0)
            break;
        split.objects << text.sliced(at, end - at);
        at = end;
        while (at < text.size() && isFiller(text[at]))
            ++at;
    }
    split.rest = text.sliced(at);
    return split;
}
