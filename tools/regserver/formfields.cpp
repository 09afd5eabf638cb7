/*
 * Splits a form body at "&" and each pair at its first "=", and only then decodes name and value,
 * so that an escaped %26 or %3D stays data.
 */
#include "formfields.h"

namespace {
QByteArray decodePart(QByteArray part)
{
    // Must precede the percent-decoding, or a plus sent as %2B would turn into a space: "a+b%2Bc"
    // gives "a b+c".
    part.replace('+', ' ');
    return QByteArray::fromPercentEncoding(part);
}
} // namespace

QList<QPair<QByteArray, QByteArray>> decodeFormFields(const QByteArray &body)
{
    QList<QPair<QByteArray, QByteArray>> fields;
    if (body.isEmpty())
        return fields;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            fields.append({decodePart(pair), QByteArray()});
        else
            fields.append({decodePart(pair.left(equals)), decodePart(pair.mid(equals + 1))});
    }
    return fields;
}
