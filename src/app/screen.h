#pragma once

#include "app/fileoutcome.h"

#include <QString>

#include <functional>

// What the working state asks of the screen. The window implements it with
// dialogs; the command line implements it with plain output. ConfigState
// knows nothing else of the screen.
class Screen
{
public:
    virtual ~Screen() = default;

    // A message with an "Ok" button (the message dialog).
    virtual void showMessage(const QString &text) = 0;
    // The "Uploading Done!" notice.
    virtual void showDone() = 0;
    // Opens the busy dialog over everything. `closed` runs once when it goes
    // away, whatever closed it (closeBusy or a tap outside it).
    virtual void openBusy(std::function<void()> closed) = 0;
    // Closes the busy dialog when it is open, also when a message has been
    // shown over it since: that message stays.
    virtual void closeBusy() = 0;
    // Asks for a path to save to; `done` gets "" when the user cancels.
    virtual void pickSavePath(const QString &suggestedName, const QString &filter,
                              std::function<void(const QString &)> done) = 0;
    // Asks for one existing file; `done` gets "" when the user cancels.
    virtual void pickOpenPath(const QString &filter,
                              std::function<void(const QString &)> done) = 0;
    // A save or a load has ended (a load that worked shows its cards).
    virtual void fileDone(const FileOutcome &outcome) = 0;
};
