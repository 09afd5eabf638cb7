/*
 * Reads a device list, builds its widget and prints the results as one compact JSON object. An
 * unreadable list ends with Usage, while a list that was read but cannot be built ends with
 * Refused, so a caller can tell the two apart.
 */
#include "cli/clicontext.h"
#include "cli/commands.h"
#include "cli/listinput.h"
#include "cloud/widgetbuilder.h"

// describe FILE: the widget description, the payload texts and the list with
// its ids, as an upload would build them, without validating first.
int runDescribe(CliContext &context)
{
    if (context.arguments().size() != 1)
        return context.usageError();
    Result<DeviceList> list = readDeviceListFile(context, context.arguments().first());
    if (!list) {
        context.err(list.error().reason);
        return CliExit::Usage;
    }
    const Result<WidgetBuild, WidgetBuildError> result = createwidget(*list);
    if (!result) {
        context.err(QStringLiteral("Unknown Error When Create Widget! entry %1: %2")
                        .arg(result.error().position)
                        .arg(result.error().reason));
        return CliExit::Refused;
    }
    // Made an array from the start, so a list without payloads prints [] and not null.
    nlohmann::ordered_json payloads = nlohmann::ordered_json::array();
    for (const QString &payload : result->payloads)
        payloads.push_back(payload.toStdString());
    // ordered_json keeps members in the order they are added: widget, payloads, deviceList.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["widget"] = result->description;
    out["payloads"] = std::move(payloads);
    out["deviceList"] = deviceListToJson(*list);
    context.out(toCompactJsonText(out));
    return CliExit::Ok;
}
