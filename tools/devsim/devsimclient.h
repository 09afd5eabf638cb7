#pragma once

// Starts tools/devsim for a test and reads what the simulated device
// records. Header only; link the ixo_devsim_client target for the include
// path.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QCoreApplication>

class DevSimClient
{
public:
    struct Frame
    {
        int bytes = 0;  // with its zero byte
        QString text;   // control characters as \xHH
    };

    DevSimClient()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { read(); });
    }
    ~DevSimClient() { stop(); }

    // $IXO_TOOLS_DIR/devsim.
    static QString program()
    {
        return QProcessEnvironment::systemEnvironment().value(QStringLiteral("IXO_TOOLS_DIR"))
            + QStringLiteral("/devsim");
    }

    // Starts devsim and waits for its port path. False when it did not start.
    bool start(const QStringList &arguments = {}, int timeoutMs = 10000)
    {
        m_process.start(program(), arguments);
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        QDeadlineTimer deadline(timeoutMs);
        while (m_path.isEmpty() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(50);
        return !m_path.isEmpty();
    }

    QString portPath() const { return m_path; }

    // One command line (see tools/devsim/main.cpp).
    void command(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(1000);
    }

    // Writes `bytes` from the device's side at once and waits until devsim
    // has done it. Any byte may be given; it is escaped for the command.
    bool send(const QByteArray &bytes, int timeoutMs = 5000)
    {
        QByteArray escaped;
        for (const char c : bytes) {
            const uchar byte = uchar(c);
            if (byte < 0x20 || byte >= 0x7F || byte == '\\')
                escaped += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
            else
                escaped += c;
        }
        const int before = m_sent;
        command("send " + escaped);
        QDeadlineTimer deadline(timeoutMs);
        while (m_sent == before && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        return m_sent > before;
    }

    const QList<Frame> &frames() const { return m_frames; }
    QStringList texts() const
    {
        QStringList list;
        for (const Frame &frame : m_frames)
            list << frame.text;
        return list;
    }
    int count(const QString &text) const { return int(texts().count(text)); }

    // Ends devsim: its standard input closes, which ends it; the port's
    // other end goes away with it (the device is unplugged).
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QProcess &process() { return m_process; }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            if (m_path.isEmpty()) {
                m_path = line;
            } else if (line.startsWith(QLatin1StringView("rx "))) {
                const qsizetype space = line.indexOf(u' ', 3);
                m_frames << Frame{line.mid(3, space - 3).toInt(), space < 0 ? QString() : line.mid(space + 1)};
            } else if (line.startsWith(QLatin1StringView("sent "))) {
                ++m_sent;
            }
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QString m_path;
    QList<Frame> m_frames;
    int m_sent = 0;
};
