#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Writes an executable shell script that stands in for the flasher and
// answers its path ("" when it cannot be written). `index` keeps the names
// of several scripts in one folder apart.
inline QString writeFlasherScript(const QTemporaryDir &dir, int index, const QByteArray &body)
{
    const QString path = dir.filePath(QStringLiteral("flasher%1.sh").arg(index));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
