#pragma once

#include <QString>

// A port as the production line names it to people: "ttyUSB0" for
// "/dev/ttyUSB0", "pts/7" for "/dev/pts/7"; other names as they are. The
// tiles read it from across the bench and the log lines start with it.
inline QString portShortName(const QString &port)
{
    static const QString devFolder = QStringLiteral("/dev/");
    return port.startsWith(devFolder) && port.size() > devFolder.size() ? port.mid(devFolder.size()) : port;
}
