#pragma once

#include <QString>

#include <functional>

// Where a pure unit writes its diagnostic lines. The application hands in the
// console; tests collect the lines.
using LineSink = std::function<void(const QString &)>;
