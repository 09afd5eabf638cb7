#pragma once

#include "records/record.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QVariant>

#include <span>

// A record's fields, described once: the records table's column, the CSV
// export's header, the JSON key of `records --json` and `provision --json`,
// the label of the tables people read (the command line's and the window's)
// and how the value is stored and shown. The schema, the store's reads and
// writes, the exports and the tables all go through RecordFields::all(), in
// its order.
struct RecordField
{
    enum class Kind {
        Text,     // stored as given (NULL when empty if `emptyIsNull`)
        Secret,   // text that may hold a device's or the station's secret: stored hidden
        Time,     // UTC, recordTimeText()
        Duration, // milliseconds, from started and ended; a number
        Outcome,  // outcomeText()
    };

    QLatin1StringView column;    // SQL column of `records`
    QLatin1StringView sqlType;   // its type and constraints in CREATE TABLE
    QLatin1StringView csvHeader; // "": not exported (the id)
    QLatin1StringView jsonKey;
    QLatin1StringView label; // "": not in the tables people read
    bool inWindow = true;    // a column of the window's records table too
    Kind kind = Kind::Text;
    bool emptyIsNull = false;

    // The value as stored: a text, or a number for Duration.
    QVariant (*value)(const ProvisioningRecord &record) = nullptr;
    // Takes the stored text into the record; false when it is not a value
    // of the field (an unknown outcome). Null for a derived field.
    bool (*read)(ProvisioningRecord &record, const QString &stored) = nullptr;
    // The value as a person reads it in a table; null: the stored text.
    QString (*shown)(const ProvisioningRecord &record) = nullptr;

    // In the lists of records (the store's list, the exports, the tables,
    // JSON); a field too big for them is read one record at a time.
    bool listed = true;
    // The schema version that added the column: a database of an older
    // version gains it by an upgrade (recordschema.cpp).
    int sinceVersion = 1;

    QString storedText(const ProvisioningRecord &record) const { return value(record).toString(); }
    QString shownText(const ProvisioningRecord &record) const
    {
        return shown ? shown(record) : storedText(record);
    }
};

namespace RecordFields {

std::span<const RecordField> all();

// "id, started_at, ..." for INSERT and a whole record's SELECT.
QString columnList();
// The CREATE TABLE statement of `records` as the schema's `version` made it.
QString createTable(int version);
// The statements that add the columns of schema version `version` to a
// `records` table of the version before it.
QStringList addedColumns(int version);

// The fields of the lists of records; "id, started_at, ..." of them.
QList<const RecordField *> listedFields();
QString listedColumnList();
// The fields of the CSV export, of the tables people read, of the window.
QList<const RecordField *> csvFields();
QList<const RecordField *> tableFields();
QList<const RecordField *> windowFields();

} // namespace RecordFields
