/*
 * Checks a firmware file and hashes its content, giving back either its path, name and digest or
 * the first failure met.
 */
#include "app/provisionsetup.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

Result<FirmwareFile> readFirmwareFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Failure{QStringLiteral("the firmware file ") + path + QStringLiteral(" does not exist")};
    if (!info.isFile())
        return Failure{QStringLiteral("the firmware ") + path + QStringLiteral(" is not a file")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("cannot read the firmware file ") + path + QStringLiteral(": ")
                       + file.errorString()};
    if (file.size() == 0)
        return Failure{QStringLiteral("the firmware file ") + path + QStringLiteral(" is empty")};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the open file to its end; false means a read failed on the way, so the digest of a
    // partly read image is never returned.
    if (!hash.addData(&file))
        return Failure{QStringLiteral("cannot read the firmware file ") + path + QStringLiteral(": ")
                       + file.errorString()};
    // The absolute path still holds if the working directory changes later.
    return FirmwareFile{info.absoluteFilePath(), info.fileName(), QString::fromLatin1(hash.result().toHex())};
}

