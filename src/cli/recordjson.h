#pragma once

#include "model/deviceentry.h"
#include "records/recordfields.h"

#include <nlohmann/json.hpp>

// One record as the JSON object that provision --json and records --json
// print, one a line: its members in the records' own order (the device's
// log is left out: `records --log ID` prints it).
inline nlohmann::ordered_json recordJson(const ProvisioningRecord &record)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const RecordField *field : RecordFields::listedFields()) {
        const std::string key(field->jsonKey.data(), size_t(field->jsonKey.size()));
        if (field->kind == RecordField::Kind::Duration)
            json[key] = field->value(record).toLongLong();
        else
            json[key] = field->storedText(record).toStdString();
    }
    return json;
}
