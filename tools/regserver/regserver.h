#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

class QHttpServerResponder;

// How the server answers a registration.
enum class AnswerMode {
    NoContent,   // 204
    Ok,          // 200 with a short text body
    ServerError, // 500 with a short text body
    Delay,       // wait, then 204
    Close,       // close the connection without answering
    Hold,        // keep the request until release() answers 204
};

// A registration server for tests and the demo: answers POST
// /devices/winsert per mode, checks the token and access code when given, and
// reports each request as one JSON line. The token and the access code are
// never reported, only whether they matched.
class RegServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    struct Options
    {
        AnswerMode mode = AnswerMode::NoContent;
        int delayMs = 2000;
        QByteArray body = "Device already registered";
        QByteArray token;      // empty: any token is accepted
        QByteArray accessCode; // empty: any access code is accepted
    };

    RegServer(Options options, std::function<void(const QByteArray &)> report, QObject *parent = nullptr);

    // "204", "200", "500", "delay" or "close"; false for anything else.
    static bool parseMode(const QString &name, AnswerMode *mode);
    void setMode(AnswerMode mode) { m_options.mode = mode; }
    void setDelay(int ms) { m_options.delayMs = ms; }
    void setBody(const QByteArray &body) { m_options.body = body; }
    // Answers the held requests with 204; reports how many.
    int release();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Options m_options;
    std::function<void(const QByteArray &)> m_report;
    // A held or delayed request: its responder writes to the connection,
    // which is gone (and deleted) when the client has left meanwhile.
    struct Waiting
    {
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> connection;
    };
    std::vector<Waiting> m_waiting;

    static void answerIfConnected(const Waiting &waiting);
};
