#pragma once

class QApplication;

// Start-up measurement (bench/): when the environment variable
// IXO_REPORT_FIRST_FRAME is set, the first frame that a window of the
// program paints is reported on standard output as one line
//   first-frame <monotonic clock in nanoseconds>
// taken after the frame has been flushed to the window system. With the
// value "quit" the program then quits. Without the variable nothing
// happens. The clock is the system's monotonic clock, so a driver that
// started the process can subtract its own start time.
void reportFirstFrameIfAsked(QApplication &application);
