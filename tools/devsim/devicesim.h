#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// The device's side of the serial protocol on the master end of a
// pseudo-terminal. See main.cpp for the options.
class DeviceSim : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Answer, Garbage, Braces, Silent };

    struct Options
    {
        QString ct = QStringLiteral("ESP8266");
        bool sendCt = true;
        QString keyText = QStringLiteral("ID123-AA:BB:CC:DD:EE:FF");
        QString keyHex; // when set, sent as "key" as it is
        Mode mode = Mode::Answer;
        int configDoneDelayMs = 100; // negative: never
        // The configuration is confirmed together with a late key answer,
        // both in one write.
        bool joinedLateAnswer = false;
        int pieces = 4;
        int pieceDelayMs = 5;
        int intervalMs = 50;
        quint32 seed = 1;
        QString logPath;
    };

    DeviceSim(int masterFd, Options options, QObject *parent = nullptr);

    // One command line from standard input (see main.cpp).
    void command(const QByteArray &line);
    static bool parseMode(const QString &text, Mode *mode);

private:
    void onReadable();
    void onFrame(const QByteArray &frame);
    QByteArray answerText() const;
    void sendAnswer();
    void confirmConfiguration();
    void queuePieces(const QByteArray &message);
    void writeNextPiece();
    void writeBytes(const QByteArray &bytes);
    void onStreamTick();
    void record(const QString &line);

    int m_fd;
    Options m_options;
    QSocketNotifier *m_notifier;
    QByteArray m_received;
    QList<QByteArray> m_outgoing;
    QTimer m_pieceTimer;
    QTimer m_streamTimer;
    QRandomGenerator m_random;
    QFile m_log;
};
