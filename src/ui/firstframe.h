#pragma once

class QApplication;

// Start-up measurement (bench/): when the environment variable
// IXO_REPORT_FIRST_FRAME is set, the program reports each frame it paints
// during its first ten seconds on standard output, one line each:
//   frame <ns>
// taken after the frame has been flushed to the window system, <ns> being
// the system's monotonic clock in nanoseconds, so a driver that started the
// process can subtract its own start time; " cards" follows when the frame
// painted a device card. The first line is the first painted frame. With
// the value "quit" the program quits after its first frame. Without the
// variable nothing happens.
void reportFirstFrameIfAsked(QApplication &application);
