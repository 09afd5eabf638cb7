#pragma once

#include "app/console.h"
#include "app/settings.h"

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

struct CliCommand;

// What a command gets: its positional arguments (after the command name), the
// parsed options and the two output streams. Settings are read on first use
// so that commands that need none never touch the settings file.
class CliContext
{
public:
    CliContext(QCommandLineParser &parser, QStringList arguments, const CliCommand &command);

    const QStringList &arguments() const { return m_arguments; }
    QCommandLineParser &parser() { return m_parser; }

    // A command's own output: standard output, one line each.
    void out(const QString &line);
    // Standard output without a line end (for .ixo text).
    void outRaw(const QByteArray &bytes);
    // Messages for the user: standard error.
    void err(const QString &line);
    // A usage error: `problem` (when given), then the command's usage line
    // and where to read more. Answers the exit code of usage errors.
    int usageError(const QString &problem = QString());
    // Why standard output refused a command's output (a full disk, a closed
    // pipe), or "" while it took everything.
    const QString &outputError() const { return m_outputError; }

    // The console sink of the core: standard error with --verbose, silent
    // otherwise.
    Console &console() { return m_console; }

    const Settings &settings();

private:
    QCommandLineParser &m_parser;
    QStringList m_arguments;
    const CliCommand &m_command;
    Console m_console;
    std::optional<Settings> m_settings;
    QString m_outputError;

    void writeOut(const QByteArray &bytes);
};

namespace CliExit {
inline constexpr int Ok = 0;
inline constexpr int Refused = 1;
inline constexpr int Usage = 2;
} // namespace CliExit
