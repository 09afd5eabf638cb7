/*
 * Converts a record's outcome and times to the texts that are stored, and back. Both outcome
 * directions scan one table, so they cannot disagree.
 */
#include "records/record.h"

#include <array>

namespace {

struct OutcomeName
{
    RecordOutcome outcome;
    QLatin1StringView text;
};

// The outcome column's CHECK in recordfields.cpp repeats these texts; a new one must be added
// there too, or the database refuses the row.
constexpr std::array<OutcomeName, 4> outcomeNames{{
    {RecordOutcome::Done, QLatin1StringView("done")},
    {RecordOutcome::Skipped, QLatin1StringView("skipped")},
    {RecordOutcome::Refused, QLatin1StringView("refused")},
    {RecordOutcome::Failed, QLatin1StringView("failed")},
}};

} // namespace

QString outcomeText(RecordOutcome outcome)
{
    for (const OutcomeName &name : outcomeNames) {
        if (name.outcome == outcome)
            return name.text;
    }
    return QString();
}

std::optional<RecordOutcome> outcomeFromText(const QString &text)
{
    for (const OutcomeName &name : outcomeNames) {
        if (name.text == text)
            return name.outcome;
    }
    return std::nullopt;
}

QString recordTimeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime recordTimeFromText(const QString &text)
{
    // Text that does not parse gives an invalid QDateTime, not an error.
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}
