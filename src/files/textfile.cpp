/*
 * Carries whole files between disk and memory, each call opening and closing the file itself and
 * turning a Qt file error into a Failure with the system's text.
 */
#include "files/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

Result<QByteArray> readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{file.errorString()};
    // One byte more than the limit is asked for: exactly 16 MiB passes, while a longer file shows
    // itself without being read whole.
    QByteArray bytes = file.read(MaxTextFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return Failure{file.errorString()};
    if (bytes.size() > MaxTextFileSize)
        return Failure{QStringLiteral("the file is larger than %1 MiB").arg(MaxTextFileSize / (1024 * 1024))};
    return bytes;
}

Result<void> writeTextFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            return Failure{file.errorString()};
        return {};
    }
    QSaveFile file(path);
    // A QSaveFile destroyed without a successful commit() drops its temporary file, so a failure
    // in this chain leaves the old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Failure{file.errorString()};
    return {};
}
