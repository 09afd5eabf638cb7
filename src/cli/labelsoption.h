#pragma once

#include "app/devicelabel.h"
#include "model/result.h"

#include <optional>

class CliContext;
struct ProvisioningRecord;

// --labels DIR, as provision and records take it: the label settings with
// DIR as their folder, checked before anything is done; nothing when the
// option is not given; the failure says what is wrong (a label setting,
// a folder that cannot be written).
Result<std::optional<LabelSettings>> labelsOption(CliContext &context);

// Writes the label of a done record; the line to tell, "PORT: label PATH"
// or "PORT: no label: WHY", and whether it was written.
struct LabelLine
{
    QString text;
    bool written = false;
};
LabelLine writeRecordLabel(const ProvisioningRecord &record, const LabelSettings &labels);
