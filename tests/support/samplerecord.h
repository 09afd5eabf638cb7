#pragma once

#include "records/record.h"

// A record of a device that started `second` seconds after 2024-05-02
// 10:00:00 UTC and took 6.4 s; its device id and MAC end in that second.
inline ProvisioningRecord sampleRecord(int second, RecordOutcome outcome, const QString &reason = {})
{
    ProvisioningRecord record;
    record.started = QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC).addSecs(second);
    record.ended = record.started.addMSecs(6400);
    record.station = QStringLiteral("line-1");
    record.port = QStringLiteral("/dev/ttyUSB0");
    record.chip = QStringLiteral("ESP8266");
    record.deviceId = QStringLiteral("ID%1").arg(second);
    record.mac = QStringLiteral("AA:BB:CC:DD:EE:%1").arg(second, 2, 10, QLatin1Char('0'));
    record.templateName = QStringLiteral("kitchen");
    record.templateSha256 = QStringLiteral("6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b");
    record.outcome = outcome;
    record.reason = reason;
    return record;
}
