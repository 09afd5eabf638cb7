#pragma once

#include "files/listfile.h"
#include "model/deviceentry.h"

#include <QString>

#include <optional>

class CliContext;

// Reads the device list of a FILE argument (files/listfile.h), taking the
// file key from the settings only when the file is an .ixo file. On failure
// the reason is written to standard error and nothing is answered (exit code
// 2 for the caller).
std::optional<DeviceList> readDeviceListFile(CliContext &context, const QString &path);

// The installation's file key, from the settings (read on first use).
IxoFileKey settingsFileKey(CliContext &context);
