// The serial link operations of ConfigState: the port list and the port
// choice, the drawer's Connect, Disconnect and Refresh on the session, and
// the hint for a port that cannot serve.

#include "app/configstate.h"

#include "app/appservices.h"
#include "app/screen.h"
#include "app/openfailure.h"
#include "app/outcometext.h"
#include "link/portfacts.h"
#include "link/portwatcher.h"

void ConfigState::init()
{
    QObject::connect(&m_services.messages, &ObservableText::valueChanged, this, &ConfigState::newdata,
                     Qt::UniqueConnection);
    // The watcher reads the list on a worker thread, so a slow device
    // manager never holds up the screen, and follows plugging from then on.
    PortWatcher &watcher = m_services.portWatcher;
    QObject::connect(&watcher, &PortWatcher::portsChanged, this, &ConfigState::takePortList, Qt::UniqueConnection);
    watcher.setExtraPorts(extraPorts());
    if (watcher.hasList())
        takePortList();
    watcher.start();
}

void ConfigState::dispose()
{
    QObject::disconnect(&m_services.messages, &ObservableText::valueChanged, this, &ConfigState::newdata);
    QObject::disconnect(&m_services.portWatcher, nullptr, this, nullptr);
    m_session.dispose();
    m_portOpen = false;
}

QStringList ConfigState::extraPorts() const
{
    return m_services.settings.extraPorts;
}

void ConfigState::getPortsAndOpen()
{
    m_services.portWatcher.setExtraPorts(extraPorts());
    m_services.portWatcher.refreshNow();
    takePortList();
}

void ConfigState::takePortList()
{
    const PortWatcher &watcher = m_services.portWatcher;
    m_ports = offeredNames(watcher.ports(m_showAllPorts ? PortChoice::All : PortChoice::Usual));
    // With no port at all the hint says where to look; a port that comes
    // ends it.
    const bool none = m_ports == QStringList{QString()};
    if (none && (m_portProblem.kind == PortProblemKind::None || m_portProblem.kind == PortProblemKind::NoPorts))
        m_portProblem = diagnoseNoPorts(m_showAllPorts ? 0 : watcher.hiddenCount());
    else if (!none && m_portProblem.kind == PortProblemKind::NoPorts)
        m_portProblem = {};
    Q_EMIT changed();
}

void ConfigState::setShowAllPorts(bool all)
{
    if (m_showAllPorts == all)
        return;
    m_showAllPorts = all;
    if (m_services.portWatcher.hasList())
        takePortList();
    else
        getPortsAndOpen();
}

QString ConfigState::portLabelOf(const QString &name) const
{
    if (const std::optional<PortInfo> info = m_services.portWatcher.find(name))
        return portLabel(*info);
    return name;
}

// Problems of the last connect end with the next choice or Disconnect; "no
// port at all" ends only when a port comes.
void ConfigState::clearOpenProblem()
{
    if (m_portProblem.kind != PortProblemKind::NoPorts)
        m_portProblem = {};
}

void ConfigState::choosePort(const QString &name)
{
    // An open port stays open (and keeps delivering) until the next Connect.
    m_portOpen = false;
    m_portName = name;
    clearOpenProblem();
    Q_EMIT changed();
}

void ConfigState::connect()
{
    m_session.connect(m_portName);
}

void ConfigState::onPortChanged(const PortEvent &event)
{
    switch (event.kind) {
    case PortEvent::Kind::Opened:
        clearOpenProblem();
        m_portOpen = true;
        m_portState = QStringLiteral("Connected to ") + m_session.portName();
        break;
    case PortEvent::Kind::OpenFailed:
        clearOpenProblem();
        if (!m_session.portName().isEmpty()) {
            const PortProblem problem = openFailureProblem(m_services.portWatcher, m_session.portName(), event.error);
            if (problem.kind != PortProblemKind::None)
                m_portProblem = problem;
        }
        // Disconnect is offered all the same, as after every Connect.
        m_portOpen = true;
        m_portState = QStringLiteral("Failed to open port");
        break;
    case PortEvent::Kind::Lost:
        // The drawer offers Connect again, so the user can reconnect once
        // the device is back.
        m_portOpen = false;
        m_portState = portLostText(event.reason);
        break;
    }
    Q_EMIT changed();
}

void ConfigState::onConnectFinished(const ConnectOutcome &outcome)
{
    if (outcome.kind == ConnectOutcome::Kind::PortInUse) {
        log(outcome.reason);
        m_screen.showMessage(outcome.reason);
        return;
    }
    // An open port whose device has not answered gets the hint to look at
    // the board; its answer, when it comes after all, ends the hint.
    if (outcome.kind != ConnectOutcome::Kind::NoAnswer || !m_session.portIsOpen())
        return;
    m_portProblem = {};
    m_portProblem.kind = PortProblemKind::NoAnswer;
    m_portProblem.port = m_session.portName();
    Q_EMIT changed();
}

void ConfigState::onStepChanged(SessionStep step)
{
    // While a flasher has the port the drawer says so; after it, the port's
    // own state again (the reconnect after a reset writes its own).
    const bool flashing = step == SessionStep::Flashing || step == SessionStep::Resetting;
    const QString flashingState = QStringLiteral("Flashing ") + m_session.flashPortName();
    if (flashing && !m_portStateBeforeFlash) {
        m_portStateBeforeFlash = m_portState;
        m_portState = flashingState;
    } else if (!flashing && m_portStateBeforeFlash) {
        if (m_portState == flashingState)
            m_portState = *m_portStateBeforeFlash;
        m_portStateBeforeFlash.reset();
    }
    Q_EMIT changed();
}

void ConfigState::close()
{
    m_session.close();
    m_portOpen = false;
    // The line named the device that is gone with the port.
    m_portState.clear();
    clearOpenProblem();
    Q_EMIT changed();
}

void ConfigState::refresh()
{
    m_session.refresh();
    Q_EMIT changed();
}

Result<void> ConfigState::send(const QString &text)
{
    return m_session.send(text);
}

void ConfigState::onChunk(const QByteArray &chunk)
{
    m_session.receive(chunk);
}
