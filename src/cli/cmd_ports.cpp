/*
 * Lists serial ports as tab-separated lines or JSON and, when watching, goes on to report changes.
 * Both forms draw on the same port facts, and both the list and the later events use portLine or
 * portJson, so a port looks the same in either. The watcher is started first, then refreshed and
 * listed, and only then are its signals connected and the event loop run.
 */
#include "cli/clicontext.h"
#include "cli/clidevice.h"
#include "cli/commands.h"
#include "link/portfacts.h"
#include "link/porthint.h"
#include "link/portwatcher.h"

#include <QEventLoop>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace {

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// NAME, ADAPTER, VID:PID and "board" for a likely board, separated by tabs;
// "-" for what is not known.
QString portLine(const PortInfo &port)
{
    // There are four columns whatever is known, so a script can split on tabs: a port ttyUSB0 with
    // no known adapter or id that is no likely board gives "ttyUSB0", "-", "-", "-".
    return port.name + u'\t' + orDash(portAdapter(port)) + u'\t' + orDash(portUsbId(port)) + u'\t'
           + (isLikelyBoard(port) ? QStringLiteral("board") : QStringLiteral("-"));
}

nlohmann::ordered_json portJson(const PortInfo &port)
{
    // A default-built JSON value is null, so an unknown fact reads as null here where the text
    // line has "-".
    const auto textOrNull = [](const QString &text) {
        return text.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text.toStdString());
    };
    nlohmann::ordered_json json;
    json["name"] = port.name.toStdString();
    json["path"] = port.location.toStdString();
    json["adapter"] = textOrNull(portAdapter(port));
    json["usbId"] = textOrNull(portUsbId(port));
    json["likelyBoard"] = isLikelyBoard(port);
    json["description"] = textOrNull(port.description);
    json["manufacturer"] = textOrNull(port.manufacturer);
    json["serialNumber"] = textOrNull(port.serialNumber);
    json["hidden"] = isLegacyOnboard(port);
    json["fromSettings"] = port.fromSettings;
    return json;
}

} // namespace

// ports [--all] [--json] [--watch [--timeout S]]: the ports the drawer
// offers, likely boards first; with --watch, then each port that comes or
// goes, as "+ LINE" or "- LINE" ({"added":..} or {"removed":..}).
int runPorts(CliContext &context)
{
    const bool all = context.parser().isSet(QStringLiteral("all"));
    const bool json = context.parser().isSet(QStringLiteral("json"));
    const bool watch = context.parser().isSet(QStringLiteral("watch"));
    const bool timed = context.parser().isSet(QStringLiteral("timeout"));
    // The default of 0 is never used as a wait, since the timer below is set only when --timeout
    // was given. An empty result means a value that breaks the timeout rule.
    const std::optional<int> timeout = CliDevice::timeoutMs(context, 0);
    if (!context.arguments().isEmpty())
        return context.usageError();
    if (!timeout)
        return context.usageError(CliDevice::timeoutRule);
    if (timed && !watch)
        return context.usageError(QStringLiteral("--timeout goes with --watch"));
    const PortChoice choice = all ? PortChoice::All : PortChoice::Usual;
    PortWatcher watcher(context.settings().extraPorts);
    // Watching starts before the list is read, so nothing plugged in between
    // goes untold.
    if (watch)
        watcher.start();
    watcher.refreshNow();
    const QList<PortInfo> ports = watcher.ports(choice);
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const PortInfo &port : ports)
            list.push_back(portJson(port));
        context.out(QString::fromStdString(list.dump()));
    } else {
        for (const PortInfo &port : ports)
            context.out(portLine(port));
    }
    // The hint goes through err, apart from the list, so with --json the output is still a valid
    // []. With --all nothing is held back, hence a hidden count of 0. An empty list does not end a
    // watch.
    if (ports.isEmpty())
        context.err(portHint(diagnoseNoPorts(all ? 0 : watcher.hiddenCount()), HintReader::CommandLine));
    if (!watch)
        return CliExit::Ok;

    // Applies the hiding of legacy onboard ports to events too, so without --all a port of that
    // kind is not announced when it comes or goes.
    const auto tell = [&](const char *event, const char *sign, const PortInfo &port) {
        if (choice == PortChoice::Usual && isLegacyOnboard(port))
            return;
        // The inner braces form one name and value pair, which makes an object such as {"added":
        // {...}}, one per line.
        if (json)
            context.out(QString::fromStdString(nlohmann::ordered_json{{event, portJson(port)}}.dump()));
        else
            context.out(QLatin1StringView(sign) + portLine(port));
    };
    QEventLoop loop;
    // Connected only after the list is printed, so signals sent during the refresh do not repeat
    // listed ports as events.
    QObject::connect(&watcher, &PortWatcher::portRemoved, &loop,
                     [&](const PortInfo &port) { tell("removed", "- ", port); });
    QObject::connect(&watcher, &PortWatcher::portAdded, &loop,
                     [&](const PortInfo &port) { tell("added", "+ ", port); });
    // Running out of time is a normal end with the Ok code. Without --timeout nothing here quits
    // the loop, and the watch lasts until the process is stopped.
    if (timed)
        QTimer::singleShot(*timeout, &loop, &QEventLoop::quit);
    loop.exec();
    return CliExit::Ok;
}
