#pragma once

#include "model/deviceentry.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The .ixo file: the device list as compact JSON (members and value types as
// held), enciphered and written as Base64 text with no line end.

struct IxoText
{
    std::optional<QString> text;
    QString error;
};

IxoText deviceListToIxo(const DeviceList &deviceList, const QByteArray &key, const QByteArray &iv);

struct IxoList
{
    // The device list; only when the whole text decoded and parsed as a
    // JSON array.
    std::optional<DeviceList> deviceList;
    // The decrypted text, when decryption got that far (shown to the user
    // even when it does not parse).
    std::optional<QString> plain;
    QString error;
};

IxoList deviceListFromIxo(const QString &text, const QByteArray &key, const QByteArray &iv);

// The save dialog's suggested name, "device_" + chip type + ".ixo", with the
// characters that file names forbid replaced by "_".
QString suggestedFileName(const QString &chipType);

// The chip a file name names when it is the save dialog's suggestion for a
// chip of the pin tables (device_ESP32.ixo gives ESP32); nothing otherwise.
// `fileName` may carry a folder.
std::optional<QString> chipFromSuggestedFileName(const QString &fileName);

// Why the installation's file key and IV cannot be used (the settings' own
// finding first), or empty when they can. Never holds the key itself.
QString fileKeyProblem(const QByteArray &key, const QByteArray &iv, const QString &settingsError = {});
