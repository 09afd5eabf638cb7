#pragma once

#include "files/listfile.h"
#include "model/deviceentry.h"
#include "model/result.h"
#include "model/validation.h"

#include <QString>

class CliContext;

// Reads the device list of a FILE argument (files/listfile.h), taking the
// file key from the settings only when the file is an .ixo file. A failure's
// reason is the line for standard error (exit code 2 for the caller).
Result<DeviceList> readDeviceListFile(CliContext &context, const QString &path);

// The installation's file key, from the settings (read on first use).
Result<IxoFileKey> settingsFileKey(CliContext &context);
// After a validation answer: when pins clash, writes on standard error each
// shared pin and the entries that share it (the answer itself is printed by
// the command). Nothing for other kinds.
void explainRefusal(CliContext &context, const DeviceList &list, ValidationKind refusal);
