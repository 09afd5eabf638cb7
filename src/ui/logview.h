#pragma once

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QObject>
#include <QString>

class Console;
class QLabel;
class QPlainTextEdit;
class Route;
class RouteHost;

// One console line as the log view shows it: the line and when it came.
// The console lines themselves carry no time.
struct LogLine
{
    QDateTime time;
    QString text;

    // "15:04:32.127  text"
    QString shown() const;
};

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
    const QList<LogLine> &lines() const { return m_lines; }
    // Every kept line as shown, one a line.
    QString text() const;

Q_SIGNALS:
    void lineAdded(const LogLine &line);

private:
    QList<LogLine> m_lines;
};

// The log over the window: the kept lines with their times, newest last,
// followed live while it is open. Copy puts the selection (or everything)
// on the clipboard; Save writes everything to a file.
class LogView : public QFrame
{
    Q_OBJECT
public:
    explicit LogView(LogBuffer &buffer, QWidget *parent = nullptr);

    // As large as the window gives room for, never wider than it.
    QSize sizeHint() const override { return {900, 600}; }
    QSize minimumSizeHint() const override { return {320, 240}; }

    // Writes every kept line to `path`; answers the error, "" on success.
    QString saveTo(const QString &path);

Q_SIGNALS:
    void closeRequested();

private:
    void copy();
    void askWhereToSave();
    void showStatus(const QString &text);

    LogBuffer &m_buffer;
    QPlainTextEdit *m_text;
    QLabel *m_status;
};

// Opens the log view over the window.
Route *openLogView(RouteHost &host, LogBuffer &buffer);
