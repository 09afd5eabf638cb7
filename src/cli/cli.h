#pragma once

#include <QStringList>

#include <optional>

// When the arguments name a command (options may stand before or after it),
// runs it and answers its exit code; otherwise answers nothing and the
// caller opens the window. Exit codes: 0 success, 1 the job's own refusal,
// 2 usage, file or I/O errors, or no answer from the device.
bool isCommandLine(const QStringList &arguments);
int runCommandLine(const QStringList &arguments);

// Whether the command paints (labels: fonts need a GUI application, which
// then runs on the offscreen platform, with no display).
bool commandPaints(const QStringList &arguments);
