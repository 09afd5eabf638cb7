/*
 * Diagnoses a failed open against ports read again first, since an older list could still hold an
 * unplugged one.
 */
#include "app/openfailure.h"

#include "link/portfacts.h"
#include "link/portwatcher.h"

PortProblem openFailureProblem(PortWatcher &watcher, const QString &port, QSerialPort::SerialPortError error)
{
    watcher.refreshNow();
    return diagnoseOpenFailure(port, error, offeredNames(watcher.ports(PortChoice::All)));
}
