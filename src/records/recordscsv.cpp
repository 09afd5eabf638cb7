#include "records/recordscsv.h"

#include <QStringList>

namespace {

const QStringList Header = {
    QStringLiteral("started_utc"),   QStringLiteral("ended_utc"),       QStringLiteral("duration_ms"),
    QStringLiteral("station"),       QStringLiteral("port"),            QStringLiteral("chip"),
    QStringLiteral("device_id"),     QStringLiteral("mac"),             QStringLiteral("template"),
    QStringLiteral("template_sha256"), QStringLiteral("firmware"),      QStringLiteral("firmware_sha256"),
    QStringLiteral("outcome"),       QStringLiteral("reason"),
};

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
    QString text = line(Header);
    for (const ProvisioningRecord &record : records) {
        text += line({
            recordTimeText(record.started),
            recordTimeText(record.ended),
            QString::number(record.durationMs()),
            csvField(record.station),
            csvField(record.port),
            csvField(record.chip),
            csvField(record.deviceId),
            csvField(record.mac),
            csvField(record.templateName),
            csvField(record.templateSha256),
            csvField(record.firmwareName),
            csvField(record.firmwareSha256),
            outcomeText(record.outcome),
            csvField(record.reason),
        });
    }
    return text.toUtf8();
}
