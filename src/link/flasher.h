#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// Starts the external flasher and reports its output. Each run is a process
// of its own: the program keeps no handle to stop it, and a second run may
// start while one is going. Lines arrive as signals on the thread of this
// object, in the order in which they are read.
class FlasherRunner : public QObject
{
    Q_OBJECT
public:
    explicit FlasherRunner(QObject *parent = nullptr);
    // Waits for runs still going: a flasher stopped half-way would leave the
    // device without whole firmware. Their output goes nowhere meanwhile.
    ~FlasherRunner() override;

    // Starts `program` with `arguments` in `workingDirectory`, without a
    // shell, and returns at once. A program named without a directory is
    // looked up the platform's usual way.
    void runCommand(const QString &program, const QStringList &arguments,
                    const QString &workingDirectory);

    // Flasher runs that have started and not yet ended.
    int running() const { return m_running; }

Q_SIGNALS:
    // A line of standard output (UTF-8).
    void outputLine(const QString &line);
    // A line of standard error.
    void errorLine(const QString &line);
    // Something went wrong around the flasher: it could not be started, it
    // crashed, or its output is not valid UTF-8.
    void problem(const QString &text);
    void exited(int exitCode);
    void runningChanged(int running);

private:
    void setRunning(int running);

    int m_running = 0;
};
