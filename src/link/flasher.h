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

    // Ends the run early: asks the flasher to stop, and kills it when it
    // has not within `graceMs`. Its exit is reported as usual.
    void stop(int graceMs = DefaultStopGraceMs);
    bool stopping() const { return m_stopping; }
    static constexpr int DefaultStopGraceMs = 2000;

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

private:
    bool m_stopping = false;
};

// Starts the external flasher and reports its output. Each run is a process
// of its own; which port a run may have is the port registry's to say. Lines arrive as signals on the thread of this
// object, in the order in which they are read: from the run that printed
// them, and from the runner for every run.
class FlasherRunner : public QObject
{
    Q_OBJECT
public:
    explicit FlasherRunner(QObject *parent = nullptr);
    // Waits for runs still going, as a flasher stopped half-way would leave
    // the device without whole firmware, but no longer than `endWaitMs`: a
    // flasher that hangs is killed then. Runs being stopped are killed at
    // once. Their output goes nowhere meanwhile.
    ~FlasherRunner() override;
    void setEndWait(int ms) { m_endWaitMs = ms; }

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
    int m_endWaitMs = 5 * 60 * 1000;
};
