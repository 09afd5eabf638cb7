#pragma once

#include <QString>

// Texts from devices and servers go to a terminal: no control characters.
inline QString terminalText(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u' ';
    }
    return shown;
}
