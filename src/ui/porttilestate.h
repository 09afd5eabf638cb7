#pragma once

#include "records/record.h"

#include <QString>

#include <optional>

// What a port of the production line is doing, as its tile says it.
enum class TileActivity {
    WaitingForBoard, // a watched port with no board yet
    Absent,          // a port given by name that has no device node
    Queued,          // a board is there; it waits for a free place
    InUse,           // another part of the program has the port
    Identifying,
    Flashing,
    Restarting, // after the flash, until the board answers again
    Uploading,
    Registering,
    WaitingForClaim, // another attempt holds the board, or the database failed
    Ended,
};

// Where and how a board ended, which decides what the technician does next.
enum class BoardEnd {
    Done,
    Skipped,
    RefusedChip,       // its chip is not the template's: nothing was sent
    RefusedList,       // the template's list does not pass on this board
    FailedConnecting,  // no answer, or the port would not open
    FailedFlashing,
    FailedRestarting,  // it did not answer after the flash
    FailedUploading,   // lost or silent while it took the list
    FailedRegistering, // the server did not take it
    FailedWaiting,     // another attempt did not give it up
    Stopped,           // the run was aborted while it ran
};

// Which end `outcome` is, from the step the board had reached and whether
// the run was aborted under it.
BoardEnd boardEnd(RecordOutcome outcome, TileActivity lastActivity, bool aborted);

// What the technician does after `end`: "unplug it and plug the next
// board", "check the board is powered and not in its flashing mode", ...
QString nextStepText(BoardEnd end);

// How one board ended, as its tile keeps it.
struct TileEnd
{
    RecordOutcome outcome = RecordOutcome::Failed;
    BoardEnd kind = BoardEnd::FailedConnecting;
    QString reason;     // the record's
    QString writeError; // why the record could not be written, or ""
    qint64 durationMs = 0;
};

// The end as one sentence: "done: unplug it and plug the next board",
// "failed: REASON: NEXT STEP"; a lost record says so first.
QString endText(const TileEnd &end);
// The first words of it, shown large: "done", "failed", "not recorded".
QString endHeadline(const TileEnd &end);
// The rest: the reason and the next step.
QString endDetail(const TileEnd &end);

// One port's tile, as a value the view changes and the tile draws.
struct PortTileState
{
    QString port;
    QString name; // given by the user ("slot 1"), or ""
    TileActivity activity = TileActivity::WaitingForBoard;
    // Absent, InUse, WaitingForClaim: the sentence that says why.
    QString detail;
    int flashPercent = -1; // -1: not known
    QString deviceId;
    QString mac;
    // Ended: the board's end. Otherwise the end of the board before, kept
    // while the port waits for the next one.
    std::optional<TileEnd> end;
};

// The step as shown: "waiting for a board", "flashing 42 %", "restarting",
// "in use: ...", "waiting: held by another attempt (...)"; once ended, the
// end's headline.
QString stepText(const PortTileState &state);

// "1:07", "12:30", "1:02:03".
QString elapsedText(qint64 ms);
