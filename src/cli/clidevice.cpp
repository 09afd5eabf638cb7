/*
 * Connects a command to a device and turns options and failures into values and texts the command
 * can print. identify() makes the session's signalled handshake look like a blocking call by
 * running a local event loop, and identityJson() then reads the identity from the same session.
 * The static option readers need no device, so a command can check its usage before it builds one.
 */
#include "cli/clidevice.h"

#include "app/openfailure.h"
#include "cli/clicontext.h"
#include "link/porthint.h"

#include <QEventLoop>

CliDevice::CliDevice(CliContext &context, const SessionTimings &timings)
    : services(context.settings(), context.parser().isSet(QStringLiteral("verbose")) ? Console::Echo::StandardError
                                                                                     : Console::Echo::None)
    , session(services.forSession(), timings)
{
}

CliDevice::~CliDevice()
{
    session.dispose();
}

ConnectOutcome CliDevice::identify(const QString &port)
{
    ConnectOutcome outcome;
    QEventLoop loop;
    // Connected before session.connect(), because a port failure is signalled during that call. An
    // exit() that comes before exec() does not stop the later loop, so exec() would then wait with
    // nothing left to end it.
    QObject::connect(&session, &DeviceSession::connectFinished, &loop, [&](const ConnectOutcome &ended) {
        outcome = ended;
        loop.exit();
    });
    session.connect(port);
    // A port that cannot be opened has answered already.
    if (outcome.kind != ConnectOutcome::Kind::PortFailed)
        loop.exec();
    return outcome;
}

QString openFailureText(PortWatcher &watcher, const QString &port, const ConnectOutcome &outcome)
{
    QString text = QStringLiteral("Failed to open port ") + port + QStringLiteral(": ") + outcome.reason;
    const QString hint = portHint(openFailureProblem(watcher, port, outcome.error), HintReader::CommandLine);
    if (!hint.isEmpty())
        text += u'\n' + hint;
    return text;
}

QString noAnswerHint(const QString &port)
{
    PortProblem problem;
    problem.kind = PortProblemKind::NoAnswer;
    problem.port = port;
    return portHint(problem, HintReader::CommandLine);
}

QString CliDevice::identityJson() const
{
    const DeviceIdentity &identity = session.identity();
    nlohmann::ordered_json json;
    // ordered_json keeps the order of insertion, so the keys come out in the order written here.
    json["ct"] = identity.ct.toStdString();
    json["deviceId"] = identity.deviceId.toStdString();
    json["mac"] = identity.mac.toStdString();
    json["key"] = identity.deviceKey.toStdString();
    return toCompactJsonText(json);
}

Result<CliDevice::PortOptions> CliDevice::portOptions(CliContext &context, double defaultSeconds,
                                                      qsizetype arguments)
{
    const QString port = context.parser().value(QStringLiteral("port"));
    const std::optional<int> timeout = timeoutMs(context, defaultSeconds);
    // The count is judged first, and its empty reason makes usageError() print the usage line
    // alone.
    if (context.arguments().size() != arguments)
        return Failure{};
    if (port.isEmpty())
        return Failure{QStringLiteral("--port P is missing")};
    if (!timeout)
        return Failure{timeoutRule};
    return PortOptions{port, *timeout};
}

std::optional<int> CliDevice::timeoutMs(CliContext &context, double defaultSeconds)
{
    const QString text = context.parser().value(QStringLiteral("timeout"));
    if (text.isEmpty())
        return int(defaultSeconds * 1000);
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // The negated comparison refuses NaN too, and the limit of a day, 86,400,000 ms, fits an int.
    // "2.5" gives 2500.
    if (!ok || !(seconds > 0) || seconds > 24 * 3600)
        return std::nullopt;
    return int(seconds * 1000);
}
