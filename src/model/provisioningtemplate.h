#pragma once

#include "model/deviceentry.h"
#include "model/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a production run puts on every device: a device list that passed
// validation and whose pins all exist on the chip it is made for.
//
// Its identity is its name and the SHA-256 of its content. The content is
// the list as an .ixo file holds it (compact JSON, members in order, values
// as held) without the entries' "idc" members: those are written by every
// upload and say nothing about the configuration, so a list saved before or
// after an upload, read from a JSON file or from an .ixo file, is the same
// template.
class ProvisioningTemplate
{
public:
    const QString &name() const { return m_name; }
    const QString &chip() const { return m_chip; }
    const DeviceList &deviceList() const { return m_list; }
    // Lower-case hex, 64 digits.
    const QString &sha256() const { return m_sha256; }

    // Checks a list for a chip; the refusal names what is wrong (the
    // validation answer, or the entry and the pin that the chip lacks).
    static Result<ProvisioningTemplate> make(const QString &name, DeviceList list, const QString &chip);

private:
    ProvisioningTemplate() = default;

    QString m_name;
    QString m_chip;
    DeviceList m_list;
    QString m_sha256;
};

// The bytes a template's identity is taken from (see above).
QByteArray templateContent(const DeviceList &list);
QString templateSha256(const DeviceList &list);

// Why a device that reports `deviceChip` cannot take the template, or
// nothing when it can.
std::optional<QString> chipMismatch(const ProvisioningTemplate &provisioningTemplate, const QString &deviceChip);
