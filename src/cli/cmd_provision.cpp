#include "app/appservices.h"
#include "app/provisioningrun.h"
#include "app/runpace.h"
#include "app/runpreparation.h"
#include "cli/clicontext.h"
#include "cli/labelsoption.h"
#include "cli/commands.h"
#include "cli/liveportlines.h"
#include "cli/recordjson.h"
#include "cli/stopsignal.h"
#include "cli/terminaltext.h"
#include "records/recordstore.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <nlohmann/json.hpp>

namespace {

const QString usage = QStringLiteral(
    "usage: ixo-config provision --template FILE --chip CHIP [--firmware FILE] [--ports auto|LIST] "
    "[--parallel N] [--count N | --until-stopped] [--again | --record ID] [--db PATH|URL] [--json]");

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
    RunChoices choices;
    bool json = false;
};

// The options, or the line that says what is wrong with them. What they
// name (the template, the chip, the ports, ...) is checked by prepareRun.
Result<ProvisionArguments> parseArguments(CliContext &context)
{
    QCommandLineParser &parser = context.parser();
    ProvisionArguments arguments;
    RunChoices &choices = arguments.choices;
    if (!context.arguments().isEmpty())
        return Failure{QStringLiteral("ixo-config: provision takes its list with --template FILE\n") + usage};
    choices.templatePath = parser.value(QStringLiteral("template"));
    if (choices.templatePath.isEmpty())
        return Failure{usage};
    choices.chip = parser.value(QStringLiteral("chip"));
    choices.firmwarePath = parser.value(QStringLiteral("firmware"));
    choices.portsText = parser.value(QStringLiteral("ports"));
    if (parser.isSet(QStringLiteral("parallel"))) {
        const std::optional<int> parallel = positiveNumber(parser.value(QStringLiteral("parallel")));
        if (!parallel)
            return Failure{QStringLiteral("ixo-config: --parallel takes a number of devices, 1 or more")};
        choices.parallel = *parallel;
    }
    choices.untilStopped = parser.isSet(QStringLiteral("until-stopped"));
    if (parser.isSet(QStringLiteral("count"))) {
        if (choices.untilStopped)
            return Failure{QStringLiteral("ixo-config: give --count N or --until-stopped, not both")};
        const std::optional<int> count = positiveNumber(parser.value(QStringLiteral("count")));
        if (!count)
            return Failure{QStringLiteral("ixo-config: --count takes a number of devices, 1 or more")};
        choices.count = *count;
    }
    choices.again = parser.isSet(QStringLiteral("again"));
    if (parser.isSet(QStringLiteral("record"))) {
        choices.againRecordId = parser.value(QStringLiteral("record")).trimmed();
        if (choices.againRecordId.isEmpty())
            return Failure{QStringLiteral("ixo-config: --record takes a record's id (records --json lists them)")};
        // The record's run is one board on the record's port.
        for (const QString &other : {QStringLiteral("ports"), QStringLiteral("count"), QStringLiteral("until-stopped"),
                                     QStringLiteral("parallel"), QStringLiteral("again")}) {
            if (parser.isSet(other))
                return Failure{QStringLiteral("ixo-config: --record provisions one board on the record's port: "
                                              "leave out --")
                               + other};
        }
    }
    arguments.json = parser.isSet(QStringLiteral("json"));
    return arguments;
}

// A set-up problem as a line on standard error: the template's problems
// after its path, a missing choice with the option that gives it.
QString problemLine(const RunProblem &problem, const RunChoices &choices)
{
    QString line = QStringLiteral("ixo-config: ");
    if (problem.input == RunInput::Template)
        line += choices.templatePath + QStringLiteral(": ");
    line += problem.text;
    if (problem.missing && problem.input == RunInput::Chip)
        line += QStringLiteral(" with --chip CHIP");
    return line;
}

// "4 done, 0 skipped, 0 refused, 0 failed in 2 min 05 s, 115 boards per
// hour": the rate only once it means something (RunPace).
QString summaryLine(const RunTotals &totals, qint64 elapsedMs)
{
    QString line = QStringLiteral("%1 done, %2 skipped, %3 refused, %4 failed in %5")
                       .arg(totals.done)
                       .arg(totals.skipped)
                       .arg(totals.refused)
                       .arg(totals.failed)
                       .arg(RunPace::elapsedText(elapsedMs));
    if (const std::optional<int> rate = RunPace::boardsPerHour(totals.done, elapsedMs))
        line += QStringLiteral(", %1 boards per hour").arg(*rate);
    return line;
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
    AppServices services(context.settings(), context.parser().isSet(QStringLiteral("verbose"))
                                                 ? Console::Echo::StandardError
                                                 : Console::Echo::None);
    RunChoices choices = arguments->choices;
    choices.recordsDb = context.parser().isSet(QStringLiteral("db")) ? context.parser().value(QStringLiteral("db"))
                                                                     : services.settings.recordsDb;
    RecordStore::Options storeOptions;
    ProvisionTimings timings;
    testTimings(storeOptions, timings);
    Result<PreparedRun, RunProblems> prepared = prepareRun(choices, services.settings, storeOptions);
    if (!prepared) {
        for (const RunProblem &problem : prepared.error())
            context.err(problemLine(problem, choices));
        return CliExit::Usage;
    }
    // The labels folder is made only for a run that can start.
    const Result<std::optional<LabelSettings>> labels = labelsOption(context);
    if (!labels) {
        context.err(QStringLiteral("ixo-config: ") + labels.error().reason);
        return CliExit::Usage;
    }
    const ProvisionSetup &setup = *prepared->setup;
    RecordStore &store = *prepared->store;
    ProvisioningRun run(services.forSession(), services.portWatcher, setup, store, prepared->options, timings);

    context.err(QStringLiteral("Provisioning \"%1\" (%2, %3) on %4; records in %5")
                    .arg(setup.provisioningTemplate.name(), setup.provisioningTemplate.chip(),
                         setup.provisioningTemplate.sha256().left(12),
                         prepared->options.ports.isEmpty() ? QStringLiteral("every USB serial port")
                                                           : prepared->options.ports.join(QStringLiteral(", ")),
                         store.location().display()));
    if (prepared->chipFromLastRun)
        context.err(QStringLiteral("The chip %1 is the last run's: give --chip CHIP for another")
                        .arg(setup.provisioningTemplate.chip()));

    // On a terminal each running port has a live line; piped or as JSON,
    // only the devices' final lines.
    std::unique_ptr<LivePortLines> live;
    if (const std::optional<int> width = liveTerminalWidth(); width && !arguments->json)
        live = std::make_unique<LivePortLines>([&context](const QByteArray &bytes) { context.outRaw(bytes); }, *width);
    const auto tell = [&](const QString &line) {
        if (live)
            live->aside([&] { context.err(line); });
        else
            context.err(line);
    };

    bool recordLost = false;
    int labelsLost = 0;
    QObject::connect(&run, &ProvisioningRun::jobStarted, &run, [&](ProvisionJob *job) {
        if (live)
            live->follow(job);
    });
    QObject::connect(&run, &ProvisioningRun::deviceEnded, &run, [&](const JobEnd &end) {
        const QString line = arguments->json ? deviceJson(end) : deviceLine(end);
        if (live)
            live->settle(end.record.port, line);
        else
            context.out(line);
        if (!end.writeError.isEmpty())
            recordLost = true;
        // A label for each board done and recorded: what is printed on it
        // never goes beyond the record.
        if (*labels && end.record.outcome == RecordOutcome::Done && end.writeError.isEmpty()) {
            const LabelLine label = writeRecordLabel(end.record, **labels);
            tell(label.text);
            labelsLost += label.written ? 0 : 1;
        }
    });
    QEventLoop loop;
    QObject::connect(&run, &ProvisioningRun::finished, &loop, [&loop] { loop.exit(); });
    StopSignal stopSignal;
    // The first Ctrl+C lets the running devices finish; the second ends
    // them now, each with its failed record and its line.
    bool stopAsked = false;
    QObject::connect(&stopSignal, &StopSignal::stopRequested, &run, [&run, &tell, &stopAsked] {
        if (!stopAsked)
            tell(QStringLiteral("Stopping: no new devices; the running ones end (stop again to end them now)"));
        else if (run.running() > 0)
            tell(QStringLiteral("Stopping now: %1 running device(s) end as failed").arg(run.running()));
        stopAsked = true;
        run.stop();
    });
    // A port given by name that is not there is told once when the run
    // starts, and again each time it goes.
    QObject::connect(&run, &ProvisioningRun::portSlotChanged, &run, [&](const QString &port, PortSlot slot) {
        if (slot == PortSlot::Absent && run.givenPorts())
            tell(terminalText(portAbsentText(port)));
    });
    QElapsedTimer elapsed;
    elapsed.start();
    run.start();
    for (const QString &port : run.ports()) {
        if (run.givenPorts() && run.slot(port) == PortSlot::Absent)
            tell(terminalText(portAbsentText(port)));
    }
    if (!run.isFinished())
        loop.exec();
    if (live)
        live->clear();

    const RunTotals &totals = run.totals();
    context.err(summaryLine(totals, elapsed.elapsed()));
    // A run that saw no device at all has provisioned nothing: no success.
    if (totals.ended() == 0) {
        context.err(QStringLiteral("ixo-config: no device was provisioned: none appeared on %1")
                        .arg(run.ports().isEmpty() ? QStringLiteral("any USB serial port")
                                                   : terminalText(run.ports().join(QStringLiteral(", ")))));
        return CliExit::Refused;
    }
    if (recordLost)
        context.err(QStringLiteral("ixo-config: %1 device(s) ended without a record").arg(run.unrecorded()));
    if (labelsLost > 0)
        context.err(QStringLiteral("ixo-config: %1 done device(s) have no label: write them again with "
                                   "ixo-config records --outcome done --labels DIR")
                        .arg(labelsLost));
    return totals.refused + totals.failed > 0 || recordLost || labelsLost > 0 ? CliExit::Refused : CliExit::Ok;
}
