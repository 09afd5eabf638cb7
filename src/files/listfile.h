#pragma once

#include "model/deviceentry.h"

#include <QString>

#include <optional>

class CliContext;

// Reads the device list of a FILE argument. A file whose first character
// after white space (and a UTF-8 byte-order mark) is "[" is a plain JSON
// list; anything else is taken as an .ixo file and deciphered with the
// installation's file key. On failure the reason is written to standard
// error and nothing is answered (exit code 2 for the caller).
std::optional<DeviceList> readDeviceListFile(CliContext &context, const QString &path);
