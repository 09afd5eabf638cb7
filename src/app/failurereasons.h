#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The failures of a shift, told by kind: the same fault on two ports, two
// boards or after two different waits is one reason with its count.

struct ReasonCount
{
    QString reason; // the kind, with its variable parts shown as "…"
    int count = 0;
};

// `reason` without what changes from one board to the next: port names,
// MACs, times, durations and process ids become "…", so that reasons of one kind read
// the same. Other numbers (an HTTP status, an exit code) tell the kind and
// stay.
QString reasonKind(const QString &reason);

// The reasons grouped by kind, the most frequent first (ties in the order
// the kinds first appear). An empty reason counts as "no reason given".
QList<ReasonCount> groupReasons(const QStringList &reasons);

// "no answer from the device within … s: 2; port lost: 1", as a screen
// reader reads the groups.
QString reasonCountsText(const QList<ReasonCount> &groups);
