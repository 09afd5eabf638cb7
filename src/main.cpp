#include "cli/cli.h"
#include "ui/window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

namespace {

// Commands that paint (labels) run Qt's GUI on its offscreen platform. With
// no desktop session (a shell over ssh, a service) Qt would warn on the
// terminal that it has no runtime folder and make one in the temporary
// folder; the same folder is given here, made private, with no warning.
void paintWithoutDisplay()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder = QDir::temp().filePath(QStringLiteral("runtime-%1").arg(qEnvironmentVariable("USER")));
    if (QDir().mkpath(folder)
        && QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
#endif
}

} // namespace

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
            paintWithoutDisplay();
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
