// The serial link operations of ConfigState: port list, connect and the key
// handshake, close, refresh, send, and the receive handler.

#include "app/configstate.h"

#include "app/screen.h"
#include "app/settings.h"
#include "link/flasher.h"
#include "link/messages.h"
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
        QObject::connect(m_services.ports, &PortRegistry::portNamesListed, this, &ConfigState::onPortNamesListed,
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
    // The list comes from a worker thread, so a slow device manager never
    // holds up the screen; the drop-down reads the list again when opened.
    if (m_services.ports)
        m_portListRequest = m_services.ports->listPortNamesInBackground(extraPorts());
    else
        getPortsAndOpen();
}

void ConfigState::dispose()
{
    if (m_services.messages)
        QObject::disconnect(m_services.messages, &ObservableText::valueChanged, this, &ConfigState::newdata);
    ++m_keyRequestRound;
    ++m_resetRound;
    m_portListRequest = 0;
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
    m_portListRequest = 0;
    ports = PortRegistry::portNames(extraPorts());
    Q_EMIT changed();
}

void ConfigState::onPortNamesListed(int request, const QStringList &names)
{
    if (request == 0 || request != m_portListRequest)
        return;
    m_portListRequest = 0;
    ports = names;
    Q_EMIT changed();
}

void ConfigState::choosePort(const QString &name)
{
    // An open port stays open (and keeps delivering) until the next Connect.
    portOpen = false;
    portName = name;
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
    if (!opened && !portName.isEmpty())
        log(QStringLiteral("Failed to open port ") + portName + QStringLiteral(": ") + port->openError());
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
    }
}

void ConfigState::close()
{
    if (port)
        port->close();
    portOpen = false;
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
