#pragma once

#include "model/result.h"

#include <QByteArray>
#include <QString>

// Whole-file reads and writes of device lists and .ixo texts, shared by the
// window and the command line.

// The largest file read: a full list is a few kilobytes, so anything larger
// is not a device list, and an endless source (a device such as /dev/zero)
// ends here instead of filling the memory.
inline constexpr qint64 MaxTextFileSize = 16 * 1024 * 1024;

// The file's bytes.
Result<QByteArray> readTextFile(const QString &path);

// Replaces the file's content with `bytes`. A regular file (or a new one) is
// written beside itself and renamed over the old one, so a failure half-way
// leaves the earlier content as it was; anything else that exists (a device,
// a pipe) is written to directly, never replaced.
Result<void> writeTextFile(const QString &path, const QByteArray &bytes);
