#pragma once

// The benchmarks' device list: a JSON file (bench/data/list32.json, the 32
// entries a fully used ESP32 board carries).

#include "model/deviceentry.h"

#include <QFile>
#include <QString>

#include <optional>

inline std::optional<DeviceList> readBenchList(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    const std::optional<nlohmann::ordered_json> json = parseJson(file.readAll(), error);
    if (!json)
        return std::nullopt;
    std::optional<DeviceList> list = deviceListFromJson(*json);
    if (!list)
        *error = path + QStringLiteral(": not a JSON array");
    return list;
}
