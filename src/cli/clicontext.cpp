#include "cli/clicontext.h"

#include <cstdio>

CliContext::CliContext(QCommandLineParser &parser, QStringList arguments)
    : m_parser(parser)
    , m_arguments(std::move(arguments))
    , m_console(parser.isSet(QStringLiteral("verbose")) ? Console::Echo::StandardError : Console::Echo::None)
{
}

void CliContext::out(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void CliContext::outRaw(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void CliContext::err(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

const Settings &CliContext::settings()
{
    if (!m_settings)
        m_settings = loadSettings(m_parser.value(QStringLiteral("settings")));
    return *m_settings;
}
