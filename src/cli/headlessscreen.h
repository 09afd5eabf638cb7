#pragma once

#include "app/screen.h"

#include <QString>
#include <QStringList>

#include <functional>

// The screen of the command line: no dialogs. Messages and the done notice
// are handed to the command through callbacks; the busy "dialog" is only a
// flag; file pickers answer "cancelled" since commands take paths directly.
class HeadlessScreen : public Screen
{
public:
    std::function<void(const QString &)> onMessage;
    std::function<void()> onDone;

    void showMessage(const QString &text) override
    {
        messages << text;
        if (onMessage)
            onMessage(text);
    }
    void showDone() override
    {
        ++doneCount;
        if (onDone)
            onDone();
    }
    void openBusy(std::function<void()> closed) override
    {
        m_busyClosed = std::move(closed);
    }
    void closeBusy() override
    {
        if (auto closed = std::exchange(m_busyClosed, nullptr))
            closed();
    }
    void pickSavePath(const QString &, const QString &, std::function<void(const QString &)> done) override
    {
        done(QString());
    }
    void pickOpenPath(const QString &, std::function<void(const QString &)> done) override
    {
        done(QString());
    }

    bool busyOpen() const { return bool(m_busyClosed); }

    QStringList messages;
    int doneCount = 0;

private:
    std::function<void()> m_busyClosed;
};
