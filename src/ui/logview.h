#pragma once

#include <QObject>
#include <QStringList>

class Console;
class Route;
class RouteHost;

// Keeps the newest console lines from the start of the program, so the log
// view shows what happened before it was opened. A windowed program has no
// visible console on Windows; this is where the user reads it.
class LogBuffer : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxLines = 2000;
    // A longer line is kept cut, with a note of how much is left out: the
    // text of a loaded file goes to the console as one line, and a line of
    // megabytes takes the log view seconds to lay out.
    static constexpr int maxLineLength = 10000;

    // The line as the log view keeps it.
    static QString viewLine(const QString &line);

    explicit LogBuffer(Console &console, QObject *parent = nullptr);
    const QStringList &lines() const { return m_lines; }

Q_SIGNALS:
    void lineAdded(const QString &line);

private:
    QStringList m_lines;
};

// Opens the log view over the window: the kept lines, newest last, followed
// live while it is open.
Route *openLogView(RouteHost &host, LogBuffer &buffer);
