#pragma once

#include "model/linesink.h"

#include <QObject>
#include <QString>

#include <functional>

// The one sink of console lines: serial texts sent and received, flasher
// output, file results, server bodies and errors. Plain lines, no level and
// no time. Secrets (token, access code, file key) are never handed to it.
class Console : public QObject
{
    Q_OBJECT
public:
    enum class Echo { StandardOutput, StandardError, None };
    // Where a line comes from. A command that prints the flasher's lines
    // itself leaves them out of the echo, so each shows once.
    enum class Source { Core, Flasher };

    explicit Console(Echo echo = Echo::StandardOutput, QObject *parent = nullptr);

    void line(const QString &text, Source source = Source::Core);
    void setEcho(Echo echo) { m_echo = echo; }
    // Whether lines from `source` are echoed (they all reach lineAdded).
    void setEchoed(Source source, bool echoed);

    // A plain function that forwards to line(), for pure units that take a
    // line sink instead of the console itself.
    std::function<void(const QString &)> sink();

Q_SIGNALS:
    void lineAdded(const QString &text);

private:
    Echo m_echo;
    bool m_echoFlasher = true;
};
