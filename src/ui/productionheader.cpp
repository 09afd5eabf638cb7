/*
 * Builds the production view's summary line and the figures behind it. todaysRecords reads a
 * station's records from local midnight on and outcomeCounts turns such a list into totals. The
 * caller puts the totals and the other facts into a HeaderFacts and passes it to showFacts, which
 * words it with headerText.
 */
#include "ui/productionheader.h"

#include "records/recordstore.h"
#include "ui/porttilestate.h"
#include "ui/theme.h"

namespace {

const QString headerSeparator = QStringLiteral("  ·  ");

} // namespace

QString headerText(const HeaderFacts &facts)
{
    QStringList parts;
    parts << QStringLiteral("Records: ") + facts.database;
    parts << QStringLiteral("Station: ") + facts.station;
    // Totals win over a problem: todayProblem is shown only while there are no totals.
    if (facts.today) {
        const RunTotals &today = *facts.today;
        parts << QStringLiteral("Today: %1 done, %2 skipped, %3 refused, %4 failed")
                     .arg(today.done)
                     .arg(today.skipped)
                     .arg(today.refused)
                     .arg(today.failed);
    } else if (!facts.todayProblem.isEmpty()) {
        parts << QStringLiteral("Today: cannot read the records: ") + facts.todayProblem;
    } else {
        parts << QStringLiteral("Today: not read yet");
    }
    if (facts.perHour)
        parts << QStringLiteral("%1 boards per hour").arg(*facts.perHour);
    if (facts.runMs)
        parts << QStringLiteral("Run ") + elapsedText(*facts.runMs);
    return parts.join(headerSeparator);
}

Result<QList<ProvisioningRecord>> todaysRecords(RecordStore &store, const QString &station, const QDateTime &now)
{
    RecordFilter filter;
    // The day begins at local midnight but the filter gets it in UTC: at UTC+2 that is 22:00 UTC
    // of the day before.
    filter.since = QDateTime(now.toLocalTime().date(), QTime(0, 0)).toUTC();
    filter.station = station;
    return store.records(filter);
}

RunTotals outcomeCounts(const QList<ProvisioningRecord> &records)
{
    RunTotals totals;
    for (const ProvisioningRecord &record : records) {
        switch (record.outcome) {
        case RecordOutcome::Done:
            ++totals.done;
            break;
        case RecordOutcome::Skipped:
            ++totals.skipped;
            break;
        case RecordOutcome::Refused:
            ++totals.refused;
            break;
        case RecordOutcome::Failed:
            ++totals.failed;
            break;
        }
    }
    return totals;
}

ProductionHeader::ProductionHeader(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("productionHeader"));
    setAccessibleName(QStringLiteral("Run summary"));
    setWordWrap(true);
    // Paths and error texts may hold characters that look like markup; plain text shows them as
    // they are.
    setTextFormat(Qt::PlainText);
    setFont(TextStyle{IXOFont::tileDetail().family, 18, IXOFont::tileDetail().colour}.font());
}

void ProductionHeader::showFacts(const HeaderFacts &facts)
{
    m_facts = facts;
    const QString text = headerText(facts);
    // The view calls this every second during a run, so an unchanged text is not set again.
    // m_facts is already replaced by then, which keeps facts() current either way.
    if (text == QLabel::text())
        return;
    setText(text);
    setAccessibleDescription(text);
}
