#pragma once

class QApplication;
#include <QStringList>

// Sets up and shows the main window; answers the event loop's exit code.
int runWindow(QApplication &application, const QStringList &arguments);
