/*
 * Cuts raw process output into lines and finds the progress figure in a line. Between calls the
 * splitter keeps the unfinished line and whether the last byte was "\r", so feed() takes chunks
 * cut anywhere; finish() belongs after the last one.
 */
#include "link/flasherlines.h"

#include <QRegularExpression>
#include <QString>

#include <cmath>

QList<QByteArray> LineSplitter::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    for (const char byte : bytes) {
        // Fed "a\r" and then "\nb\n", the first call returns "a" and the second only "b": the flag
        // swallows the "\n".
        const bool afterCarriageReturn = std::exchange(m_afterCarriageReturn, false);
        if (byte == '\n') {
            if (!afterCarriageReturn)
                lines << std::exchange(m_pending, {});
        } else if (byte == '\r') {
            lines << std::exchange(m_pending, {});
            m_afterCarriageReturn = true;
        } else {
            m_pending.append(byte);
        }
    }
    return lines;
}

std::optional<QByteArray> LineSplitter::finish()
{
    m_afterCarriageReturn = false;
    if (m_pending.isEmpty())
        return std::nullopt;
    return std::exchange(m_pending, {});
}

std::optional<int> flashPercent(QStringView line)
{
    // Removed before matching, as a code between the number and "%" would hide the figure.
    static const QRegularExpression colourCodes(QStringLiteral("\\x1b\\[[0-9;?]*[A-Za-z]"));
    static const QRegularExpression percent(QStringLiteral("(\\d{1,3}(?:\\.\\d+)?)\\s?%"));
    QString plain = line.toString();
    plain.remove(colourCodes);
    std::optional<int> found;
    auto matches = percent.globalMatch(plain);
    while (matches.hasNext()) {
        const double value = matches.next().captured(1).toDouble();
        // The last match up to 100 wins, rounded down: "84.8%" gives 84, while "250%" is passed
        // over.
        if (value <= 100.0)
            found = int(std::floor(value));
    }
    return found;
}
