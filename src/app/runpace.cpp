/*
 * Turns a finished run's board count and elapsed milliseconds into a rounded hourly rate and a
 * short duration text.
 */
#include "app/runpace.h"

#include <QtMath>

namespace RunPace {

std::optional<int> boardsPerHour(int boards, qint64 elapsedMs)
{
    if (boards < BoardRate::minBoards || elapsedMs < BoardRate::minSpanMs)
        return std::nullopt;
    // 3.6e6 is the milliseconds in an hour: 50 boards in 600000 ms give 300.
    return qRound(double(boards) * 3.6e6 / double(elapsedMs));
}

QString elapsedText(qint64 ms)
{
    ms = qMax<qint64>(ms, 0);
    if (ms < 60 * 1000)
        return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
    const qint64 seconds = ms / 1000;
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

} // namespace RunPace
