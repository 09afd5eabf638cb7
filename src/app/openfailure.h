#pragma once

#include "link/porthint.h"

#include <QSerialPort>
#include <QString>

class PortWatcher;

// Why `port` could not be opened, with the system's ports read again now: a
// port that is gone shows as missing, beside the ports there are.
PortProblem openFailureProblem(PortWatcher &watcher, const QString &port, QSerialPort::SerialPortError error);
