#include "devicesim.h"

#include <QSocketNotifier>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// Escapes control characters so that every record stays on one line.
QString printable(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const uchar byte = uchar(c);
        if (byte == '\\')
            text += QStringLiteral("\\\\");
        else if (byte < 0x20 || byte == 0x7F)
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            text += QChar(char16_t(byte)); // one character per byte, as the tool sends them
    }
    return text;
}

// "send" texts: \\, \n, \r, \0 and \xHH escapes; other characters stand for
// their own byte.
QByteArray unescape(const QByteArray &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes.append(text[i]);
            continue;
        }
        const char next = text[++i];
        if (next == 'n')
            bytes.append('\n');
        else if (next == 'r')
            bytes.append('\r');
        else if (next == '0')
            bytes.append('\0');
        else if (next == 'x' && i + 2 < text.size()) {
            bool ok = false;
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(char(value));
                i += 2;
            } else {
                bytes.append('x');
            }
        } else
            bytes.append(next);
    }
    return bytes;
}

} // namespace

DeviceSim::DeviceSim(int masterFd, Options options, QObject *parent)
    : QObject(parent)
    , m_fd(masterFd)
    , m_options(std::move(options))
    , m_notifier(new QSocketNotifier(masterFd, QSocketNotifier::Read, this))
    , m_random(m_options.seed)
{
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &DeviceSim::onReadable);
    m_pieceTimer.setSingleShot(true);
    QObject::connect(&m_pieceTimer, &QTimer::timeout, this, &DeviceSim::writeNextPiece);
    QObject::connect(&m_streamTimer, &QTimer::timeout, this, &DeviceSim::onStreamTick);
    m_streamTimer.start(m_options.intervalMs);
    if (!m_options.logPath.isEmpty()) {
        m_log.setFileName(m_options.logPath);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            std::fprintf(stderr, "devsim: cannot write %s\n", qPrintable(m_options.logPath));
    }
}

bool DeviceSim::parseMode(const QString &text, Mode *mode)
{
    if (text == QLatin1StringView("answer"))
        *mode = Mode::Answer;
    else if (text == QLatin1StringView("garbage"))
        *mode = Mode::Garbage;
    else if (text == QLatin1StringView("braces"))
        *mode = Mode::Braces;
    else if (text == QLatin1StringView("silent"))
        *mode = Mode::Silent;
    else
        return false;
    return true;
}

void DeviceSim::record(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    if (m_log.isOpen()) {
        m_log.write(bytes);
        m_log.flush();
    }
}

void DeviceSim::command(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    const qsizetype space = trimmed.indexOf(' ');
    const QByteArray verb = space < 0 ? trimmed : trimmed.left(space);
    if (verb == "send") {
        // The text keeps its spaces: only "send " goes.
        const QByteArray bytes = unescape(line.mid(line.indexOf("send") + 5));
        writeBytes(bytes);
        record(QStringLiteral("sent %1").arg(bytes.size()));
    } else if (verb == "answer") {
        sendAnswer();
    } else if (verb == "configdone") {
        queuePieces(QByteArrayLiteral("{\"event\":\"configdone\"}"));
    } else if (verb == "key-text") {
        // Another board on the same port, as after a swap during a reset.
        m_options.keyText = QString::fromUtf8(trimmed.mid(space + 1));
        m_options.keyHex.clear();
    } else if (verb == "mode") {
        Mode mode;
        if (parseMode(QString::fromLatin1(trimmed.mid(space + 1)), &mode))
            m_options.mode = mode;
    } else if (!verb.isEmpty()) {
        std::fprintf(stderr, "devsim: unknown command %s\n", verb.constData());
    }
}

void DeviceSim::onReadable()
{
    char buffer[4096];
    const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
    if (got <= 0) {
        if (got < 0 && errno == EAGAIN)
            return;
        // No reader on the other side; look again a little later rather
        // than spinning on a hung-up master.
        m_notifier->setEnabled(false);
        QTimer::singleShot(100, this, [this] { m_notifier->setEnabled(true); });
        return;
    }
    m_received.append(buffer, got);
    qsizetype end;
    while ((end = m_received.indexOf('\0')) >= 0) {
        const QByteArray frame = m_received.left(end + 1);
        m_received.remove(0, end + 1);
        onFrame(frame);
    }
}

void DeviceSim::onFrame(const QByteArray &frame)
{
    const QByteArray text = frame.chopped(1);
    record(QStringLiteral("rx %1 %2").arg(frame.size()).arg(printable(text)));
    if (m_options.mode != Mode::Answer)
        return;
    const auto message = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (!message.is_object() || !message.contains("type") || !message["type"].is_string())
        return;
    const std::string type = message["type"].get<std::string>();
    if (type == "getkey") {
        sendAnswer();
    } else if (type == "debug" && m_options.configDoneDelayMs >= 0) {
        QTimer::singleShot(m_options.configDoneDelayMs, this, &DeviceSim::confirmConfiguration);
    }
}

void DeviceSim::confirmConfiguration()
{
    const QByteArray configDone = QByteArrayLiteral("{\"event\":\"configdone\"}");
    if (!m_options.joinedLateAnswer)
        return queuePieces(configDone);
    // A real device that was still busy answering a key request sends that
    // answer and its confirmation back to back; the bridge hands both over
    // in one packet. Queued whole, so that it cannot land inside the pieces
    // of an answer still being sent.
    m_outgoing << QByteArray(answerText() + configDone);
    if (!m_pieceTimer.isActive())
        writeNextPiece();
}

QByteArray DeviceSim::answerText() const
{
    nlohmann::ordered_json answer;
    answer["event"] = "getkey";
    if (m_options.sendCt)
        answer["ct"] = m_options.ct.toStdString();
    const QString key = m_options.keyHex.isEmpty() ? QString::fromLatin1(m_options.keyText.toUtf8().toHex())
                                                   : m_options.keyHex;
    answer["key"] = key.toStdString();
    const std::string text = answer.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

void DeviceSim::sendAnswer()
{
    queuePieces(answerText());
}

// Cuts a message at random points, as a serial line and a reader that polls
// it would, and sends the pieces a little apart.
void DeviceSim::queuePieces(const QByteArray &message)
{
    QList<qsizetype> cuts;
    const int pieces = std::clamp<int>(m_options.pieces, 1, int(message.size()));
    while (cuts.size() < pieces - 1) {
        const qsizetype cut = 1 + qsizetype(m_random.bounded(int(message.size() - 1)));
        if (!cuts.contains(cut))
            cuts << cut;
    }
    std::sort(cuts.begin(), cuts.end());
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        m_outgoing << message.mid(from, cut - from);
        from = cut;
    }
    m_outgoing << message.mid(from);
    if (!m_pieceTimer.isActive())
        writeNextPiece();
}

void DeviceSim::writeNextPiece()
{
    if (m_outgoing.isEmpty())
        return;
    writeBytes(m_outgoing.takeFirst());
    if (!m_outgoing.isEmpty())
        m_pieceTimer.start(m_options.pieceDelayMs);
}

void DeviceSim::writeBytes(const QByteArray &bytes)
{
    // The master is non-blocking: when nobody reads the port, bytes that do
    // not fit are dropped, as a device's UART would drop them.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            return;
        done += written;
    }
}

void DeviceSim::onStreamTick()
{
    if (m_options.mode == Mode::Braces) {
        writeBytes(QByteArray(64, '{'));
    } else if (m_options.mode == Mode::Garbage) {
        // Boot-log-like noise: never valid JSON and never a "{".
        QByteArray noise = QByteArrayLiteral("ets Jan  8 2013,rst cause:2, boot mode:(3,6) ");
        for (int i = 0; i < 24; ++i) {
            char byte = char(1 + m_random.bounded(255));
            if (byte == '{' || byte == '\0')
                byte = '?';
            noise.append(byte);
        }
        writeBytes(noise + QByteArrayLiteral("\r\n"));
    }
}
