#pragma once

#include <QList>

#include <optional>

// Boards per hour over the last hour of a run. A rate from a handful of
// boards or a few minutes says nothing (four boards done together in a
// minute are not 240 an hour), so none is given until the run has done
// `minBoards` boards and lasted `minSpanMs`.
class BoardRate
{
public:
    static constexpr int minBoards = 5;
    static constexpr qint64 minSpanMs = 5 * 60 * 1000;
    static constexpr qint64 windowMs = 60 * 60 * 1000;

    // A run starts at `ms` (any clock, in milliseconds) with no boards.
    void start(qint64 ms);
    // A board was done at `ms`.
    void add(qint64 ms);
    // Boards per hour at `ms`, rounded; none yet while the run is too young
    // or has too few boards.
    std::optional<int> perHour(qint64 ms) const;

private:
    qint64 m_startMs = 0;
    int m_boards = 0;
    QList<qint64> m_recent; // the boards of the last window, oldest first
};
