#include "cli/clidevice.h"

#include "cli/clicontext.h"
#include "link/porthint.h"
#include "link/serialport.h"

#include <QEventLoop>
#include <QTimer>

CliDevice::CliDevice(CliContext &context)
    : services(context.settings(), context.parser().isSet(QStringLiteral("verbose")) ? Console::Echo::StandardError
                                                                                     : Console::Echo::None)
    , state(services.forScreen(&screen))
{
    state.init();
}

CliDevice::~CliDevice()
{
    state.dispose();
}

CliDevice::Handshake CliDevice::identify(const QString &port, int timeoutMs)
{
    state.choosePort(port);
    state.connect();
    if (!state.port || !state.port->isOpen())
        return Handshake::NotOpened;
    QEventLoop loop;
    QObject::connect(&state, &ConfigState::keyAnswered, &loop, [&loop] { loop.exit(1); });
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(0); });
    return loop.exec() == 1 ? Handshake::Answered : Handshake::NoAnswer;
}

QString openFailureText(const ConfigState &state)
{
    QString text = QStringLiteral("Failed to open port ") + state.portName + QStringLiteral(": ")
                   + (state.port ? state.port->openError() : QString());
    const QString hint = portHint(state.portProblem);
    if (!hint.isEmpty())
        text += u'\n' + hint;
    return text;
}

QString CliDevice::noAnswerHint() const
{
    PortProblem problem;
    problem.kind = PortProblemKind::NoAnswer;
    problem.port = state.portName;
    return portHint(problem);
}

QString CliDevice::identityJson() const
{
    nlohmann::ordered_json identity;
    identity["ct"] = state.ct.toStdString();
    identity["deviceId"] = state.deviceId.toStdString();
    identity["mac"] = state.mac.toStdString();
    identity["key"] = state.deviceKey.toStdString();
    return toCompactJsonText(identity);
}

std::optional<int> CliDevice::timeoutMs(CliContext &context, double defaultSeconds)
{
    const QString text = context.parser().value(QStringLiteral("timeout"));
    if (text.isEmpty())
        return int(defaultSeconds * 1000);
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > 24 * 3600)
        return std::nullopt;
    return int(seconds * 1000);
}
