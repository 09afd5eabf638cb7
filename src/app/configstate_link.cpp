// The serial link operations of ConfigState: port list, connect and the key
// handshake, close, refresh, send, and the receive handler.

#include "app/configstate.h"

#include "app/screen.h"
#include "app/settings.h"
#include "link/flasher.h"
#include "link/messages.h"
#include "link/portfacts.h"
#include "link/portscan.h"
#include "link/portwatcher.h"
#include "link/protocol.h"
#include "link/receiver.h"
#include "link/serialport.h"

#include <QLoggingCategory>
#include <QTimer>

// The diagnostic log of the receive handler; off unless asked for with
// QT_LOGGING_RULES="ixo.link.receive.debug=true".
Q_LOGGING_CATEGORY(lcReceive, "ixo.link.receive", QtInfoMsg)

namespace {
// The key request goes out this many times, this far apart, whether or not
// an answer has come.
constexpr int KeyRequests = 3;
constexpr int KeyRequestSpacingMs = 1000;
} // namespace

void ConfigState::init()
{
    if (m_services.messages) {
        QObject::connect(m_services.messages, &ObservableText::valueChanged, this, &ConfigState::newdata,
                         Qt::UniqueConnection);
    }
    if (m_services.ports) {
        QObject::connect(m_services.ports, &PortRegistry::portFailed, this, &ConfigState::onPortFailed,
                         Qt::UniqueConnection);
    }
    // A running flasher is left alone when the screen goes away, so its
    // output keeps flowing into Messages and the console after dispose.
    if (m_services.flasher) {
        QObject::disconnect(m_services.flasher, nullptr, this, nullptr); // init twice wires once
        QObject::connect(m_services.flasher, &FlasherRunner::outputLine, this, &ConfigState::onFlasherOutput);
        QObject::connect(m_services.flasher, &FlasherRunner::errorLine, this, &ConfigState::onFlasherProgress);
        QObject::connect(m_services.flasher, &FlasherRunner::errorLine, this, [this](const QString &line) {
            log(QStringLiteral("Error: ") + line);
        });
        QObject::connect(m_services.flasher, &FlasherRunner::problem, this, [this](const QString &text) {
            log(QStringLiteral("Error: ") + text);
        });
        QObject::connect(m_services.flasher, &FlasherRunner::exited, this, [this](int exitCode) {
            log(QStringLiteral("Process exited with code ") + QString::number(exitCode));
        });
        QObject::connect(m_services.flasher, &FlasherRunner::runningChanged, this, [this](int running) {
            if (running == 0 && flashProgress != -1) {
                flashProgress = -1;
                Q_EMIT changed();
            }
        });
    }
    // The watcher reads the list on a worker thread, so a slow device
    // manager never holds up the screen, and follows plugging from then on.
    if (m_services.portWatcher) {
        QObject::connect(m_services.portWatcher, &PortWatcher::portsChanged, this, &ConfigState::takePortList,
                         Qt::UniqueConnection);
        m_services.portWatcher->setExtraPorts(extraPorts());
        if (m_services.portWatcher->hasList())
            takePortList();
        m_services.portWatcher->start();
    } else {
        getPortsAndOpen();
    }
}

void ConfigState::dispose()
{
    if (m_services.messages)
        QObject::disconnect(m_services.messages, &ObservableText::valueChanged, this, &ConfigState::newdata);
    ++m_keyRequestRound;
    ++m_resetRound;
    if (m_services.portWatcher)
        QObject::disconnect(m_services.portWatcher, nullptr, this, nullptr);
    if (port)
        port->close();
    portOpen = false;
}

QStringList ConfigState::extraPorts() const
{
    return m_services.settings ? m_services.settings->extraPorts : QStringList();
}

void ConfigState::getPortsAndOpen()
{
    if (!m_services.portWatcher) {
        const PortChoice choice = showAllPorts ? PortChoice::All : PortChoice::Usual;
        ports = offeredNames(arrangePorts(scanSystemPorts(), extraPorts(), choice));
        Q_EMIT changed();
        return;
    }
    m_services.portWatcher->setExtraPorts(extraPorts());
    m_services.portWatcher->refreshNow();
    takePortList();
}

void ConfigState::takePortList()
{
    const PortWatcher &watcher = *m_services.portWatcher;
    ports = offeredNames(watcher.ports(showAllPorts ? PortChoice::All : PortChoice::Usual));
    // With no port at all the hint says where to look; a port that comes
    // ends it.
    const bool none = ports == QStringList{QString()};
    if (none && (portProblem.kind == PortProblemKind::None || portProblem.kind == PortProblemKind::NoPorts))
        portProblem = diagnoseNoPorts(showAllPorts ? 0 : watcher.hiddenCount());
    else if (!none && portProblem.kind == PortProblemKind::NoPorts)
        portProblem = {};
    Q_EMIT changed();
}

void ConfigState::setShowAllPorts(bool all)
{
    if (showAllPorts == all)
        return;
    showAllPorts = all;
    if (m_services.portWatcher && m_services.portWatcher->hasList())
        takePortList();
    else
        getPortsAndOpen();
}

QString ConfigState::portLabelOf(const QString &name) const
{
    if (m_services.portWatcher) {
        if (const std::optional<PortInfo> info = m_services.portWatcher->find(name))
            return portLabel(*info);
    }
    return name;
}

// Problems of the last connect end with the next choice or Disconnect; "no
// port at all" ends only when a port comes.
void ConfigState::clearOpenProblem()
{
    if (portProblem.kind != PortProblemKind::NoPorts)
        portProblem = {};
}

void ConfigState::choosePort(const QString &name)
{
    // An open port stays open (and keeps delivering) until the next Connect.
    portOpen = false;
    portName = name;
    clearOpenProblem();
    Q_EMIT changed();
}

void ConfigState::connect()
{
    configDone = false;
    registered = false;
    if (port)
        port->close();
    if (!m_services.ports)
        return;
    port = m_services.ports->port(portName);
    const bool opened = port->open();
    clearOpenProblem();
    if (!opened && !portName.isEmpty()) {
        log(QStringLiteral("Failed to open port ") + portName + QStringLiteral(": ") + port->openError());
        QStringList existing;
        if (m_services.portWatcher) {
            m_services.portWatcher->refreshNow();
            existing = offeredNames(m_services.portWatcher->ports(PortChoice::All));
        }
        const PortProblem problem = diagnoseOpenFailure(portName, port->openErrorKind(), existing);
        if (problem.kind != PortProblemKind::None)
            portProblem = problem;
    }
    portOpen = true;
    portState = opened ? QStringLiteral("Connected to ") + portName : QStringLiteral("Failed to open port");
    Q_EMIT changed();

    port->setChunkLimit(SerialLink::ConnectedChunkLimit);
    port->setReceiver(this, [this](const QByteArray &chunk) { onChunk(chunk); });

    sendKeyRequests(++m_keyRequestRound, KeyRequests);
}

// Sends a key request, then waits on a timer (so chunks are handled in
// between) before the next. A later connect starts a new round, which drops
// the requests still pending from this one.
void ConfigState::sendKeyRequests(int round, int remaining)
{
    if (round != m_keyRequestRound || remaining <= 0)
        return;
    send(keyRequestText());
    if (remaining > 1) {
        QTimer::singleShot(KeyRequestSpacingMs, Qt::PreciseTimer, this,
                           [this, round, remaining] { sendKeyRequests(round, remaining - 1); });
    } else {
        QTimer::singleShot(KeyRequestSpacingMs, this, [this, round] { checkAnswered(round); });
    }
}

// A second after the last key request: an open port whose device has not
// answered gets the hint to look at the board.
void ConfigState::checkAnswered(int round)
{
    if (round != m_keyRequestRound || m_answeredRound == round || !port || !port->isOpen())
        return;
    portProblem = {};
    portProblem.kind = PortProblemKind::NoAnswer;
    portProblem.port = portName;
    Q_EMIT changed();
}

void ConfigState::close()
{
    if (port)
        port->close();
    portOpen = false;
    clearOpenProblem();
    Q_EMIT changed();
}

void ConfigState::refresh()
{
    mac.clear();
    deviceId.clear();
    Q_EMIT changed();
    send(keyRequestText());
}

bool ConfigState::send(const QString &text)
{
    log(text);
    // Dropped when the port is not open, which is no failure.
    return !port || port->write(text) != SerialLink::WriteResult::Failed;
}

void ConfigState::onChunk(const QByteArray &chunk)
{
    ReceiveState state{rxBuffer, rxParts, rxCollecting};
    const ReceiveResult result = receiveChunk(state, chunk);
    rxBuffer = state.buffer;
    rxParts = state.parts;
    rxCollecting = state.collecting;

    log(result.text);
    for (const QString &diagnostic : result.diagnostics)
        qCDebug(lcReceive).noquote() << diagnostic;

    switch (result.event) {
    case ReceiveResult::Event::None:
        return;
    case ReceiveResult::Event::GetKey:
        keyReceived = true;
        m_answeredRound = m_keyRequestRound;
        if (portProblem.kind == PortProblemKind::NoAnswer) {
            portProblem = {};
            Q_EMIT changed();
        }
        log(QStringLiteral("its json"));
        if (result.ct)
            ct = *result.ct;
        if (result.deviceKey)
            deviceKey = *result.deviceKey;
        if (!result.identityComplete())
            return; // a field error: the fields set so far stay, no rebuild
        deviceId = *result.deviceId;
        mac = *result.mac;
        log(*result.keyText);
        Q_EMIT changed();
        Q_EMIT keyAnswered();
        return;
    case ReceiveResult::Event::ConfigDone:
        // The device's side of the upload state: whichever of the two
        // confirmations comes second shows the done notice.
        if (loadingOpen && m_services.screen)
            m_services.screen->closeBusy();
        configDone = true;
        if (registered) {
            if (m_services.screen)
                m_services.screen->showDone();
            registered = false;
            configDone = false;
        }
        Q_EMIT changed();
        return;
    }
}

void ConfigState::onPortFailed(SerialLink *failedPort, const QString &reason)
{
    if (failedPort != port)
        return;
    // The drawer offers Connect again, so the user can reconnect once the
    // device is back.
    portOpen = false;
    portState = QStringLiteral("Port lost: ") + reason;
    log(QStringLiteral("Serial port ") + failedPort->name() + QStringLiteral(" failed: ") + reason);
    Q_EMIT changed();
}
