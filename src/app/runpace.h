#pragma once

#include "app/boardrate.h"

#include <QString>

#include <optional>

// A run's pace as people read it, at its end. A rate taken over a few
// boards or a few minutes says nothing (four boards in 0.4 s are not "36000
// per hour"), so it is given past BoardRate's bounds only: the live rate
// of the production view and this one agree on when a rate means
// something.
namespace RunPace {

// Boards per hour over the whole run, rounded, once at least
// BoardRate::minBoards boards have been done over at least
// BoardRate::minSpanMs; nothing before.
std::optional<int> boardsPerHour(int boards, qint64 elapsedMs);

// "12.3 s", "4 min 05 s", "2 h 07 min".
QString elapsedText(qint64 ms);

} // namespace RunPace
