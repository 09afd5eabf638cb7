#pragma once

#include <QString>

// The reason of a failed result, "" when it holds its value (a result's
// error() is there only when it failed), for checks and their messages.
template<typename Result>
QString reasonOf(const Result &result)
{
    return result.ok() ? QString() : result.error().reason;
}
