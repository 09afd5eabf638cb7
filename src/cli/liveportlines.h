#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class ProvisionJob;

// On a terminal, while a run goes on: one line per running port ("PORT:
// flashing 42 % (3.1 s)") below the lines already printed, redrawn in
// place. A port's line gives way to its final line when its device ends;
// anything else printed meanwhile goes through aside(), so that it lands
// above the live lines instead of through them.
class LivePortLines : public QObject
{
    Q_OBJECT
public:
    // `write` puts bytes on the terminal as they are; `width` is its
    // number of columns (a longer line would wrap and spoil the redraw).
    LivePortLines(std::function<void(const QByteArray &)> write, int width, QObject *parent = nullptr);

    // Shows the job's port until settle() is called for it.
    void follow(ProvisionJob *job);
    // The port's device has ended: its line goes, `finalLine` stays.
    void settle(const QString &port, const QString &finalLine);
    // Prints with the live lines out of the way, then draws them again.
    void aside(const std::function<void()> &print);
    // Takes the live lines off the screen for good (the run is over).
    void clear();

    // The text a port's live line shows now, without control characters.
    QString lineOf(const QString &port) const;

    // How often the elapsed times move on, and the shortest time between
    // two redraws (a flasher reports its percent many times a second).
    static constexpr int TickMs = 1000;
    static constexpr int CoalesceMs = 100;

private:
    struct Live
    {
        QPointer<ProvisionJob> job;
        QElapsedTimer since;
    };

    void scheduleDraw();
    void draw();
    void erase();

    std::function<void(const QByteArray &)> m_write;
    int m_width;
    QStringList m_order;
    QHash<QString, Live> m_lines;
    int m_drawn = 0;
    QTimer m_tick;
    QTimer m_coalesce;
};

// The terminal's width in columns when standard output is a terminal that
// can be redrawn in place; nothing when it is a file, a pipe or a "dumb"
// terminal.
std::optional<int> liveTerminalWidth();
