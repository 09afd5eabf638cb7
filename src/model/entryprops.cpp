#include "model/entryprops.h"

#include <cmath>

QString analogKindText(const QString &kind)
{
    if (kind == u"0")
        return QStringLiteral("Voltage");
    if (kind == u"1")
        return QStringLiteral("percentage");
    if (kind == u"2")
        return QStringLiteral("NTC");
    if (kind == u"200")
        return QStringLiteral("none");
    return kind;
}

QString analogKindCode(const QString &option)
{
    if (option == u"percentage")
        return QStringLiteral("1");
    if (option == u"NTC")
        return QStringLiteral("2");
    return QStringLiteral("0");
}

std::optional<qint64> parseLimit(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<int> stepPosition(const QString &step)
{
    bool ok = false;
    const double value = step.trimmed().toDouble(&ok);
    // A little tolerance so that "0.1" and "1.0" written by other tools count.
    if (!ok || !std::isfinite(value) || value < 0.1 - 1e-9 || value > 1.0 + 1e-9)
        return std::nullopt;
    return qBound(1, int(std::lround(value * StepPositions)), StepPositions);
}

QString stepText(int position)
{
    return QString::number(qBound(1, position, StepPositions) / double(StepPositions), 'f', 1);
}

QString digitsOnly(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

QString limitUnit(const QString &text)
{
    return text.size() > UnitLength ? text.left(UnitLength) : text;
}
