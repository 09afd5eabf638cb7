#include "cli/cli.h"
#include "ui/window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCoreApplication::setOrganizationName(QStringLiteral("IXO"));
    QCoreApplication::setApplicationName(QStringLiteral("IXO Config"));

    // Commands run without a display; only the window needs the GUI.
    if (isCommandLine(arguments)) {
        if (commandPaints(arguments)) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QGuiApplication application(argc, argv);
            return runCommandLine(arguments);
        }
        QCoreApplication application(argc, argv);
        return runCommandLine(arguments);
    }
    QApplication application(argc, argv);
    // Qt has taken its own options (-platform, -style) out of these.
    return runWindow(application, application.arguments());
}
