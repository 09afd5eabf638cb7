/*
 * Keeps completion times for a sliding hour and scales their count to an hourly rate.
 */
#include "app/boardrate.h"

#include <algorithm>
#include <cmath>

void BoardRate::start(qint64 ms)
{
    m_startMs = ms;
    m_boards = 0;
    m_recent.clear();
}

void BoardRate::add(qint64 ms)
{
    ++m_boards;
    m_recent.append(ms);
    // What fell out of the window is never read again.
    const auto kept = std::find_if(m_recent.cbegin(), m_recent.cend(), [ms](qint64 at) { return at > ms - windowMs; });
    // Relies on ascending times: everything before the first kept one goes.
    m_recent.erase(m_recent.cbegin(), kept);
}

std::optional<int> BoardRate::perHour(qint64 ms) const
{
    const qint64 span = std::min(ms - m_startMs, windowMs);
    if (m_boards < minBoards || span < minSpanMs)
        return std::nullopt;
    const auto inWindow = std::count_if(m_recent.cbegin(), m_recent.cend(), [ms](qint64 at) { return at > ms - windowMs; });
    // In a run's first hour the span is its age: 6 boards in 10 minutes give 36.
    return int(std::lround(double(inWindow) * double(windowMs) / double(span)));
}
