// The reference of the start-up benchmark: a bare Qt Widgets window of the
// program's size and title, built with the program's compile settings and
// the same first-frame report, and nothing else. With --text it shows one
// line of text in the default font, which a bare window never needs.
#include "ui/firstframe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    reportFirstFrameIfAsked(application);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("IXO Config"));
    window.setMinimumSize(1000, 800);
    if (application.arguments().contains(QStringLiteral("--text")))
        window.setCentralWidget(new QLabel(QStringLiteral("IXO Config")));
    window.show();
    return application.exec();
}
