/*
 * Turns each incoming request into one JSON line and then into one of several endings.
 * handleRequest checks the path, token and access code, hands the line to the report callback, and
 * only then answers, aborts the socket or parks the request in m_waiting. A parked request leaves
 * that list through its delay timer or through release(), and whichever takes it out sends the
 * 204, so it is answered at most once. The configured mode matters only for requests that pass the
 * checks.
 */
#include "regserver.h"

#include "formfields.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;
using Status = QHttpServerResponder::StatusCode;

namespace {

std::string text(const QByteArray &bytes)
{
    return bytes.toStdString();
}

const char *methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    default: return "OTHER";
    }
}

void answer(QHttpServerResponder &responder, Status status, const QByteArray &body)
{
    // A 204 response has no body, so the status goes out alone and any body passed in is ignored.
    if (status == Status::NoContent)
        responder.write(status);
    else
        responder.write(body, "text/plain; charset=utf-8", status);
}

} // namespace

RegServer::RegServer(Options options, std::function<void(const QByteArray &)> report, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_options(std::move(options))
    , m_report(std::move(report))
{
}

// The comparison is exact, so "Delay" does not match "delay". On no match *mode keeps the value
// the caller gave it.
bool RegServer::parseMode(const QString &name, AnswerMode *mode)
{
    static const QList<QPair<QString, AnswerMode>> modes = {
        {QStringLiteral("204"), AnswerMode::NoContent}, {QStringLiteral("200"), AnswerMode::Ok},
        {QStringLiteral("500"), AnswerMode::ServerError}, {QStringLiteral("delay"), AnswerMode::Delay},
        {QStringLiteral("close"), AnswerMode::Close}, {QStringLiteral("hold"), AnswerMode::Hold}};
    for (const auto &[text, value] : modes) {
        if (name == text) {
            *mode = value;
            return true;
        }
    }
    return false;
}

bool RegServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // ordered_json keeps keys in insertion order, so the order of the assignments below is the
    // order in the reported line.
    ordered_json line = ordered_json::object();
    line["method"] = methodName(request.method());
    line["path"] = request.url().path().toStdString();

    // Secrets are checked, never reported.
    bool tokenOk = false;
    ordered_json headers = ordered_json::object();
    for (const auto &[name, value] : request.headers()) {
        // Header names are case-insensitive in HTTP; lower-casing makes the comparison work for
        // every spelling and gives the report uniform keys.
        const QByteArray key = name.toLower();
        if (key == "authorization") {
            tokenOk = m_options.token.isEmpty() || value == m_options.token;
            headers[text(key)] = tokenOk ? "<token accepted>" : "<token refused>";
        } else {
            headers[text(key)] = text(value);
        }
    }
    // The loop sets tokenOk only when an Authorization header is present. Without a configured
    // token, a request lacking that header has to pass too.
    if (m_options.token.isEmpty())
        tokenOk = true;
    line["headers"] = std::move(headers);

    bool accessOk = m_options.accessCode.isEmpty();
    ordered_json fields = ordered_json::object();
    // Keeps repeats that the fields object cannot: a name decoded twice is listed twice here,
    // while fields holds only its later value.
    ordered_json order = ordered_json::array();
    for (const auto &[name, value] : decodeFormFields(request.body())) {
        order.push_back(text(name));
        if (name == "api") {
            const bool matches = m_options.accessCode.isEmpty() || value == m_options.accessCode;
            accessOk = accessOk || matches;
            fields["api"] = matches ? "<access code accepted>" : "<access code refused>";
        } else {
            fields[text(name)] = text(value);
        }
    }
    line["fieldOrder"] = std::move(order);
    line["fields"] = std::move(fields);
    line["bodyBytes"] = request.body().size();

    Status status = Status::NoContent;
    QByteArray body;
    bool close = false;
    bool delay = false;
    bool hold = false;
    // The first failing check decides: a GET on the right path is 404 even with a bad token, and a
    // bad token gives 401 before the access code is considered.
    if (request.method() != QHttpServerRequest::Method::Post || request.url().path() != QLatin1StringView("/devices/winsert")) {
        status = Status::NotFound;
        body = "not found";
    } else if (!tokenOk) {
        status = Status::Unauthorized;
        body = "unauthorized";
    } else if (!accessOk) {
        status = Status::Forbidden;
        body = "wrong access code";
    } else {
        switch (m_options.mode) {
        case AnswerMode::NoContent: break;
        case AnswerMode::Ok: status = Status::Ok; body = m_options.body; break;
        case AnswerMode::ServerError: status = Status::InternalServerError; body = "server error"; break;
        case AnswerMode::Delay: delay = true; break;
        case AnswerMode::Close: close = true; break;
        case AnswerMode::Hold: hold = true; break;
        }
    }
    // Close and hold have no status at this point, so a word stands in for it; a delayed request
    // reports 204 together with its delayMs.
    if (close)
        line["answer"] = "close";
    else if (hold)
        line["answer"] = "hold";
    else
        line["answer"] = int(status);
    if (delay)
        line["delayMs"] = m_options.delayMs;
    // Reporting comes before answering, so a held request is already known to the callback while
    // it still waits for release().
    m_report(QByteArray::fromStdString(line.dump()));

    // The socket is the timer's context, so the abort is dropped if the socket is deleted first.
    if (close) {
        // After the request is read: the client sees the connection end
        // without a response.
        QTimer::singleShot(0, socket, [socket] { socket->abort(); });
        return true;
    }
    // Shared because the responder can only be moved, yet both the m_waiting entry and the timer's
    // copy below refer to it.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    if (!delay && !hold) {
        answer(*responder, status, body);
        return true;
    }
    const Waiting waiting{responder, socket};
    m_waiting.push_back(waiting);
    if (hold)
        return true;
    // The delay is read now, so a later setDelay() does not affect requests already waiting.
    QTimer::singleShot(m_options.delayMs, this, [this, waiting] {
        // Unless a release answered it already.
        if (std::erase_if(m_waiting, [&](const Waiting &w) { return w.responder == waiting.responder; }) > 0)
            answerIfConnected(waiting);
    });
    return true;
}

void RegServer::answerIfConnected(const Waiting &waiting)
{
    // The QPointer becomes null when the socket is deleted, so it is tested before the state is
    // read.
    if (waiting.connection && waiting.connection->state() == QAbstractSocket::ConnectedState)
        answer(*waiting.responder, Status::NoContent, QByteArray());
}

int RegServer::release()
{
    // Emptying the list first means a delay timer that fires later finds no entry and does not
    // answer again. The returned count includes requests whose client has left.
    const auto held = std::exchange(m_waiting, {});
    for (const Waiting &waiting : held)
        answerIfConnected(waiting);
    return int(held.size());
}

void RegServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    answer(responder, Status::NotFound, "not found");
}
