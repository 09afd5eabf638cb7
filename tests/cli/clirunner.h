/*
 * Starts the ixo-config program as a child process and hands back its exit code and both output
 * streams. runIxoConfig() takes the environment from cliEnvironment() and the path from
 * ixoConfigProgram(), then blocks until the program ends or the timeout passes.
 */
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// Runs the ixo-config program built beside the tests with a clean
// environment (no IXO_* overrides but those given).
struct CliRun
{
    // Stays -1 when the program did not start, ran out of time or crashed, so it cannot match an
    // expected 0, 1 or 2.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline QString ixoConfigProgram()
{
    const QString tools = QProcessEnvironment::systemEnvironment().value(QStringLiteral("IXO_TOOLS_DIR"));
    return (tools.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../tools") : tools)
           + QStringLiteral("/../ixo-config");
}

// The test's environment without IXO_* overrides, plus `extra`.
inline QProcessEnvironment cliEnvironment(const QProcessEnvironment &extra = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1StringView("IXO_")) && name != QLatin1StringView("IXO_TOOLS_DIR")
            && name != QLatin1StringView("IXO_SOURCE_DIR"))
            environment.remove(name);
    }
    // Comes after the removal, so the IXO_* values a caller passes survive it.
    environment.insert(extra);
    return environment;
}

inline CliRun runIxoConfig(const QStringList &arguments, const QProcessEnvironment &extra = {}, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(extra));
    process.start(ixoConfigProgram(), arguments);
    CliRun run;
    // On a timeout out and err stay empty, and the QProcess destructor kills the program.
    if (!process.waitForStarted(10000) || !process.waitForFinished(timeoutMs))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
