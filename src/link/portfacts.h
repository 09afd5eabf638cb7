#pragma once

#include "link/porthint.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QStringList>

// Asks the system why a port did not open or why no port shows, and
// answers with the facts portHint() turns into advice.

// Why `port` (its name or path) failed to open with `error`. `existingPorts`
// are the ports there are, for a port that does not exist.
PortProblem diagnoseOpenFailure(const QString &port, QSerialPort::SerialPortError error,
                                const QStringList &existingPorts);

// "in use by another program: NAME (PID N)" for a Busy problem, with what
// the system tells of the holder.
QString heldByAnotherProgramText(const PortProblem &problem);

// No port at all: which bridge drivers this system has; `hiddenPorts` the
// on-board ports the list hides.
PortProblem diagnoseNoPorts(int hiddenPorts);

// The PID a serial lock file names: "1234\nprogram\nhost\n" (Qt's), the
// ten-column text of UUCP locks ("      1234\n") or a binary 4-byte number;
// 0 when it names none.
qint64 lockFilePid(const QByteArray &contents);

// The lock files a serial program may have made for the port at `location`
// ("/dev/ttyUSB0" -> "/var/lock/LCK..ttyUSB0", "/dev/pts/3" ->
// ".../LCK..pts_3").
QStringList lockFilePaths(const QString &location);
