#pragma once

#include "model/deviceentry.h"
#include "model/linesink.h"

#include <QString>

// What the check before an upload found. Callers decide on the kind; the
// text is what the window and the command line show.
enum class ValidationKind {
    Ok,           // "ok": the upload may go on
    InvalidEntry, // an entry's "data" does not give bytes 0 and 2
    SamePin,      // two entries share a main pin (model/pinclash.h says which)
    MultiRemotes, // two or more remote receivers and IR hubs together
    MultiRgb,     // two or more RGB strips
    MultiDht,     // two or more DHT sensors
    Empty,        // nothing to upload
    TooMany,      // more entries than an upload takes
};

struct ValidationAnswer
{
    ValidationKind kind = ValidationKind::Ok;
    QString text;

    bool ok() const { return kind == ValidationKind::Ok; }
};

// The shown text of each kind. InvalidEntry names the entry, counted from 1.
QString validationText(ValidationKind kind, int entryNumber = 0);

// Checks a device list before an upload: the list is not changed.
// Diagnostic lines (the pairs sharing a main pin and the clash count) go to
// `diagnostics` when it is set.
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
ValidationAnswer validateList(const DeviceList &list, const LineSink &diagnostics = {});

// The same check answering only its text: "ok" or the message to show.
QString errorchck(const DeviceList &list, const LineSink &diagnostics = {});

inline constexpr int ErrorchckFullListing = 32;
inline constexpr int ErrorchckListedPairs = 32;

