/*
 * Runs external flasher processes and turns their two output streams into line signals.
 * runCommand() creates a FlasherRun that owns a QProcess, and queues the start; from then on the
 * event loop drives the work. Bytes read go through one splitter per stream, and each complete
 * line is decoded and emitted by the run, then repeated by the runner. The exit or a failed start
 * schedules the run for deletion. The count of running processes rises on started and falls on
 * finished, so a run that never started leaves it unchanged.
 */
#include "link/flasher.h"

#include "link/flasherlines.h"

#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace {

// The output of one run: its two streams, each split into lines.
struct RunOutput
{
    LineSplitter standardOutput;
    LineSplitter standardError;
};

} // namespace

FlasherRunner::FlasherRunner(QObject *parent)
    : QObject(parent)
{
}

FlasherRunner::~FlasherRunner()
{
    // The processes are grandchildren of the runner, each owned by its run; findChildren()
    // searches recursively by default.
    const auto processes = findChildren<QProcess *>();
    for (QProcess *process : processes) {
        // Cut before waiting, because waitForFinished() can emit signals, and their handlers would
        // use a runner that is being destroyed.
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        if (process->state() == QProcess::NotRunning)
            continue;
        const auto *run = qobject_cast<FlasherRun *>(process->parent());
        if ((run && run->stopping()) || !process->waitForFinished(m_endWaitMs)) {
            process->kill();
            process->waitForFinished(FlasherRun::DefaultStopGraceMs);
        }
    }
}

void FlasherRun::stop(int graceMs)
{
    // A run not yet started never starts.
    m_stopping = true;
    auto *process = findChild<QProcess *>();
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    // The process is the timer's context object: if it is deleted within the grace time, the
    // lambda is dropped and never sees a dangling pointer.
    QTimer::singleShot(graceMs, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void FlasherRunner::setRunning(int running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged(m_running);
}

FlasherRun *FlasherRunner::runCommand(const QString &program, const QStringList &arguments,
                                      const QString &workingDirectory)
{
    auto *run = new FlasherRun(this);
    // The runner repeats these four signals; startFailed is not among them, so a listener for it
    // must connect to the run.
    QObject::connect(run, &FlasherRun::outputLine, this, &FlasherRunner::outputLine);
    QObject::connect(run, &FlasherRun::errorLine, this, &FlasherRunner::errorLine);
    QObject::connect(run, &FlasherRun::problem, this, &FlasherRunner::problem);
    QObject::connect(run, &FlasherRun::exited, this, &FlasherRunner::exited);
    auto *process = new QProcess(run);
    // The lambdas below share this state through copies of the pointer, so it lives as long as
    // their connections do.
    auto output = std::make_shared<RunOutput>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(workingDirectory);
    process->setProcessChannelMode(QProcess::SeparateChannels);

    auto deliver = [run](const QByteArray &bytes, bool isError) {
        // Stateless, as each line is decoded by itself and a cut sequence at its end cannot spill
        // into the next. A line with invalid bytes is still delivered, right after the problem.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder(bytes);
        if (decoder.hasError())
            Q_EMIT run->problem(QStringLiteral("the flasher's output is not valid UTF-8"));
        if (isError)
            Q_EMIT run->errorLine(line);
        else
            Q_EMIT run->outputLine(line);
    };
    auto readOut = [process, output, deliver] {
        const QList<QByteArray> lines = output->standardOutput.feed(process->readAllStandardOutput());
        for (const QByteArray &line : lines)
            deliver(line, false);
    };
    auto readErr = [process, output, deliver] {
        const QList<QByteArray> lines = output->standardError.feed(process->readAllStandardError());
        for (const QByteArray &line : lines)
            deliver(line, true);
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, this, readOut);
    QObject::connect(process, &QProcess::readyReadStandardError, this, readErr);
    QObject::connect(process, &QProcess::started, this, [this] { setRunning(m_running + 1); });
    QObject::connect(process, &QProcess::finished, this,
                     [this, run, process, output, readOut, readErr, deliver](int exitCode,
                                                                            QProcess::ExitStatus status) {
                         // The order matters: first the bytes still in the pipes, then last lines
                         // without a line end, so that exited() follows all output.
                         readOut();
                         readErr();
                         if (const auto last = output->standardOutput.finish())
                             deliver(*last, false);
                         if (const auto last = output->standardError.finish())
                             deliver(*last, true);
                         if (status == QProcess::CrashExit)
                             Q_EMIT run->problem(process->errorString());
                         // A crashed process has no exit code of its own, so -1 is reported.
                         Q_EMIT run->exited(status == QProcess::CrashExit ? -1 : exitCode);
                         run->deleteLater();
                         setRunning(m_running - 1);
                     });
    QObject::connect(process, &QProcess::errorOccurred, this, [run, process](QProcess::ProcessError error) {
        // QProcess sends no finished() after FailedToStart, so the run has to be ended here.
        if (error != QProcess::FailedToStart)
            return; // a crash is reported with the exit
        Q_EMIT run->startFailed(process->errorString());
        run->deleteLater();
    });
    // Started from the event loop, so whoever gets the run has wired it
    // before even a failure to start is reported.
    QMetaObject::invokeMethod(
        process,
        [run, process] {
            // A stop() made before this point found no running process and could only set the
            // flag, which is honoured here.
            if (run->stopping()) {
                Q_EMIT run->startFailed(QStringLiteral("stopped before it started"));
                run->deleteLater();
                return;
            }
            process->start();
        },
        Qt::QueuedConnection);
    return run;
}
