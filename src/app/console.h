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

    explicit Console(Echo echo = Echo::StandardOutput, QObject *parent = nullptr);

    void line(const QString &text);
    void setEcho(Echo echo) { m_echo = echo; }

    // A plain function that forwards to line(), for pure units that take a
    // line sink instead of the console itself.
    std::function<void(const QString &)> sink();

Q_SIGNALS:
    void lineAdded(const QString &text);

private:
    Echo m_echo;
};
