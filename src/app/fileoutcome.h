#pragma once

#include <QString>

// How a save or a load from the app bar ended. The console has its own
// line for each; the window also confirms a save and tells why a file was
// not saved or not loaded, without a dialog that stops the work.
struct FileOutcome
{
    enum class Kind { Saved, NotSaved, NotLoaded };
    Kind kind = Kind::Saved;
    QString path;   // the chosen file; "" when none was asked for
    QString reason; // why it failed; "" for Saved
};
