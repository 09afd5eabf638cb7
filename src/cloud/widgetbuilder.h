#pragma once

#include "model/deviceentry.h"
#include "model/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// The id of the dashboard item an entry made, as written into its "idc".
struct EntryId
{
    int position = 0;
    QString id;

    friend bool operator==(const EntryId &, const EntryId &) = default;
};

// What an upload registers and sends: the dashboard description for the
// registration server, the payload texts for the device, and the ids written
// into the entries.
struct WidgetBuild
{
    nlohmann::ordered_json description = nlohmann::ordered_json::object();
    QStringList payloads;
    QList<EntryId> ids;
};

// The build stopped at a bad entry. "idc" values written before it stay.
struct WidgetBuildError
{
    int position = -1;
    QString reason;
};

// Builds the widget description from the device list. The walk writes each
// switch and sensor item's id into the live entry as "idc", so the cards and
// files saved afterwards show it. No I/O; the list is trusted to have passed
// validation, only entries the build cannot read stop it.
Result<WidgetBuild, WidgetBuildError> createwidget(DeviceList &deviceList);
