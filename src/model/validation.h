#pragma once

#include "model/deviceentry.h"
#include "model/linesink.h"

#include <QString>

// Checks a device list before an upload. Answers "ok" or the message to
// show; the list is not changed. Diagnostic lines (the pairs sharing a main
// pin and the clash count) go to `diagnostics` when it is set.
//
// An entry whose "data" is missing, not a text, not hex or shorter than 3
// bytes answers "Invalid Device Data In Entry N" (N counted from 1) before
// any other rule, since the rules below read bytes 0 and 2 of every entry.
//
// Every pair sharing a main pin is written as four lines for a list of up
// to ErrorchckFullListing entries (all that an upload accepts). A longer
// list (a loaded file may hold thousands of entries) gets the first
// ErrorchckListedPairs pairs and one line saying how many more there were;
// its answer and clash count are the same as if every pair had been
// compared.
QString errorchck(const DeviceList &list, const LineSink &diagnostics = {});

inline constexpr int ErrorchckFullListing = 32;
inline constexpr int ErrorchckListedPairs = 32;

// The answer that lets an upload go on.
inline constexpr QLatin1StringView ErrorchckOk("ok");
// The answer when two entries share a main pin (model/pinclash.h says which).
inline constexpr QLatin1StringView ErrorchckSamePin("You Use Same Gpios(pin) Try Change!!");
