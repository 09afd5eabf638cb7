/*
 * Echoes lines as UTF-8 to the chosen standard stream, flushed at once, then signals them even
 * when the echo is off.
 */
#include "app/console.h"

#include <cstdio>

Console::Console(Echo echo, QObject *parent)
    : QObject(parent)
    , m_echo(echo)
{
}

void Console::setEchoed(Source source, bool echoed)
{
    if (source == Source::Flasher)
        m_echoFlasher = echoed;
}

void Console::line(const QString &text, Source source)
{
    if (m_echo != Echo::None && (source != Source::Flasher || m_echoFlasher)) {
        FILE *stream = m_echo == Echo::StandardError ? stderr : stdout;
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
        std::fputc('\n', stream);
        std::fflush(stream);
    }
    Q_EMIT lineAdded(text);
}

std::function<void(const QString &)> Console::sink()
{
    // The function keeps a bare pointer, so it must not outlive this console.
    return [this](const QString &text) { line(text); };
}
