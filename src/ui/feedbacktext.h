#pragma once

#include "app/fileoutcome.h"
#include "model/deviceentry.h"
#include "model/pinclash.h"

#include <QString>

// The window's own words beside the system's texts: the note after a save
// or a load from the app bar, and what a card says while a refused upload
// marks it.

// "Saved to /home/ana/device_ESP32.ixo", or why a file was not saved or
// not loaded.
QString fileNoteText(const FileOutcome &outcome);

// What the card at `position` says while `shared` marks it, for example
// Shares pin 5 with entry 3 "Fan": give one of them another pin
QString sharedPinText(const SharedPin &shared, const DeviceList &list, int position);
