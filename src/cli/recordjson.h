#pragma once

#include "model/deviceentry.h"
#include "records/record.h"

#include <nlohmann/json.hpp>

// One record as the JSON object that provision --json and records --json
// print, one a line: its members in the records' own order.
inline nlohmann::ordered_json recordJson(const ProvisioningRecord &record)
{
    const auto utf8 = [](const QString &text) { return text.toStdString(); };
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = utf8(record.id);
    json["started"] = utf8(recordTimeText(record.started));
    json["ended"] = utf8(recordTimeText(record.ended));
    json["durationMs"] = record.durationMs();
    json["station"] = utf8(record.station);
    json["port"] = utf8(record.port);
    json["chip"] = utf8(record.chip);
    json["deviceId"] = utf8(record.deviceId);
    json["mac"] = utf8(record.mac);
    json["template"] = utf8(record.templateName);
    json["templateSha256"] = utf8(record.templateSha256);
    json["firmware"] = utf8(record.firmwareName);
    json["firmwareSha256"] = utf8(record.firmwareSha256);
    json["outcome"] = utf8(outcomeText(record.outcome));
    json["reason"] = utf8(record.reason);
    return json;
}
