#include "link/serialport.h"

#include "link/portfacts.h"
#include "link/protocol.h"

#include <QFile>
#include <QSerialPortInfo>

namespace {

// Errors after which the port still works. Setting DTR or RTS is not
// supported on every port (a pseudo-terminal refuses it); a timeout only
// ends a wait.
bool isHarmless(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::UnsupportedOperationError:
    case QSerialPort::TimeoutError:
        return true;
    default:
        return false;
    }
}

} // namespace

SerialLink::SerialLink(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
    QObject::connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    QObject::connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

Result<void, PortOpenFailure> SerialLink::open()
{
    close();
    m_port.setPortName(m_name);
    m_port.setBaudRate(BaudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (m_name.isEmpty())
        return PortOpenFailure{QStringLiteral("No port chosen")};
    if (!m_port.open(QIODevice::ReadWrite)) {
        PortOpenFailure failure{m_port.errorString(), m_port.error()};
        m_port.clearError();
        // Another program's lock reads as a permission error; say who
        // holds the port instead.
        if (failure.kind == QSerialPort::PermissionError) {
            const PortProblem problem = diagnoseOpenFailure(m_name, failure.kind, {});
            if (problem.kind == PortProblemKind::Busy)
                failure.reason = heldByAnotherProgramText(problem);
        }
        return failure;
    }
    // On ESP boards DTR and RTS drive reset and boot mode: asserted lines
    // would hold the chip in reset. A port that cannot set them reports an
    // error that onError() lets pass.
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(false);
    m_port.clear(QSerialPort::AllDirections);
    m_port.clearError();
    if (!m_port.isOpen())
        return PortOpenFailure{QStringLiteral("the port closed while it was set up")};
    return {};
}

void SerialLink::close()
{
    m_failing = false;
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

bool SerialLink::isOpen() const
{
    return m_port.isOpen() && !m_failing;
}

void SerialLink::setChunkLimit(int bytes)
{
    m_chunkLimit = qMax(1, bytes);
}

void SerialLink::setReceiver(QObject *context, ReceiveCallback callback)
{
    m_context = context;
    m_callback = std::move(callback);
}

SerialLink::WriteResult SerialLink::write(QStringView text)
{
    if (!isOpen())
        return WriteResult::NotOpen;
    if (m_port.write(deviceFrame(text)) < 0)
        return WriteResult::Failed;
    // Hand the bytes to the system now: a close right after a write (a
    // second Connect, the flasher taking the port) must not lose them. A
    // refusal reaches onError() from within, which marks the port failing.
    m_port.flush();
    return m_failing ? WriteResult::Failed : WriteResult::Written;
}

void SerialLink::onReadyRead()
{
    // The callback may close or reopen this port or change the limit, so
    // every round looks again.
    while (isOpen()) {
        const qint64 waiting = m_port.bytesAvailable();
        if (waiting <= 0)
            break;
        const QByteArray chunk = m_port.read(qMin<qint64>(m_chunkLimit, waiting));
        if (chunk.isEmpty())
            break;
        if (m_context && m_callback)
            m_callback(chunk);
    }
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    // Failures while opening are answered by open() itself, which reads
    // their reason (a file that is no terminal fails as an unsupported
    // operation).
    if (!m_port.isOpen())
        return;
    if (isHarmless(error)) {
        if (error != QSerialPort::NoError)
            m_port.clearError();
        return;
    }
    if (m_failing)
        return;
    m_failing = true;
    // Close outside the serial port's own notification handler.
    QMetaObject::invokeMethod(this, &SerialLink::fail, Qt::QueuedConnection);
}

void SerialLink::fail()
{
    if (!m_failing)
        return; // closed or reopened meanwhile
    // A removed adapter fails as a resource error, or as a read or write
    // error once its device node is gone; the system's text is whatever the
    // last failed call left ("Unknown error", "Inappropriate ioctl for
    // device"): say what it means instead.
    const QSerialPort::SerialPortError error = m_port.error();
    const bool gone = error == QSerialPort::ResourceError
                      || ((error == QSerialPort::ReadError || error == QSerialPort::WriteError)
                          && !QFile::exists(QSerialPortInfo(m_port).systemLocation()));
    const QString reason = gone ? QStringLiteral("the port went away (its adapter was unplugged or reset)")
                                : m_port.errorString();
    close();
    Q_EMIT failed(reason);
}
