// regserver: an HTTPS registration server on 127.0.0.1 for tests and the
// demo. Prints one JSON line with its port, then one per request. While it
// runs, lines on standard input change its answer: "mode 204|200|500|delay|
// close|hold", "delay MS", "body TEXT"; "release" answers the held requests
// with 204 and prints {"released":N}.

#include "regserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <unistd.h>

namespace {

// Flushes after each line, because stdout is block-buffered on a pipe and a waiting reader would
// otherwise see nothing. A null log means standard output only.
void writeLine(QFile *log, const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (log) {
        log->write(line + '\n');
        log->flush();
    }
}

// Reports a startup error and hands back the exit status, so that main can end with "return
// fail(...)".
int fail(const QString &message)
{
    std::fprintf(stderr, "regserver: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Test registration server (HTTPS on 127.0.0.1)."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)."), QStringLiteral("FILE")},
        {QStringLiteral("key"), QStringLiteral("Server private key (PEM, unencrypted)."), QStringLiteral("FILE")},
        {QStringLiteral("port"), QStringLiteral("Port; 0 or none picks a free one."), QStringLiteral("N"),
         QStringLiteral("0")},
        {QStringLiteral("mode"), QStringLiteral("Answer: 204, 200, 500, delay, close or hold."), QStringLiteral("MODE"),
         QStringLiteral("204")},
        {QStringLiteral("delay"), QStringLiteral("Milliseconds before the delayed 204."), QStringLiteral("MS"),
         QStringLiteral("2000")},
        {QStringLiteral("body"), QStringLiteral("Body of the 200 answer."), QStringLiteral("TEXT"),
         QStringLiteral("Device already registered")},
        {QStringLiteral("token"), QStringLiteral("Accept only this authorization value."), QStringLiteral("TOKEN")},
        {QStringLiteral("access-code"), QStringLiteral("Accept only this api field."), QStringLiteral("CODE")},
        {QStringLiteral("log"), QStringLiteral("Also append the request lines to this file."), QStringLiteral("FILE")},
    });
    parser.process(application);

    RegServer::Options options;
    if (!RegServer::parseMode(parser.value(QStringLiteral("mode")), &options.mode))
        return fail(QStringLiteral("unknown mode ") + parser.value(QStringLiteral("mode")));
    options.delayMs = parser.value(QStringLiteral("delay")).toInt();
    options.body = parser.value(QStringLiteral("body")).toUtf8();
    options.token = parser.value(QStringLiteral("token")).toUtf8();
    options.accessCode = parser.value(QStringLiteral("access-code")).toUtf8();

    // fromPath returns every certificate in the file, but only the first goes to sslSetup, so the
    // one matching --key has to come first.
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(parser.value(QStringLiteral("cert")));
    if (certificates.isEmpty())
        return fail(QStringLiteral("no certificate in --cert"));
    QFile keyFile(parser.value(QStringLiteral("key")));
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read --key"));
    // Read into memory because the same PEM text may be parsed twice below.
    const QByteArray keyPem = keyFile.readAll();
    // QSslKey has to be told the algorithm and comes out null when the PEM holds another kind, so
    // RSA is tried first and EC second.
    QSslKey key(keyPem, QSsl::Rsa);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Ec);
    if (key.isNull())
        return fail(QStringLiteral("no RSA or EC private key in --key"));

    // Declared before the server, whose callback refers to it: locals are destroyed in reverse
    // order, so the log outlives the server. Stays null without --log.
    std::unique_ptr<QFile> log;
    if (parser.isSet(QStringLiteral("log"))) {
        log = std::make_unique<QFile>(parser.value(QStringLiteral("log")));
        if (!log->open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(QStringLiteral("cannot write --log"));
    }

    RegServer server(options, [&log](const QByteArray &line) { writeLine(log.get(), line); });
    server.sslSetup(certificates.first(), key);
    // toUShort gives 0 for text that is no number or does not fit 16 bits, so "70000" also ends up
    // picking a free port. The result is the port really in use, with 0 meaning failure.
    const quint16 port = server.listen(QHostAddress::LocalHost, parser.value(QStringLiteral("port")).toUShort());
    if (port == 0)
        return fail(QStringLiteral("cannot listen on 127.0.0.1"));
    // Written only once the server listens, so a parent process can wait for this line and then
    // connect. The ordered type keeps "port" before "url". The null log keeps the line out of the
    // --log file.
    nlohmann::ordered_json ready = nlohmann::ordered_json::object();
    ready["port"] = port;
    ready["url"] = "https://127.0.0.1:" + std::to_string(port);
    writeLine(nullptr, QByteArray::fromStdString(ready.dump()));

    // Commands on standard input; its end leaves the server running.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    // Runs from the event loop in this same thread. Capturing main's locals by reference works
    // because they live until exec() returns.
    QObject::connect(&input, &QSocketNotifier::activated, &server, [&] {
        char buffer[512];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            // A descriptor at end of file stays readable, so an enabled notifier would fire again
            // and again.
            input.setEnabled(false);
            return;
        }
        // A read may end in mid-line or bring several lines, so the unfinished tail waits here:
        // "mode 5" followed by "00\n" runs as one "mode 500".
        pending.append(buffer, count);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            // Trimming also drops the "\r" of a CRLF line end, and any spaces at the end of a
            // "body" text.
            const QString command = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            const QString word = command.section(u' ', 0, 0);
            // Takes everything after the first space, so "body Device already registered" keeps
            // its inner spaces.
            const QString argument = command.section(u' ', 1);
            AnswerMode mode;
            // The mode variable is read only after parseMode has accepted the argument. A refused
            // one leaves the server's mode alone and falls through to the "unknown command"
            // message.
            if (word == QLatin1StringView("mode") && RegServer::parseMode(argument, &mode))
                server.setMode(mode);
            else if (word == QLatin1StringView("delay"))
                server.setDelay(argument.toInt());
            else if (word == QLatin1StringView("body"))
                server.setBody(argument.toUtf8());
            else if (word == QLatin1StringView("release"))
                writeLine(log.get(), "{\"released\":" + QByteArray::number(server.release()) + '}');
            else if (!command.isEmpty())
                std::fprintf(stderr, "regserver: unknown command: %s\n", qPrintable(command));
        }
    });
    return application.exec();
}
