#pragma once

#include "app/provisioningrun.h"
#include "model/result.h"
#include "records/record.h"

#include <QDateTime>
#include <QList>
#include <QLabel>
#include <QString>

#include <optional>

class RecordStore;

// What the production view's header line says.
struct HeaderFacts
{
    QString database; // the records' location, never with a password
    QString station;
    std::optional<RunTotals> today; // this station's records of today
    QString todayProblem;           // why they could not be read, "" when they were
    std::optional<int> perHour;     // once the run has enough boards to tell
    std::optional<qint64> runMs;    // since Start, while there is a run
};

// "Records: /srv/records.sqlite · Station: line-1 · Today: 12 done,
// 1 skipped, 2 refused, 1 failed · 38 boards per hour · Run 1:02:03"; a
// part that is not known is left out ("Today: not read yet").
QString headerText(const HeaderFacts &facts);

// This station's records since the start of today (local time).
Result<QList<ProvisioningRecord>> todaysRecords(RecordStore &store, const QString &station, const QDateTime &now);
// The records counted by outcome.
RunTotals outcomeCounts(const QList<ProvisioningRecord> &records);

// The header line of the production view: one line, wrapped when narrow.
class ProductionHeader : public QLabel
{
    Q_OBJECT
public:
    explicit ProductionHeader(QWidget *parent = nullptr);

    const HeaderFacts &facts() const { return m_facts; }
    void showFacts(const HeaderFacts &facts);

private:
    HeaderFacts m_facts;
};
