#pragma once

#include "model/deviceentry.h"

#include <QList>
#include <QString>

// Which entries the upload's validation finds sharing a main pin (payload
// byte 2): two entries clash when their main pins are equal, the value is
// not 210 ("Serial"), and neither is a Wi-Fi LED (type 9) or a serial sensor
// (type 16). The validation answers ValidationKind::SamePin exactly when
// this finds a shared pin; this says which.
struct SharedPin
{
    int pin = 0;
    QList<int> positions; // 0-based, ascending, two or more
};

// Every shared main pin, in the order of the first entry that uses it.
// Entries whose "data" does not decode take no part (validation refuses
// them before it looks at pins).
QList<SharedPin> sharedMainPins(const DeviceList &list);

// How a message names the entry at `position`: counted from 1 as the
// validation's messages count, with its name, or its palette text when it
// has none: entry 2 "Switch", entry 3 (pairing button).
QString entryLabel(const DeviceList &list, int position);

// How a message lists entries: "a", "a and b", "a, b and c".
QString joinAnd(const QStringList &parts);

// One line per shared pin, for example
// Pin 5 is the main pin of entry 1 "DHT" and entry 2 "Switch"
QString describeSharedPin(const SharedPin &shared, const DeviceList &list);
