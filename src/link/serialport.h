#pragma once

#include "model/result.h"

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>

#include <functional>

// Why a port could not be opened: the system's text and its kind (NoError
// when no port was chosen).
struct PortOpenFailure
{
    QString reason;
    QSerialPort::SerialPortError kind = QSerialPort::NoError;
};

// One serial port of the device link. It opens with the device's line
// settings, hands what it receives to one receive callback in chunks of at
// most the chunk limit, and writes device frames. A port that fails while
// open (device unplugged) closes itself once and reports why.
class SerialLink : public QObject
{
    Q_OBJECT
public:
    static constexpr qint32 BaudRate = 74880;
    // Until a connect raises it, a port hands over one byte at a time.
    static constexpr int InitialChunkLimit = 1;
    static constexpr int ConnectedChunkLimit = 1200;

    using ReceiveCallback = std::function<void(const QByteArray &chunk)>;

    // `name` is a port name ("ttyUSB0", "COM3") or a device path.
    explicit SerialLink(const QString &name, QObject *parent = nullptr);

    const QString &name() const { return m_name; }

    // Opens exclusively at 74880 8N1 without flow control, drops DTR and RTS
    // and empties both buffers. Fails when the port cannot be opened
    // (missing, busy, settings refused), saying why.
    Result<void, PortOpenFailure> open();
    // Closing a port that is not open is harmless.
    void close();
    bool isOpen() const;

    void setChunkLimit(int bytes);
    int chunkLimit() const { return m_chunkLimit; }

    // Replaces the receive callback. It is called only while `context`
    // lives, so a receiver that goes away never gets a chunk.
    void setReceiver(QObject *context, ReceiveCallback callback);

    enum class WriteResult {
        Written,
        NotOpen, // nothing written: the port is not open
        Failed,  // the system refused the bytes; the port is failing
    };
    // Writes `text` as a device frame (one byte per character, then a zero
    // byte) and hands it to the system at once.
    WriteResult write(QStringView text);

Q_SIGNALS:
    // The open port failed and has been closed; `reason` is the system's text.
    void failed(const QString &reason);

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void fail();

    QString m_name;
    QSerialPort m_port;
    int m_chunkLimit = InitialChunkLimit;
    QPointer<QObject> m_context;
    ReceiveCallback m_callback;
    // Set from the first fatal error until the port is closed, so the burst
    // of errors that an unplugged device causes is answered once.
    bool m_failing = false;
};
