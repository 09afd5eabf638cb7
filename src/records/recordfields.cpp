/*
 * Describes the records table once, as one row per field, and derives from it the SQL, the column
 * lists and the field selections for CSV, table and window. Each row joins a column's name and
 * type with its outside names and with functions that read the value from a record, write it back
 * or format it for display. The order of the rows is the order of each derived list, so moving a
 * row also moves its column in the output. Device logs are kept out of the listings because of
 * their size.
 */
#include "records/recordfields.h"

#include <QStringList>

#include <array>

namespace {

using Kind = RecordField::Kind;
using L = QLatin1StringView;

// Keeps the first 12 characters; a shorter or empty hash comes back whole.
QString shortSha(const QString &sha)
{
    return sha.left(12);
}

// Rounds to one decimal for display: 12345 ms reads "12.3" and 1960 ms reads "2.0". The stored
// duration stays in whole milliseconds.
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

// A new field is one row here (and, for databases that exist, a column
// added by an upgrade in recordschema.cpp).
const std::array<RecordField, 16> Fields{{
    {L("id"), L("TEXT PRIMARY KEY"), L(""), L("id"), L(""), false, Kind::Text, false,
     [](const ProvisioningRecord &r) { return QVariant(r.id); },
     [](ProvisioningRecord &r, const QString &v) { r.id = v; return true; }, nullptr},
    {L("started_at"), L("TEXT NOT NULL"), L("started_utc"), L("started"), L("Started (UTC)"), true, Kind::Time, false,
     [](const ProvisioningRecord &r) { return QVariant(recordTimeText(r.started)); },
     [](ProvisioningRecord &r, const QString &v) { r.started = recordTimeFromText(v); return true; },
     [](const ProvisioningRecord &r) { return r.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }},
    {L("ended_at"), L("TEXT NOT NULL"), L("ended_utc"), L("ended"), L(""), false, Kind::Time, false,
     [](const ProvisioningRecord &r) { return QVariant(recordTimeText(r.ended)); },
     [](ProvisioningRecord &r, const QString &v) { r.ended = recordTimeFromText(v); return true; }, nullptr},
    // Stored for queries; a record reads it from its times.
    {L("duration_ms"), L("BIGINT NOT NULL"), L("duration_ms"), L("durationMs"), L("Seconds"), true, Kind::Duration,
     false, [](const ProvisioningRecord &r) { return QVariant(r.durationMs()); }, nullptr,
     [](const ProvisioningRecord &r) { return seconds(r.durationMs()); }},
    {L("station"), L("TEXT NOT NULL"), L("station"), L("station"), L("Station"), false, Kind::Secret, false,
     [](const ProvisioningRecord &r) { return QVariant(r.station); },
     [](ProvisioningRecord &r, const QString &v) { r.station = v; return true; }, nullptr},
    {L("port"), L("TEXT NOT NULL"), L("port"), L("port"), L("Port"), true, Kind::Secret, false,
     [](const ProvisioningRecord &r) { return QVariant(r.port); },
     [](ProvisioningRecord &r, const QString &v) { r.port = v; return true; }, nullptr},
    {L("chip"), L("TEXT NOT NULL"), L("chip"), L("chip"), L("Chip"), true, Kind::Secret, false,
     [](const ProvisioningRecord &r) { return QVariant(r.chip); },
     [](ProvisioningRecord &r, const QString &v) { r.chip = v; return true; }, nullptr},
    {L("device_id"), L("TEXT NOT NULL"), L("device_id"), L("deviceId"), L("Device"), true, Kind::Secret, false,
     [](const ProvisioningRecord &r) { return QVariant(r.deviceId); },
     [](ProvisioningRecord &r, const QString &v) { r.deviceId = v; return true; }, nullptr},
    {L("mac"), L("TEXT NOT NULL"), L("mac"), L("mac"), L("MAC"), true, Kind::Secret, false,
     [](const ProvisioningRecord &r) { return QVariant(r.mac); },
     [](ProvisioningRecord &r, const QString &v) { r.mac = v; return true; }, nullptr},
    // Shown with the start of its SHA-256: two versions of a template may
    // share a name.
    {L("template_name"), L("TEXT NOT NULL"), L("template"), L("template"), L("Template"), true, Kind::Secret, false,
     [](const ProvisioningRecord &r) { return QVariant(r.templateName); },
     [](ProvisioningRecord &r, const QString &v) { r.templateName = v; return true; },
     [](const ProvisioningRecord &r) -> QString { return r.templateName + u' ' + shortSha(r.templateSha256); }},
    {L("template_sha256"), L("TEXT NOT NULL"), L("template_sha256"), L("templateSha256"), L(""), false, Kind::Text,
     false, [](const ProvisioningRecord &r) { return QVariant(r.templateSha256); },
     [](ProvisioningRecord &r, const QString &v) { r.templateSha256 = v; return true; }, nullptr},
    // NULL when the device was not flashed.
    {L("firmware_name"), L("TEXT"), L("firmware"), L("firmware"), L("Firmware"), true, Kind::Secret, true,
     [](const ProvisioningRecord &r) { return QVariant(r.firmwareName); },
     [](ProvisioningRecord &r, const QString &v) { r.firmwareName = v; return true; },
     [](const ProvisioningRecord &r) -> QString {
         // An empty name means the device was not flashed, so a dash is shown instead of a lone
         // space before an empty hash.
         return r.firmwareName.isEmpty() ? QStringLiteral("-") : r.firmwareName + u' ' + shortSha(r.firmwareSha256);
     }},
    {L("firmware_sha256"), L("TEXT"), L("firmware_sha256"), L("firmwareSha256"), L(""), false, Kind::Text, true,
     [](const ProvisioningRecord &r) { return QVariant(r.firmwareSha256); },
     [](ProvisioningRecord &r, const QString &v) { r.firmwareSha256 = v; return true; }, nullptr},
    {L("outcome"), L("TEXT NOT NULL CHECK (outcome IN ('done', 'skipped', 'refused', 'failed'))"), L("outcome"),
     L("outcome"), L("Outcome"), true, Kind::Outcome, false,
     [](const ProvisioningRecord &r) { return QVariant(outcomeText(r.outcome)); },
     [](ProvisioningRecord &r, const QString &v) {
         // This setter can refuse its text. For an unknown outcome it returns false and leaves the
         // record's outcome untouched, which in a new record is Failed, so a caller that ignores
         // the answer would show a failure that was not stored.
         const std::optional<RecordOutcome> outcome = outcomeFromText(v);
         if (outcome)
             r.outcome = *outcome;
         return outcome.has_value();
     },
     nullptr},
    {L("reason"), L("TEXT NOT NULL"), L("reason"), L("reason"), L("Reason"), true, Kind::Secret, false,
     [](const ProvisioningRecord &r) { return QVariant(r.reason); },
     [](ProvisioningRecord &r, const QString &v) { r.reason = v; return true; }, nullptr},
    // Up to a few hundred KiB a record: read one record at a time.
    {L("device_log"), L("TEXT"), L(""), L("deviceLog"), L(""), false, Kind::Secret, true,
     [](const ProvisioningRecord &r) { return QVariant(r.deviceLog); },
     [](ProvisioningRecord &r, const QString &v) { r.deviceLog = v; return true; }, nullptr, false, 3},
}};

// Keeps the order of Fields. The pointers lead into that constant array, so they stay valid while
// the program runs and the caller must not delete them. The filter is a plain function pointer, so
// a lambda passed here cannot capture anything.
QList<const RecordField *> fieldsWhere(bool (*keep)(const RecordField &))
{
    QList<const RecordField *> kept;
    for (const RecordField &field : Fields) {
        if (keep(field))
            kept << &field;
    }
    return kept;
}

} // namespace

namespace RecordFields {

// A view of the constant array, not a copy. It includes the fields that listings leave out, such
// as device_log.
std::span<const RecordField> all()
{
    return Fields;
}

// Names each column, device_log included, so a query for many records should use
// listedColumnList() instead. Values selected with this list arrive in the order of all().
QString columnList()
{
    QStringList columns;
    for (const RecordField &field : Fields)
        columns << field.column;
    return columns.join(QStringLiteral(", "));
}

// Builds the table as it stood at a given schema version: fields added later are left out, so
// createTable(2) has no device_log and version 3 does. Because of IF NOT EXISTS, a table that is
// already there keeps its old columns; those are brought up to date by the statements of
// addedColumns().
QString createTable(int version)
{
    QStringList columns;
    for (const RecordField &field : Fields) {
        if (field.sinceVersion <= version)
            columns << QStringLiteral(" ") + field.column + u' ' + field.sqlType;
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS records (") + columns.join(u',') + u')';
}

// Gives only the columns that came with exactly this version, one statement each, so a database
// several versions behind needs a call for each version in between. A column added this way must
// allow NULL or have a default, since existing rows have no value for it; device_log is a plain
// TEXT for that reason.
QStringList addedColumns(int version)
{
    QStringList statements;
    for (const RecordField &field : Fields) {
        if (field.sinceVersion == version)
            statements << QStringLiteral("ALTER TABLE records ADD COLUMN ") + field.column + u' ' + field.sqlType;
    }
    return statements;
}

QList<const RecordField *> listedFields()
{
    return fieldsWhere([](const RecordField &field) { return field.listed; });
}

// Follows the order of listedFields(), so the value at position i of a selected row belongs to the
// field at position i there.
QString listedColumnList()
{
    QStringList columns;
    for (const RecordField *field : listedFields())
        columns << field->column;
    return columns.join(QStringLiteral(", "));
}

// An empty header keeps a field out of the export; the record's id is listed but has none.
QList<const RecordField *> csvFields()
{
    return fieldsWhere([](const RecordField &field) { return field.listed && !field.csvHeader.isEmpty(); });
}

// Fields without a label drop out: the id, the end time and the two full hashes. The hashes still
// show in part, through the template and firmware texts.
QList<const RecordField *> tableFields()
{
    return fieldsWhere([](const RecordField &field) { return field.listed && !field.label.isEmpty(); });
}

// A narrower choice than tableFields(): the station has a label but is not marked for the window,
// so it appears only in the former.
QList<const RecordField *> windowFields()
{
    return fieldsWhere(
        [](const RecordField &field) { return field.listed && !field.label.isEmpty() && field.inWindow; });
}

} // namespace RecordFields
