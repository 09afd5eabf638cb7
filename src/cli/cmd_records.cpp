/*
 * Answers the records command: it checks the whole command line first, then opens the record store
 * for reading and prints what the filter lets through. The argument checks, the label settings and
 * the database location all come before the store is opened, so a wrong option never reaches the
 * database. A --log run ends in printLog() before the list is queried. Otherwise one query result
 * feeds the table, CSV or JSON, then the totals and at last the labels, so all of them speak of
 * the same records.
 */
#include "cli/clicontext.h"
#include "cli/labelsoption.h"
#include "cli/commands.h"
#include "cli/recordjson.h"
#include "cli/terminaltext.h"
#include "records/recordfields.h"
#include "records/recordscsv.h"
#include "records/recordstore.h"

#include <QMap>
#include <QTimeZone>

#include <algorithm>
#include <array>

namespace {

// --since: a day (from its start) or a moment, in UTC unless a zone is given.
std::optional<QDateTime> parseSince(const QString &text)
{
    // The date parse may accept a text that goes on after the day, so the length decides:
    // "2024-05-02" has 10 characters and is a day, "2024-05-02T14:30" has 16 and goes on to the
    // moment parse below.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return QDateTime(day, QTime(0, 0), QTimeZone::utc());
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A moment needs its capital T, even where Qt would parse the text without one.
    if (!moment.isValid() || !text.contains(u'T'))
        return std::nullopt;
    // Qt marks a text without a zone as local time. The clock reading is kept and only relabelled
    // as UTC, so 14:30 stays 14:30 on a computer in any zone. A text with +02:00 skips this step
    // and is converted below: 14:30 becomes 12:30 UTC.
    if (moment.timeSpec() == Qt::LocalTime)
        moment = QDateTime(moment.date(), moment.time(), QTimeZone::utc());
    return moment.toUTC();
}

// Cells are cleaned before they are measured, so the column widths fit the text that is printed
// and not the stored one.
QString cell(const QString &text)
{
    return terminalText(text);
}

// A table a person reads: one line per record, columns padded to their
// widest cell, the reason last and whole.
void printTable(CliContext &context, const QList<ProvisioningRecord> &records)
{
    const QList<const RecordField *> fields = RecordFields::tableFields();
    QList<QStringList> rows;
    QStringList header;
    for (const RecordField *field : fields)
        header << QString(field->label).toUpper();
    // The header goes in as the first row so that its labels count in the widths: a 7-letter label
    // over 2-letter cells makes a column 7 wide.
    rows << header;
    for (const ProvisioningRecord &record : records) {
        QStringList row;
        for (const RecordField *field : fields)
            row << cell(field->shownText(record));
        rows << row;
    }
    QList<qsizetype> widths(fields.size(), 0);
    for (const QStringList &row : std::as_const(rows)) {
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    for (const QStringList &row : std::as_const(rows)) {
        QString line;
        // Stops one short of the end: the last cell gets no padding, so one long reason does not
        // stretch the other lines. There must be at least one column, as row.back() is read below.
        for (qsizetype i = 0; i + 1 < row.size(); ++i)
            line += row[i].leftJustified(widths[i]) + QStringLiteral("  ");
        context.out(QString(line + row.back()).trimmed());
    }
}

// "N records: D done, S skipped, R refused, F failed", then the failures by
// reason, most frequent first: "; failed: 2 no answer ..., 1 port lost".
QString totalsLine(const QList<ProvisioningRecord> &records)
{
    // Indexed by the number behind RecordOutcome, so the outcomes must stay within 0 to 3; a fifth
    // one needs a larger array and a place in the line below.
    std::array<int, 4> counts{};
    QMap<QString, int> failures;
    for (const ProvisioningRecord &record : records) {
        ++counts[size_t(record.outcome)];
        if (record.outcome == RecordOutcome::Failed)
            ++failures[record.reason];
    }
    QString line = QStringLiteral("%1 records: %2 done, %3 skipped, %4 refused, %5 failed")
                       .arg(records.size())
                       .arg(counts[size_t(RecordOutcome::Done)])
                       .arg(counts[size_t(RecordOutcome::Skipped)])
                       .arg(counts[size_t(RecordOutcome::Refused)])
                       .arg(counts[size_t(RecordOutcome::Failed)]);
    // The map hands the reasons over in text order and the stable sort keeps that order among
    // equal counts, so the same records give the same line. With "no answer" 2, "bad chip" 2 and
    // "port lost" 1 the result is 2 bad chip, 2 no answer, 1 port lost.
    QList<std::pair<QString, int>> byReason(failures.keyValueBegin(), failures.keyValueEnd());
    std::stable_sort(byReason.begin(), byReason.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList reasons;
    for (const auto &[reason, count] : byReason)
        reasons << QString::number(count) + u' ' + cell(reason.isEmpty() ? QStringLiteral("(no reason)") : reason);
    // The reasons are appended after the arg() calls, so a "%1" inside a reason is printed as it
    // stands.
    if (!reasons.isEmpty())
        line += QStringLiteral("; failed: ") + reasons.join(QStringLiteral(", "));
    return line;
}

// The options records takes besides the common ones; another command's
// option is refused rather than ignored.
const QStringList RecordsOptions{QStringLiteral("since"),    QStringLiteral("today"),   QStringLiteral("outcome"),
                                 QStringLiteral("template"), QStringLiteral("station"), QStringLiteral("csv"),
                                 QStringLiteral("json"),     QStringLiteral("db"),      QStringLiteral("settings"),
                                 QStringLiteral("log"),      QStringLiteral("labels"),
                                 QStringLiteral("verbose"),  QStringLiteral("h"),       QStringLiteral("help")};

// --log ID: the device log of one record, as it was kept (its secrets
// hidden), made safe for a terminal.
int printLog(CliContext &context, RecordStore &store, const QString &id)
{
    // Two layers to test: the Result fails when the store cannot be read, while the optional
    // inside it is empty when the read went well but no record has the id.
    const Result<std::optional<ProvisioningRecord>> found = store.record(id);
    if (!found) {
        context.err(QStringLiteral("ixo-config: cannot read the records of ") + store.location().display()
                    + QStringLiteral(": ") + found.error().reason);
        return CliExit::Usage;
    }
    if (!found.value()) {
        context.err(QStringLiteral("ixo-config: no record has the id ") + terminalText(id) + QStringLiteral(" in ")
                    + store.location().display() + QStringLiteral(" (records --json lists the ids)"));
        return CliExit::Usage;
    }
    const QString &log = found.value()->deviceLog;
    if (log.isEmpty()) {
        context.err(QStringLiteral("Record %1 keeps no device log (it was written before records kept one)")
                        .arg(terminalText(id)));
        return CliExit::Ok;
    }
    // A log that ends in a line end splits into one empty piece too many: "a\nb\n" gives a, b and
    // an empty text. Only that last piece is dropped; empty lines inside the log are kept.
    QStringList lines = log.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : std::as_const(lines))
        context.out(terminalText(line));
    return CliExit::Ok;
}

} // namespace

// Lists the production records, or exports them as CSV or JSON lines, with
// their totals. Exit 0, or 2 when the arguments or the database fail.
int runRecords(CliContext &context)
{
    QCommandLineParser &parser = context.parser();
    if (!context.arguments().isEmpty())
        return context.usageError(QStringLiteral("records takes no FILE (give the database with --db)"));
    // optionNames() gives the names as they were typed, which is why RecordsOptions holds both h
    // and help.
    for (const QString &name : parser.optionNames()) {
        if (!RecordsOptions.contains(name))
            return context.usageError(QStringLiteral("records does not take --") + name);
    }
    if (parser.isSet(QStringLiteral("csv")) && parser.isSet(QStringLiteral("json")))
        return context.usageError(QStringLiteral("give --csv or --json, not both"));
    if (parser.isSet(QStringLiteral("log"))) {
        for (const QString &other : {QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("since"),
                                     QStringLiteral("today"), QStringLiteral("outcome"), QStringLiteral("template"),
                                     QStringLiteral("station")}) {
            if (parser.isSet(other))
                return context.usageError(QStringLiteral("--log ID prints one record's log: leave out --") + other);
        }
        if (parser.value(QStringLiteral("log")).trimmed().isEmpty())
            return context.usageError(QStringLiteral("--log takes a record's id (records --json lists them)"));
    }
    if (parser.isSet(QStringLiteral("since")) && parser.isSet(QStringLiteral("today")))
        return context.usageError(QStringLiteral("give --since DATE or --today, not both"));
    RecordFilter filter;
    if (parser.isSet(QStringLiteral("outcome"))) {
        filter.outcome = outcomeFromText(parser.value(QStringLiteral("outcome")));
        if (!filter.outcome)
            return context.usageError(QStringLiteral("--outcome takes done, skipped, refused or failed"));
    }
    filter.templateName = parser.value(QStringLiteral("template"));
    filter.station = parser.value(QStringLiteral("station"));
    // Today on this computer's clock, from its local midnight.
    if (parser.isSet(QStringLiteral("today")))
        filter.since = QDateTime(QDate::currentDate(), QTime(0, 0)).toUTC();
    if (parser.isSet(QStringLiteral("since"))) {
        const std::optional<QDateTime> since = parseSince(parser.value(QStringLiteral("since")));
        if (!since) {
            return context.usageError(QStringLiteral("--since takes a date, YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] "
                                                     "(UTC unless a zone is given)"));
        }
        filter.since = *since;
    }

    const Result<std::optional<LabelSettings>> labels = labelsOption(context);
    if (!labels) {
        context.err(QStringLiteral("ixo-config: ") + labels.error().reason);
        return CliExit::Usage;
    }

    // Whether --db was given decides, not whether it has a text: an empty --db does not fall back
    // to the recordsDb setting.
    const QString given = parser.isSet(QStringLiteral("db")) ? parser.value(QStringLiteral("db"))
                                                             : context.settings().recordsDb;
    const Result<RecordsLocation> location = parseRecordsLocation(given);
    if (!location) {
        context.err(QStringLiteral("ixo-config: ") + location.error().reason);
        return CliExit::Usage;
    }
    RecordStore::Options options;
    options.access = RecordStore::Access::Read;
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(location.value(), options);
    if (!store) {
        context.err(QStringLiteral("ixo-config: ") + store.error().reason);
        return CliExit::Usage;
    }
    if (parser.isSet(QStringLiteral("log")))
        return printLog(context, *store.value(), parser.value(QStringLiteral("log")).trimmed());
    const Result<QList<ProvisioningRecord>> records = store.value()->records(filter);
    if (!records) {
        context.err(QStringLiteral("ixo-config: cannot read the records of ") + location->display()
                    + QStringLiteral(": ") + records.error().reason);
        return CliExit::Usage;
    }

    // The totals go with the table; beside CSV or JSON, which a program
    // reads, they go to standard error.
    if (parser.isSet(QStringLiteral("csv"))) {
        context.outRaw(recordsCsv(records.value()));
        context.err(totalsLine(records.value()));
    } else if (parser.isSet(QStringLiteral("json"))) {
        for (const ProvisioningRecord &record : records.value())
            context.out(toCompactJsonText(recordJson(record)));
        context.err(totalsLine(records.value()));
    } else if (records->isEmpty()) {
        // Tested after --csv and --json, so an empty export still reports "0 records: ..." on
        // standard error and keeps this sentence out of the data.
        context.out(QStringLiteral("No records in ") + location->display());
    } else {
        printTable(context, records.value());
        context.out(totalsLine(records.value()));
    }
    // Labels of the done boards listed, on standard error beside the list.
    int labelsLost = 0;
    // The Result was tested above; the optional in it tells whether there are labels to write, and
    // the second star below reaches the settings themselves.
    if (*labels) {
        for (const ProvisioningRecord &record : records.value()) {
            if (record.outcome != RecordOutcome::Done)
                continue;
            const LabelLine label = writeRecordLabel(record, **labels);
            context.err(label.text);
            labelsLost += label.written ? 0 : 1;
        }
    }
    // One label that cannot be written does not stop the others. The list is already out by now,
    // so a lost label shows only in its own line and in the exit code.
    return labelsLost > 0 ? CliExit::Refused : CliExit::Ok;
}
