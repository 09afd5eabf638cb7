#include "app/failurereasons.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString Elided = QStringLiteral("…");

// The variable parts, in the order they are replaced: a MAC before the
// times its digits could pass for, a time before the numbers it holds.
const QList<QRegularExpression> &variableParts()
{
    static const QList<QRegularExpression> parts{
        // MACs, with colons or dashes.
        QRegularExpression(QStringLiteral(R"re(\b[0-9A-Fa-f]{2}([:-][0-9A-Fa-f]{2}){5}\b)re")),
        // ISO dates and times, with or without a zone.
        QRegularExpression(QStringLiteral(R"re(\b\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?)re")),
        QRegularExpression(QStringLiteral(R"re(\b\d{1,2}:\d{2}(:\d{2})?\b)re")),
        // Serial ports: device paths and their short names.
        QRegularExpression(QStringLiteral(R"re(/dev/[^\s,;:()"']+)re")),
        QRegularExpression(QStringLiteral(R"re(\b(tty[A-Za-z]+\d+|COM\d+|cu\.[^\s,;:()"']+)\b)re")),
        // The process that holds a port.
        QRegularExpression(QStringLiteral(R"re((?<=\bPID )\d+)re")),
        // Durations: "10 s", "1.5 s", "250 ms", "3 seconds".
        QRegularExpression(QStringLiteral(R"re(\b\d+(\.\d+)?(?= ?(s|ms|min|seconds?|minutes?)\b))re")),
    };
    return parts;
}

} // namespace

QString reasonKind(const QString &reason)
{
    QString kind = reason.simplified();
    for (const QRegularExpression &part : variableParts())
        kind.replace(part, Elided);
    return kind;
}

QList<ReasonCount> groupReasons(const QStringList &reasons)
{
    QList<ReasonCount> groups;
    QHash<QString, qsizetype> indexOf;
    for (const QString &reason : reasons) {
        QString kind = reasonKind(reason);
        if (kind.isEmpty())
            kind = QStringLiteral("no reason given");
        const auto found = indexOf.constFind(kind);
        if (found != indexOf.cend()) {
            ++groups[*found].count;
            continue;
        }
        indexOf.insert(kind, groups.size());
        groups.append({kind, 1});
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ReasonCount &a, const ReasonCount &b) { return a.count > b.count; });
    return groups;
}

QString reasonCountsText(const QList<ReasonCount> &groups)
{
    QStringList parts;
    for (const ReasonCount &group : groups)
        parts << group.reason + QStringLiteral(": ") + QString::number(group.count);
    return parts.join(QStringLiteral("; "));
}
