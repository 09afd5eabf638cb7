#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// How one device's attempt ended. The database and the CSV export hold
// exactly the texts of outcomeText().
enum class RecordOutcome { Done, Skipped, Refused, Failed };

QString outcomeText(RecordOutcome outcome);
std::optional<RecordOutcome> outcomeFromText(const QString &text);

// The reason of a skipped device that has a "done" record for the template.
inline constexpr QLatin1StringView AlreadyProvisioned("already provisioned");

// One row of the records: one attempt on one device. Times are UTC. The
// device key, the registration token and access code and the file key are
// no part of it.
struct ProvisioningRecord
{
    QString id; // unique across stations; the claim's id when one was taken
    QDateTime started;
    QDateTime ended;
    QString station; // host name
    QString port;
    QString chip;
    QString deviceId;
    QString mac;
    QString templateName;
    QString templateSha256;
    QString firmwareName;   // "" when the device was not flashed
    QString firmwareSha256; // "" when the device was not flashed
    RecordOutcome outcome = RecordOutcome::Failed;
    QString reason;
    // The device's serial and flasher lines of this attempt, as the console
    // showed them, secrets hidden and the middle of a long one left out.
    // Lists of records leave it out (RecordStore::record() reads it).
    QString deviceLog;

    qint64 durationMs() const { return started.msecsTo(ended); }
};

// The form in which times are stored: ISO 8601 in UTC with milliseconds, of
// fixed width, so that text order is time order in every database.
QString recordTimeText(const QDateTime &time);
QDateTime recordTimeFromText(const QString &text);
