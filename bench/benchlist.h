#pragma once

// The benchmarks' device list: a JSON file (bench/data/list32.json, the 32
// entries a fully used ESP32 board carries).

#include "model/deviceentry.h"

#include <QFile>
#include <QString>

#include <optional>

inline Result<DeviceList> readBenchList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{path + QStringLiteral(": ") + file.errorString()};
    const Result<nlohmann::ordered_json> json = parseJson(file.readAll());
    if (!json)
        return json.error();
    std::optional<DeviceList> list = deviceListFromJson(*json);
    if (!list)
        return Failure{path + QStringLiteral(": not a JSON array")};
    return std::move(*list);
}
