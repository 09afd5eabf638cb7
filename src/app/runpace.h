#pragma once

#include <QString>

#include <optional>

// A run's pace as people read it. A rate taken over a few boards or a
// few seconds says nothing (four boards in 0.4 s are not "36000 per
// hour"), so it is given only past both bounds below.
namespace RunPace {

inline constexpr int FewestBoards = 3;
inline constexpr qint64 ShortestMs = 60 * 1000;

// Boards per hour, rounded, once at least FewestBoards have ended over at
// least ShortestMs; nothing before.
std::optional<int> boardsPerHour(int boards, qint64 elapsedMs);

// "12.3 s", "4 min 05 s", "2 h 07 min".
QString elapsedText(qint64 ms);

} // namespace RunPace
