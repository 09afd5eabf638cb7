// The device session: its port, the key handshake and the receive handler.
// The upload and the flasher run live in devicesession_upload.cpp and
// devicesession_flash.cpp.

#include "app/devicesession.h"

#include "app/outcometext.h"

#include "app/console.h"
#include "link/protocol.h"
#include "link/portregistry.h"

#include <QLoggingCategory>

// The diagnostic log of the receive handler; off unless asked for with
// QT_LOGGING_RULES="ixo.link.receive.debug=true".
Q_LOGGING_CATEGORY(lcReceive, "ixo.link.receive", QtInfoMsg)

DeviceSession::DeviceSession(const SessionServices &services, const SessionTimings &timings, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_timings(timings)
{
    for (QTimer *timer : {&m_handshakeWait, &m_configDoneWait, &m_resetWait}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&m_handshakeWait, &QTimer::timeout, this, &DeviceSession::onHandshakeWaitOver);
    QObject::connect(&m_configDoneWait, &QTimer::timeout, this, &DeviceSession::onConfigDoneWaitOver);
    QObject::connect(&m_resetWait, &QTimer::timeout, this, &DeviceSession::onResetWaitOver);
    QObject::connect(&m_services.ports, &PortRegistry::portFailed, this, &DeviceSession::onPortFailed);
}

DeviceSession::~DeviceSession()
{
    releasePort();
}

void DeviceSession::log(const QString &text)
{
    const QString line = m_logPrefix + text;
    m_services.console.line(line);
    Q_EMIT lineLogged(line);
}

bool DeviceSession::portIsOpen() const
{
    return m_port && m_port->isOpen();
}

SessionStep DeviceSession::step() const
{
    if (m_resetWait.isActive())
        return SessionStep::Resetting;
    // After the reset the reconnected port counts, though the flasher may
    // still be ending.
    if (m_flasherRuns > 0 && !portIsOpen())
        return SessionStep::Flashing;
    if (uploadWaiting())
        return SessionStep::Uploading;
    if (portIsOpen())
        return m_answeredSinceOpen ? SessionStep::Ready : SessionStep::Handshake;
    return SessionStep::Idle;
}

void DeviceSession::updateStep()
{
    const SessionStep now = step();
    if (now == m_step)
        return;
    m_step = now;
    Q_EMIT stepChanged(now);
}

bool DeviceSession::flashInProgress() const
{
    const SessionStep now = step();
    return now == SessionStep::Flashing || now == SessionStep::Resetting;
}

Result<void> DeviceSession::mayOpen(const QString &portName) const
{
    if (flashInProgress())
        return Failure{flashInProgressText(m_flashPortName)};
    if (const std::optional<PortRefusal> refused = m_services.ports.refusal(portName, this))
        return Failure{portRefusalText(*refused)};
    return {};
}

void DeviceSession::connect(const QString &portName)
{
    if (const Result<void> may = mayOpen(portName); !may) {
        log(may.error().reason);
        Q_EMIT connectFinished({ConnectOutcome::Kind::PortInUse, may.error().reason});
        return;
    }
    openPort(portName);
}

bool DeviceSession::holdsOtherPort(const QString &portName) const
{
    return m_holdsPort && PortRegistry::portKey(m_heldPortName) != PortRegistry::portKey(portName);
}

void DeviceSession::releasePort()
{
    if (!m_holdsPort)
        return;
    m_services.ports.release(m_heldPortName, this);
    m_holdsPort = false;
    m_heldPortName.clear();
    m_port = nullptr;
}

void DeviceSession::openPort(const QString &portName)
{
    m_configDone = false;
    m_registered = false;
    // Another port is given back; the same one is reopened.
    if (holdsOtherPort(portName))
        releasePort();
    else if (m_port)
        m_port->close();
    m_portName = portName;
    m_answeredSinceOpen = false;
    const Result<SerialLink *, PortRefusal> taken = m_services.ports.take(portName, this, m_holder);
    if (!taken) {
        // Taken meanwhile (only after a flash, whose reconnect comes later).
        m_port = nullptr;
        m_holdsPort = false;
        m_heldPortName.clear();
        const QString refused = portRefusalText(taken.error());
        log(refused);
        updateStep();
        Q_EMIT connectFinished({ConnectOutcome::Kind::PortInUse, refused});
        return;
    }
    m_port = *taken;
    m_holdsPort = true;
    m_heldPortName = portName;
    // A message cut off when the port closed never goes on in the new
    // opening; left in the collection it would swallow the device's next
    // answers.
    m_receive = ReceiveState();
    m_handshakeWait.stop();
    const Result<void, PortOpenFailure> opened = m_port->open();
    if (!opened && !portName.isEmpty())
        log(QStringLiteral("Failed to open port ") + portName + QStringLiteral(": ") + opened.error().reason);
    Q_EMIT portChanged(opened ? PortEvent{PortEvent::Kind::Opened, {}, QSerialPort::NoError}
                              : PortEvent{PortEvent::Kind::OpenFailed, opened.error().reason, opened.error().kind});

    if (opened) {
        m_port->setChunkLimit(m_timings.chunkLimit);
        m_port->setReceiver(this, [this](const QByteArray &chunk) { receive(chunk); });
        m_handshakeWait.start(m_timings.handshakeWaitMs);
    } else {
        // A port that did not open is nobody's: the key requests go nowhere.
        releasePort();
    }
    updateStep();

    sendKeyRequests(++m_keyRequestRound, m_timings.keyRequests);
    if (!opened)
        Q_EMIT connectFinished({ConnectOutcome::Kind::PortFailed, opened.error().reason, opened.error().kind});
}

// Sends a key request, then waits on a timer (so chunks are handled in
// between) before the next. A later connect starts a new round, which drops
// the requests still pending from this one.
void DeviceSession::sendKeyRequests(int round, int remaining)
{
    if (round != m_keyRequestRound || remaining <= 0)
        return;
    (void)send(keyRequestText()); // a port that refuses it reports itself as lost
    if (remaining > 1) {
        QTimer::singleShot(m_timings.keyRequestSpacingMs, Qt::PreciseTimer, this,
                           [this, round, remaining] { sendKeyRequests(round, remaining - 1); });
    }
}

void DeviceSession::onHandshakeWaitOver()
{
    Q_EMIT connectFinished({ConnectOutcome::Kind::NoAnswer, {}});
}

void DeviceSession::close()
{
    releasePort();
    m_handshakeWait.stop();
    forgetDevice();
    updateStep();
}

// The device is gone: whatever it told belongs to it, not to the next one
// on this port. The chip type stays, for the devices added meanwhile.
void DeviceSession::forgetDevice()
{
    m_identity.deviceId.clear();
    m_identity.mac.clear();
    m_identity.deviceKey.clear();
    m_identity.keyReceived = false;
    m_answeredSinceOpen = false;
}

void DeviceSession::refresh()
{
    m_identity.mac.clear();
    m_identity.deviceId.clear();
    (void)send(keyRequestText());
}

Result<void> DeviceSession::send(const QString &text)
{
    log(text);
    // Dropped when the port is not open, which is no failure.
    if (m_port && m_port->write(text) == SerialLink::WriteResult::Failed)
        return Failure{QStringLiteral("the port refused the bytes")};
    return {};
}

void DeviceSession::receive(const QByteArray &chunk)
{
    const ReceiveResult result = receiveChunk(m_receive, chunk);
    log(result.text);
    for (const QString &diagnostic : result.diagnostics)
        qCDebug(lcReceive).noquote() << diagnostic;

    // One read can complete several messages; they are acted on in the
    // order the device sent them.
    for (const ReceiveEvent &event : result.events) {
        switch (event.kind) {
        case ReceiveEvent::Kind::GetKey:
            applyIdentity(event);
            break;
        case ReceiveEvent::Kind::ConfigDone:
            onConfigDone();
            break;
        }
    }
}

void DeviceSession::applyIdentity(const ReceiveEvent &result)
{
    m_identity.keyReceived = true;
    log(QStringLiteral("its json"));
    if (result.ct)
        m_identity.ct = *result.ct;
    if (result.deviceKey)
        m_identity.deviceKey = *result.deviceKey;
    if (!result.identityComplete())
        return; // a field error: the fields set so far stay
    m_identity.deviceId = *result.deviceId;
    m_identity.mac = *result.mac;
    log(*result.keyText);
    m_answeredSinceOpen = portIsOpen();
    Q_EMIT identityAnswered();
    if (m_handshakeWait.isActive()) {
        m_handshakeWait.stop();
        Q_EMIT connectFinished({ConnectOutcome::Kind::Connected, {}});
    }
    updateStep();
}

// The device's side of the upload: whichever of the two confirmations comes
// second makes the upload done. A confirmation while no upload waits (after
// the server refused, or with none at all) is kept until the next upload
// writes its list.
void DeviceSession::onConfigDone()
{
    m_configDone = true;
    if (uploadWaiting())
        m_configDoneWait.stop();
    Q_EMIT deviceConfirmed();
    settleUpload();
    updateStep();
}

void DeviceSession::onPortFailed(SerialLink *failedPort, const QString &reason)
{
    if (!m_port || failedPort != m_port)
        return;
    forgetDevice();
    log(QStringLiteral("Serial port ") + failedPort->name() + QStringLiteral(" failed: ") + reason);
    // A lost port is a closed one: it is free for whoever takes it next,
    // this session's Connect included.
    releasePort();
    Q_EMIT portChanged({PortEvent::Kind::Lost, reason});
    if (m_handshakeWait.isActive()) {
        m_handshakeWait.stop();
        Q_EMIT connectFinished({ConnectOutcome::Kind::PortFailed, reason});
    }
    UploadOutcome lost;
    lost.kind = UploadOutcome::Kind::PortLost;
    lost.reason = reason;
    endUpload(lost);
    updateStep();
}

void DeviceSession::dispose()
{
    ++m_keyRequestRound;
    m_handshakeWait.stop();
    m_configDoneWait.stop();
    m_resetWait.stop();
    // A session going away reports no end for its upload.
    if (uploadWaiting())
        m_uploadPhase = UploadPhase::Failed;
    releasePort();
}
