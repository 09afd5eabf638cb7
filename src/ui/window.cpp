#include "ui/window.h"

#include <QApplication>
#include <QMainWindow>

int runWindow(QApplication &application, const QStringList &arguments)
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("IXO Config"));
    window.setMinimumSize(1000, 800);
    window.show();
    return application.exec();
}
