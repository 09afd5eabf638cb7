#pragma once

// The device's side of the serial protocol for the link benchmark, on the
// master end of a pseudo-terminal, run on a thread of its own with blocking
// reads, so that it and the program under measurement share one monotonic
// clock (tools/devsim is a separate process and keeps no times). It answers
// at once: a key request with the key answer (in a few pieces, as a device's
// UART hands it over), a "debug" message with "configdone".

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

class PtyDevice
{
public:
    PtyDevice()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        const char *name = ::ptsname(m_master);
        if (!name)
            return;
        m_path = QString::fromLocal8Bit(name);
        // Hold the program's end open too, so its closes do not hang up the
        // master; raw mode: bytes pass unchanged.
        m_slave = ::open(name, O_RDWR | O_NOCTTY);
        termios settings{};
        if (m_slave >= 0 && ::tcgetattr(m_slave, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::tcsetattr(m_slave, TCSANOW, &settings);
        }
        m_thread = std::thread([this] { run(); });
    }
    ~PtyDevice()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }

    QString path() const { return m_path; }
    bool ok() const { return m_slave >= 0; }

    // Monotonic nanoseconds: after the last byte of the latest key answer was
    // written, and when the zero byte of the latest "debug" frame was read.
    qint64 answerWrittenNs() const { return m_answerWritten.load(); }
    qint64 debugReceivedNs() const { return m_debugReceived.load(); }
    int debugBytes() const { return m_debugBytes.load(); }

    static qint64 nowNs() { return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs(); }

private:
    void run()
    {
        QByteArray frame;
        char buffer[4096];
        while (!m_stop) {
            pollfd fd{m_master, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            const qint64 readAt = nowNs();
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] != '\0') {
                    frame.append(buffer[i]);
                    continue;
                }
                if (frame.contains("\"getkey\"")) {
                    answer();
                } else if (frame.contains("\"debug\"")) {
                    m_debugBytes = int(frame.size()) + 1;
                    m_debugReceived = readAt;
                    write(R"({"event":"configdone"})");
                }
                frame.clear();
            }
        }
    }

    void answer()
    {
        const QByteArray message = R"({"event":"getkey","ct":"ESP32","key":")"
                                   + QByteArray("BENCH01-24:6F:28:BE:4C:01").toHex() + R"("})";
        // Four pieces a millisecond apart, like a UART's bursts.
        const qsizetype piece = (message.size() + 3) / 4;
        for (qsizetype at = 0; at < message.size(); at += piece) {
            write(message.mid(at, piece));
            if (at + piece < message.size())
                ::usleep(1000);
        }
        m_answerWritten = nowNs();
    }

    void write(const QByteArray &bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_answerWritten{0};
    std::atomic<qint64> m_debugReceived{0};
    std::atomic<int> m_debugBytes{0};
};
