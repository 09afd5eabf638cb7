#pragma once

#include "link/portinfo.h"

#include <QList>

// Reads the system's serial ports with what it knows of each: the adapter's
// own description, maker, serial number and USB identifiers, and what sits
// behind the port. Takes tens of milliseconds on a busy machine (the
// system walks all its terminals), so the window reads it off its thread.
QList<PortInfo> scanSystemPorts();
