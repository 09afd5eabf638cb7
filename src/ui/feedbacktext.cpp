/*
 * Builds short sentences for the user from a file outcome or a pin shared by several entries. Both
 * functions only compute text from their arguments and keep no state.
 */
#include "ui/feedbacktext.h"

#include <QStringList>

namespace {

// " to /path" after a verb; nothing when no file was asked for (the file
// key cannot be used).
QString where(const QString &preposition, const QString &path)
{
    // The leading space belongs to this part, so without a path "Saved" ends cleanly.
    if (path.isEmpty())
        return {};
    return QLatin1Char(' ') + preposition + QLatin1Char(' ') + path;
}

} // namespace

QString fileNoteText(const FileOutcome &outcome)
{
    switch (outcome.kind) {
    case FileOutcome::Kind::Saved:
        return QStringLiteral("Saved") + where(QStringLiteral("to"), outcome.path);
    case FileOutcome::Kind::NotSaved:
        return QStringLiteral("Not saved") + where(QStringLiteral("to"), outcome.path) + QStringLiteral(": ")
               + outcome.reason;
    case FileOutcome::Kind::NotLoaded:
        return QStringLiteral("Not loaded") + where(QStringLiteral("from"), outcome.path) + QStringLiteral(": ")
               + outcome.reason;
    }
    // A kind not named above gives no text.
    return {};
}

QString sharedPinText(const SharedPin &shared, const DeviceList &list, int position)
{
    QStringList others;
    for (int other : shared.positions) {
        if (other != position)
            others << entryLabel(list, other);
    }
    // The count leaves out this card: three entries on one pin give two others, hence "all but
    // one".
    const QString one = others.size() > 1 ? QStringLiteral("give all but one of them another pin")
                                          : QStringLiteral("give one of them another pin");
    // The last two texts go in with one arg call, so a "%3" inside an entry's label is not taken
    // for a placeholder.
    return QStringLiteral("Shares pin %1 with %2: %3")
        .arg(shared.pin)
        .arg(joinAnd(others), one);
}
