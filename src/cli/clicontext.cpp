/*
 * Gives a command its output streams and settings. Bytes for standard output pass through one
 * checked writer that keeps the first failure, which runCommandLine reads after the command to
 * replace its exit code; writes to standard error go unchecked.
 */
#include "cli/clicontext.h"

#include "cli/clihelp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// The parser must have parsed already, as --verbose is read here; it and the command are held by
// reference and must outlive the context.
CliContext::CliContext(QCommandLineParser &parser, QStringList arguments, const CliCommand &command)
    : m_parser(parser)
    , m_arguments(std::move(arguments))
    , m_command(command)
    , m_console(parser.isSet(QStringLiteral("verbose")) ? Console::Echo::StandardError : Console::Echo::None)
{
}

void CliContext::out(const QString &line)
{
    writeOut(line.toUtf8() + '\n');
}

void CliContext::outRaw(const QByteArray &bytes)
{
    writeOut(bytes);
}

void CliContext::writeOut(const QByteArray &bytes)
{
    // Cleared so that an older error is not reported as this write's cause.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0) {
        if (m_outputError.isEmpty())
            m_outputError = errno ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("write failed");
    }
}

void CliContext::err(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

int CliContext::usageError(const QString &problem)
{
    if (!problem.isEmpty())
        err(QStringLiteral("ixo-config: ") + problem);
    err(usageHint(m_command));
    return CliExit::Usage;
}

const Settings &CliContext::settings()
{
    if (!m_settings)
        m_settings = loadSettings(m_parser.value(QStringLiteral("settings")));
    return *m_settings;
}
