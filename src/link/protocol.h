#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The device's serial protocol: JSON texts, each written as one byte per
// character followed by a zero byte.

// The key request; the device answers with its "getkey" event.
inline QString keyRequestText()
{
    return QStringLiteral("{\"type\":\"getkey\"}");
}

// One byte per character (the low 8 bits of its UTF-16 code unit), then a
// zero byte. Nothing else: no line end, no length.
inline QByteArray deviceFrame(QStringView text)
{
    QByteArray frame;
    frame.reserve(text.size() + 1);
    for (const QChar character : text)
        frame.append(char(character.unicode() & 0xFF));
    frame.append('\0');
    return frame;
}
