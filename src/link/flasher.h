#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// One run of the flasher: its output lines, problems and exit, in the order
// in which they are read. It goes away (deleteLater) once the run has ended.
class FlasherRun : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A line of standard output (UTF-8).
    void outputLine(const QString &line);
    // A line of standard error.
    void errorLine(const QString &line);
    // Something went wrong around a running flasher: it crashed, or its
    // output is not valid UTF-8.
    void problem(const QString &text);
    void exited(int exitCode);
    // The program could not be started: the system's reason.
    void startFailed(const QString &reason);
};

// Starts the external flasher and reports its output. Each run is a process
// of its own: the program keeps no handle to stop it, and a second run may
// start while one is going. Lines arrive as signals on the thread of this
// object, in the order in which they are read: from the run that printed
// them, and from the runner for every run.
class FlasherRunner : public QObject
{
    Q_OBJECT
public:
    explicit FlasherRunner(QObject *parent = nullptr);
    // Waits for runs still going: a flasher stopped half-way would leave the
    // device without whole firmware. Their output goes nowhere meanwhile.
    ~FlasherRunner() override;

    // Starts `program` with `arguments` in `workingDirectory`, without a
    // shell, from the event loop; returns the run at once. A program named
    // without a directory is looked up the platform's usual way.
    FlasherRun *runCommand(const QString &program, const QStringList &arguments, const QString &workingDirectory);

    // Flasher runs that have started and not yet ended.
    int running() const { return m_running; }

Q_SIGNALS:
    // The signals of FlasherRun, for every run.
    void outputLine(const QString &line);
    void errorLine(const QString &line);
    void problem(const QString &text);
    void exited(int exitCode);
    void runningChanged(int running);

private:
    void setRunning(int running);

    int m_running = 0;
};
