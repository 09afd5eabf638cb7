#pragma once

#include "model/deviceentry.h"
#include "model/payload.h"

#include <QString>
#include <QStringList>

#include <optional>

// The defaults of a device added from the palette. Pure: the caller appends
// the entry and writes the diagnostic lines.

// The 7-byte default payload of type code `id` with main pin `v` on `chip`.
// Nothing for a latching device (code 6) on a chip without pin tables: it
// takes its pins from the chip's lists.
std::optional<Payload> defaultPayload(int id, int v, const QString &chip);

// Default "name" and "Icon" texts of a new entry of type code `id`.
QString defaultName(int id);
QString defaultIcon(int id);

struct AddOutcome
{
    // The new entry: "data", "name", "Icon", "Min", "Max", "Unit", and for a
    // serial sensor "step" and "vari", in that order. Nothing when the row is
    // not usable or the chip has no pins for a latching device.
    std::optional<DeviceEntry> entry;
    // What the add operation writes to the console: the decoded row and the
    // new entry without "step" and "vari", or why nothing was added.
    QStringList diagnostics;
};

// Builds the entry for a palette row's JSON text (members "id" and "v" are
// read, both decimal integer texts of a byte value) on `chip`.
AddOutcome addDefaults(const QString &rowJson, const QString &chip);
