/*
 * Turns what happened to a board, and what its port is doing, into the words a tile shows.
 * boardEnd picks the kind of end from the record's outcome, the last step and the abort flag, and
 * nextStepText turns that kind into an instruction. endHeadline and endDetail each word one half
 * of a TileEnd, and endText joins them. stepText words a live port and hands an ended one to
 * endHeadline. None of them keeps state: the text depends on the arguments alone.
 */
#include "ui/porttilestate.h"

// The outcome is looked at first, then the abort flag, then the last step. A board that was done,
// skipped or refused keeps that end even in an aborted run; only a failure can become Stopped.
BoardEnd boardEnd(RecordOutcome outcome, TileActivity lastActivity, bool aborted)
{
    switch (outcome) {
    case RecordOutcome::Done:
        return BoardEnd::Done;
    case RecordOutcome::Skipped:
        return BoardEnd::Skipped;
    case RecordOutcome::Refused:
        // The chip is checked as the board answers; the list as it is sent.
        return lastActivity == TileActivity::Uploading || lastActivity == TileActivity::Registering
                   ? BoardEnd::RefusedList
                   : BoardEnd::RefusedChip;
    case RecordOutcome::Failed:
        break;
    }
    if (aborted)
        return BoardEnd::Stopped;
    switch (lastActivity) {
    case TileActivity::Flashing:
        return BoardEnd::FailedFlashing;
    case TileActivity::Restarting:
        return BoardEnd::FailedRestarting;
    case TileActivity::Uploading:
        return BoardEnd::FailedUploading;
    case TileActivity::Registering:
        return BoardEnd::FailedRegistering;
    case TileActivity::WaitingForClaim:
        return BoardEnd::FailedWaiting;
    // A failure before flashing, such as while identifying, counts as one of connecting, and so
    // does every other step without a case above.
    default:
        return BoardEnd::FailedConnecting;
    }
}

QString nextStepText(BoardEnd end)
{
    switch (end) {
    case BoardEnd::Done:
    case BoardEnd::Skipped:
        return QStringLiteral("unplug it and plug the next board");
    case BoardEnd::RefusedChip:
        return QStringLiteral("put it aside and plug a board of the template's chip");
    case BoardEnd::RefusedList:
        return QStringLiteral("the template does not fit this board: fix it and start again");
    case BoardEnd::FailedConnecting:
        return QStringLiteral("check the board is powered and not in its flashing mode");
    case BoardEnd::FailedFlashing:
        return QStringLiteral("check the flasher and the firmware, then plug the board again");
    case BoardEnd::FailedRestarting:
        return QStringLiteral("check the board restarts after the flash, then plug it again");
    case BoardEnd::FailedUploading:
        return QStringLiteral("check the cable, then plug the board again");
    case BoardEnd::FailedRegistering:
        return QStringLiteral("check the server and the network, then plug the board again");
    case BoardEnd::FailedWaiting:
        return QStringLiteral("let the other station finish it, or plug it again later");
    case BoardEnd::Stopped:
        return QStringLiteral("plug it again in the next run");
    }
    return {};
}

QString endHeadline(const TileEnd &end)
{
    return end.writeError.isEmpty() ? outcomeText(end.outcome) : QStringLiteral("not recorded");
}

QString endDetail(const TileEnd &end)
{
    // A board whose record was lost never reads "done": the records must be
    // put right before it leaves the bench.
    if (!end.writeError.isEmpty()) {
        // A failed board with reason R and write error E reads "E; the board ended failed: R:
        // check the records database..."; without a reason the "R: " part drops out.
        const QString ended = end.reason.isEmpty() ? outcomeText(end.outcome)
                                                   : outcomeText(end.outcome) + QStringLiteral(": ") + end.reason;
        return end.writeError + QStringLiteral("; the board ended ") + ended
               + QStringLiteral(": check the records database before the next board");
    }
    if (end.reason.isEmpty())
        return nextStepText(end.kind);
    return end.reason + QStringLiteral(": ") + nextStepText(end.kind);
}

QString endText(const TileEnd &end)
{
    return endHeadline(end) + QStringLiteral(": ") + endDetail(end);
}

QString stepText(const PortTileState &state)
{
    switch (state.activity) {
    case TileActivity::WaitingForBoard:
        return QStringLiteral("waiting for a board");
    case TileActivity::Absent:
        return state.detail;
    case TileActivity::Queued:
        return QStringLiteral("waiting for a free place");
    case TileActivity::InUse:
        return QStringLiteral("in use: ") + state.detail;
    case TileActivity::Identifying:
        return QStringLiteral("identifying");
    case TileActivity::Flashing:
        // Zero is a known percentage and is shown as "flashing 0 %"; only a negative value drops
        // the number.
        return state.flashPercent >= 0 ? QStringLiteral("flashing %1 %").arg(state.flashPercent)
                                       : QStringLiteral("flashing");
    case TileActivity::Restarting:
        return QStringLiteral("restarting");
    case TileActivity::Uploading:
        return QStringLiteral("uploading");
    case TileActivity::Registering:
        return QStringLiteral("registering");
    case TileActivity::WaitingForClaim:
        return QStringLiteral("waiting: ") + state.detail;
    case TileActivity::Ended:
        // The end is optional, so a state set to Ended before its end is filled in still gets a
        // word.
        return state.end ? endHeadline(*state.end) : QStringLiteral("ended");
    }
    return {};
}

QString elapsedText(qint64 ms)
{
    // Part seconds are cut off and a negative time counts as zero. 67999 ms gives 67 s, shown as
    // "1:07"; 3723000 ms gives 3723 s, which is 1 h, 2 min and 3 s, shown as "1:02:03".
    const qint64 seconds = qMax<qint64>(0, ms / 1000);
    const int hours = int(seconds / 3600);
    const int minutes = int((seconds / 60) % 60);
    const int rest = int(seconds % 60);
    return hours > 0 ? QString::asprintf("%d:%02d:%02d", hours, minutes, rest)
                     : QString::asprintf("%d:%02d", minutes, rest);
}
