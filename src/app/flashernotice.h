#pragma once

#include <QString>

// What follows "Error: " on the console when the flasher cannot be started:
// the system's reason, then the program it looked for and the setting that
// names it, so the user knows what to install or where to point.
QString flasherNotStartedText(const QString &program, const QString &reason);
