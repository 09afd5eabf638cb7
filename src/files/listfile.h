#pragma once

#include "model/deviceentry.h"
#include "model/provisioningtemplate.h"
#include "model/result.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The installation's .ixo key, asked for only when a file turns out to be an
// .ixo file (the command line reads its settings only then). The source
// fails with the settings' own finding when they hold no usable key.
struct IxoFileKey
{
    QByteArray key;
    QByteArray iv;
};
using IxoFileKeySource = std::function<Result<IxoFileKey>()>;

// Reads the device list of a file as the command line's check reads it: a
// file whose first character after white space (and a UTF-8 byte-order mark)
// is "[" is a plain JSON list; anything else is taken as an .ixo file and
// deciphered with the installation's file key. The failure says why, without
// the path.
Result<DeviceList> readDeviceListFile(const QString &path, const IxoFileKeySource &fileKey);

// A production template from a list file (read as above) and the chip it is
// made for; named after the file, without its folder and last extension.
Result<ProvisioningTemplate> readTemplateFile(const QString &path, const QString &chip,
                                              const IxoFileKeySource &fileKey);
