#include "app/appservices.h"
#include "app/provisioningrun.h"
#include "cli/clicontext.h"
#include "cli/commands.h"
#include "cli/listinput.h"
#include "cli/recordjson.h"
#include "cli/stopsignal.h"
#include "cli/terminaltext.h"
#include "cloud/registration.h"
#include "files/ixofile.h"
#include "model/deviceentry.h"
#include "records/recordstore.h"

#include <QEventLoop>
#include <QSysInfo>

#include <nlohmann/json.hpp>

namespace {

const QString usage = QStringLiteral(
    "usage: ixo-config provision --template FILE --chip CHIP [--firmware FILE] [--ports auto|LIST] "
    "[--parallel N] [--count N | --until-stopped] [--again] [--db PATH|URL] [--json]");

// A whole number of at least 1, or nothing.
std::optional<int> positiveNumber(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok && number >= 1 ? std::optional<int>(number) : std::nullopt;
}

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

// "PORT: OUTCOME[: REASON] (CHIP, device ID, MAC M, 1.2 s)". A device whose
// record could not be written never reads as ended well: "PORT: not
// recorded: WHY; the device ended OUTCOME[: REASON] (...)".
QString deviceLine(const JobEnd &end)
{
    const ProvisioningRecord &record = end.record;
    QString line = terminalText(record.port) + QStringLiteral(": ");
    if (!end.writeError.isEmpty())
        line += QStringLiteral("not recorded: ") + terminalText(end.writeError) + QStringLiteral("; the device ended ");
    line += outcomeText(record.outcome);
    if (!record.reason.isEmpty())
        line += QStringLiteral(": ") + terminalText(record.reason);
    QStringList facts;
    if (!record.chip.isEmpty())
        facts << terminalText(record.chip);
    if (!record.deviceId.isEmpty())
        facts << QStringLiteral("device ") + terminalText(record.deviceId);
    if (!record.mac.isEmpty())
        facts << QStringLiteral("MAC ") + terminalText(record.mac);
    facts << seconds(record.durationMs()) + QStringLiteral(" s");
    return line + QStringLiteral(" (") + facts.join(QStringLiteral(", ")) + u')';
}

// The record as one JSON object. A record that could not be written has no
// id, "recorded": false and the reason in "notRecorded".
QString deviceJson(const JobEnd &end)
{
    nlohmann::ordered_json json = recordJson(end.record);
    if (!end.writeError.isEmpty())
        json["id"] = "";
    json["recorded"] = end.writeError.isEmpty();
    if (!end.writeError.isEmpty())
        json["notRecorded"] = end.writeError.toStdString();
    return toCompactJsonText(json);
}

// The claims' timings in milliseconds, shortened by the end-to-end tests
// only (a station killed mid-device, whose lease must lapse in the test's
// time): IXO_TEST_CLAIM_LEASE_MS, IXO_TEST_CLAIM_RENEW_MS,
// IXO_TEST_CLAIM_RETRY_MS and IXO_TEST_CLAIM_WAIT_MS. Not for a line: the
// defaults are what docs/performance.md gives.
void testTimings(RecordStore::Options &store, ProvisionTimings &timings)
{
    const auto read = [](const char *name, auto apply) {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue(name, &ok);
        if (ok && ms > 0)
            apply(ms);
    };
    read("IXO_TEST_CLAIM_LEASE_MS", [&](int ms) { store.claimLease = std::chrono::milliseconds(ms); });
    read("IXO_TEST_CLAIM_RENEW_MS", [&](int ms) { timings.leaseRenewMs = ms; });
    read("IXO_TEST_CLAIM_RETRY_MS", [&](int ms) { timings.claimRetryMs = ms; });
    read("IXO_TEST_CLAIM_WAIT_MS", [&](int ms) { timings.claimWaitMs = ms; });
}

struct ProvisionArguments
{
    QString templatePath;
    QString chip;
    QString firmwarePath;
    RunOptions run;
    bool again = false;
    bool json = false;
};

// The options, or the line that says what is wrong with them.
Result<ProvisionArguments> parseArguments(CliContext &context)
{
    QCommandLineParser &parser = context.parser();
    ProvisionArguments arguments;
    if (!context.arguments().isEmpty())
        return Failure{QStringLiteral("ixo-config: provision takes its list with --template FILE\n") + usage};
    arguments.templatePath = parser.value(QStringLiteral("template"));
    if (arguments.templatePath.isEmpty())
        return Failure{usage};

    // The save dialog's name for a chip's file names the chip.
    if (parser.isSet(QStringLiteral("chip")))
        arguments.chip = parser.value(QStringLiteral("chip"));
    else if (const std::optional<QString> suggested = chipFromSuggestedFileName(arguments.templatePath))
        arguments.chip = *suggested;
    else
        return Failure{QStringLiteral("ixo-config: give the chip the template is made for with --chip CHIP")};

    arguments.firmwarePath = parser.value(QStringLiteral("firmware"));
    const QString ports = parser.value(QStringLiteral("ports")).trimmed();
    if (!ports.isEmpty() && ports != QLatin1StringView("auto")) {
        for (const QString &port : ports.split(u',')) {
            const QString name = port.trimmed();
            if (name.isEmpty())
                return Failure{QStringLiteral("ixo-config: --ports takes auto or port names separated by commas")};
            if (name == QLatin1StringView("auto"))
                return Failure{QStringLiteral("ixo-config: --ports takes auto or port names separated by commas; "
                                              "\"auto\" stands alone, not in a list")};
            if (!arguments.run.ports.contains(name))
                arguments.run.ports << name;
        }
    }
    if (parser.isSet(QStringLiteral("parallel"))) {
        const std::optional<int> parallel = positiveNumber(parser.value(QStringLiteral("parallel")));
        if (!parallel)
            return Failure{QStringLiteral("ixo-config: --parallel takes a number of devices, 1 or more")};
        arguments.run.parallel = *parallel;
    }
    arguments.run.untilStopped = parser.isSet(QStringLiteral("until-stopped"));
    if (parser.isSet(QStringLiteral("count"))) {
        if (arguments.run.untilStopped)
            return Failure{QStringLiteral("ixo-config: give --count N or --until-stopped, not both")};
        const std::optional<int> count = positiveNumber(parser.value(QStringLiteral("count")));
        if (!count)
            return Failure{QStringLiteral("ixo-config: --count takes a number of devices, 1 or more")};
        arguments.run.count = *count;
    }
    arguments.again = parser.isSet(QStringLiteral("again"));
    arguments.json = parser.isSet(QStringLiteral("json"));
    return arguments;
}

} // namespace

// provision: the production line from the command line. Everything that
// would stop every device (the options, the template, the firmware, the
// registration settings, the records database) is checked before any port
// is opened; then one line per device as it ends. Exit 0 when every device
// was done or skipped, 1 when one was refused or failed (or its record could
// not be written), 2 on usage or setup errors. A record that cannot be
// written stops nothing: the next device's claim connects to the database
// again, waiting for it as for a held device.
int runProvision(CliContext &context)
{
    const Result<ProvisionArguments> arguments = parseArguments(context);
    if (!arguments) {
        context.err(arguments.error().reason);
        return CliExit::Usage;
    }
    const auto setupError = [&context](const QString &reason) {
        context.err(QStringLiteral("ixo-config: ") + reason);
        return CliExit::Usage;
    };

    Result<ProvisioningTemplate> provisioningTemplate = readTemplateFile(
        arguments->templatePath, arguments->chip, [&context] { return settingsFileKey(context); });
    if (!provisioningTemplate)
        return setupError(arguments->templatePath + QStringLiteral(": ") + provisioningTemplate.error().reason);
    std::optional<FirmwareFile> firmware;
    if (!arguments->firmwarePath.isEmpty()) {
        Result<FirmwareFile> read = readFirmwareFile(arguments->firmwarePath);
        if (!read)
            return setupError(read.error().reason);
        firmware = std::move(read).value();
    }
    const Settings &settings = context.settings();
    if (const Result<void> usable = checkRegistrationSettings(settings.server, settings.token, settings.accessCode);
        !usable)
        return setupError(usable.error().reason);

    const QString db = context.parser().isSet(QStringLiteral("db")) ? context.parser().value(QStringLiteral("db"))
                                                                     : settings.recordsDb;
    const Result<RecordsLocation> location = parseRecordsLocation(db);
    if (!location)
        return setupError(location.error().reason);
    RecordStore::Options storeOptions;
    storeOptions.secrets = secretTexts(settings);
    ProvisionTimings timings;
    testTimings(storeOptions, timings);
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(location.value(), storeOptions);
    if (!store)
        return setupError(store.error().reason);

    AppServices services(settings, context.parser().isSet(QStringLiteral("verbose")) ? Console::Echo::StandardError
                                                                                      : Console::Echo::None);
    const ProvisionSetup setup{std::move(provisioningTemplate).value(), firmware, arguments->again,
                               settings.station};
    ProvisioningRun run(services.forSession(), services.portWatcher, setup, *store.value(), arguments->run,
                        timings);

    context.err(QStringLiteral("Provisioning \"%1\" (%2, %3) on %4; records in %5")
                    .arg(setup.provisioningTemplate.name(), setup.provisioningTemplate.chip(),
                         setup.provisioningTemplate.sha256().left(12),
                         arguments->run.ports.isEmpty() ? QStringLiteral("every USB serial port")
                                                        : arguments->run.ports.join(QStringLiteral(", ")),
                         location->display()));

    bool recordLost = false;
    QObject::connect(&run, &ProvisioningRun::deviceEnded, &run, [&](const JobEnd &end) {
        context.out(arguments->json ? deviceJson(end) : deviceLine(end));
        if (!end.writeError.isEmpty())
            recordLost = true;
    });
    QEventLoop loop;
    QObject::connect(&run, &ProvisioningRun::finished, &loop, [&loop] { loop.exit(); });
    StopSignal stopSignal;
    // The first Ctrl+C lets the running devices finish; the second ends
    // them now, each with its failed record and its line.
    bool stopAsked = false;
    QObject::connect(&stopSignal, &StopSignal::stopRequested, &run, [&run, &context, &stopAsked] {
        if (!stopAsked)
            context.err(QStringLiteral("Stopping: no new devices; the running ones end (stop again to end them now)"));
        else if (run.running() > 0)
            context.err(QStringLiteral("Stopping now: %1 running device(s) end as failed").arg(run.running()));
        stopAsked = true;
        run.stop();
    });
    // A port given by name that is not there is told once when the run
    // starts, and again each time it goes.
    QObject::connect(&run, &ProvisioningRun::portSlotChanged, &run, [&](const QString &port, PortSlot slot) {
        if (slot == PortSlot::Absent && run.givenPorts())
            context.err(terminalText(portAbsentText(port)));
    });
    run.start();
    for (const QString &port : run.ports()) {
        if (run.givenPorts() && run.slot(port) == PortSlot::Absent)
            context.err(terminalText(portAbsentText(port)));
    }
    if (!run.isFinished())
        loop.exec();

    const RunTotals &totals = run.totals();
    context.err(QStringLiteral("%1 done, %2 skipped, %3 refused, %4 failed")
                    .arg(totals.done)
                    .arg(totals.skipped)
                    .arg(totals.refused)
                    .arg(totals.failed));
    // A run that saw no device at all has provisioned nothing: no success.
    if (totals.ended() == 0) {
        context.err(QStringLiteral("ixo-config: no device was provisioned: none appeared on %1")
                        .arg(run.ports().isEmpty() ? QStringLiteral("any USB serial port")
                                                   : terminalText(run.ports().join(QStringLiteral(", ")))));
        return CliExit::Refused;
    }
    if (recordLost)
        context.err(QStringLiteral("ixo-config: %1 device(s) ended without a record").arg(run.unrecorded()));
    return totals.refused + totals.failed > 0 || recordLost ? CliExit::Refused : CliExit::Ok;
}
