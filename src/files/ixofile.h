#pragma once

#include "model/deviceentry.h"

#include "model/result.h"

#include <QByteArray>
#include <QString>

// The .ixo file: the device list as compact JSON (members and value types as
// held), enciphered and written as Base64 text with no line end.

Result<QString> deviceListToIxo(const DeviceList &deviceList, const QByteArray &key, const QByteArray &iv);

// Reading a file goes in two steps, since the decrypted text is shown to
// the user even when it does not parse: decryptIxoText(), then
// deviceListFromPlainText(), which takes the plain text only when it parses
// as a JSON array. A text that does not decipher or parse (a wrong key, a
// cut or damaged file) fails with the cipher's or the parser's reason
// followed by IxoDamagedHint; a key or IV of the wrong size says so alone.
Result<QString> decryptIxoText(const QString &text, const QByteArray &key, const QByteArray &iv);
Result<DeviceList> deviceListFromPlainText(const QString &plain);

// The likely cause of a file that does not decipher: nothing in the file
// tells a wrong key from damage.
inline constexpr QLatin1StringView IxoDamagedHint("the file is damaged, or was saved with another fileKey/fileIv");

// The save dialog's suggested name, "device_" + chip type + ".ixo", with the
// characters that file names forbid replaced by "_".
QString suggestedFileName(const QString &chipType);

// The chip a file name names when it is the save dialog's suggestion for a
// chip of the pin tables (device_ESP32.ixo gives ESP32); nothing otherwise.
// `fileName` may carry a folder.
std::optional<QString> chipFromSuggestedFileName(const QString &fileName);

// Whether the installation's file key and IV can be used; the failure says
// why not, never holding the key itself.
Result<void> checkFileKey(const QByteArray &key, const QByteArray &iv);
