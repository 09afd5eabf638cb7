/*
 * Turns a list of records into CSV text. The field table gives the columns and their order, and
 * the header and the rows are built from the same list, so they stay aligned. Each cell starts as
 * the field's stored text, and csvField guards and quotes the ones the program did not make
 * itself. With no records the header row still comes out.
 */
#include "records/recordscsv.h"

#include "records/recordfields.h"

#include <QStringList>

namespace {


bool startsFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

QString line(const QStringList &fields)
{
    return fields.join(u',') + QStringLiteral("\r\n");
}

} // namespace

QString csvField(const QString &text, bool guard)
{
    // The guard goes on before the quoting test, so one field can get both: =A1,B2 first becomes
    // '=A1,B2 and then, for its comma, "'=A1,B2".
    QString field = guard && startsFormula(text) ? u'\'' + text : text;
    const bool quote = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r')
                       || field.startsWith(u' ') || field.endsWith(u' ');
    if (!quote)
        return field;
    field.replace(u'"', QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

QByteArray recordsCsv(const QList<ProvisioningRecord> &records)
{
    const QList<const RecordField *> fields = RecordFields::csvFields();
    QStringList header;
    for (const RecordField *field : fields)
        header << field->csvHeader;
    QString text = line(header);
    for (const ProvisioningRecord &record : records) {
        QStringList cells;
        for (const RecordField *field : fields) {
            // Times, numbers and outcomes are the program's own texts; the
            // rest may come from a device or a person.
            const QString value = field->storedText(record);
            const bool own = field->kind == RecordField::Kind::Time || field->kind == RecordField::Kind::Duration
                             || field->kind == RecordField::Kind::Outcome;
            cells << (own ? value : csvField(value));
        }
        text += line(cells);
    }
    return text.toUtf8();
}
