#pragma once

#include "records/record.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The records as CSV (RFC 4180): UTF-8, a header row, CRLF line ends, a
// field in double quotes when it holds a comma, a quote, a line end or a
// leading or trailing space, its quotes doubled.
//
// Texts that came from devices, servers or users are guarded against formula
// injection as spreadsheet exporters do: a field that starts with "=", "+",
// "-", "@", a tab or a carriage return gets a leading "'", so a spreadsheet
// shows it as text instead of running it. Times, durations and outcomes
// are the program's own and never start so.
QByteArray recordsCsv(const QList<ProvisioningRecord> &records);

// One field, guarded (when `guard`) and quoted as above.
QString csvField(const QString &text, bool guard = true);
