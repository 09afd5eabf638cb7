// The reference of the start-up benchmark: a bare Qt Widgets window of the
// program's size and title, built with the program's compile settings and
// the same first-frame report, and nothing else.
#include "ui/firstframe.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    reportFirstFrameIfAsked(application);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("IXO Config"));
    window.setMinimumSize(1000, 800);
    window.show();
    return application.exec();
}
