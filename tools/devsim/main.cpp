// devsim: a simulated IXO device on a pseudo-terminal pair.
//
// It opens a pseudo-terminal, prints the path of the tool's end (the port
// to connect to) as the first line of standard output, and plays the
// device's side of the serial protocol on the other end:
//   - {"type":"getkey"}  is answered with {"event":"getkey","ct":...,"key":...},
//     the key being the hex text of --key-text, cut into pieces at random
//     points and sent a few milliseconds apart;
//   - {"type":"debug",...} is answered with {"event":"configdone"} after
//     --configdone-delay milliseconds.
//
// Options:
//   --ct TEXT               chip type in the answer (default ESP8266)
//   --no-ct                 leave "ct" out of the answer
//   --key-text TEXT         key text, "<device id>-<mac>[-...]" (default ID123-AA:BB:CC:DD:EE:FF)
//   --key HEX               send this "key" value as it is (may be bad hex)
//   --mode MODE             answer (default): play the device
//                           garbage: answer nothing, stream boot-log-like noise
//                           braces:  answer nothing, stream "{" without end
//                           silent:  answer nothing, send nothing
//   --configdone-delay MS   delay of the configdone answer (default 100; negative: never)
//   --joined-late-answer    confirm the configuration with a late getkey answer and
//                           {"event":"configdone"} back to back in one write, as a
//                           device does that was still answering a key request
//   --pieces N              pieces each answer is cut into (default 4)
//   --piece-delay MS        pause between pieces (default 5)
//   --interval MS           period of the garbage and braces streams (default 50)
//   --seed N                seed of the cut points and noise (default 1)
//   --log FILE              also append the records below to FILE
//   --no-stdin              run until SIGTERM instead of until standard input closes
//
// Records on standard output, one line each:
//   rx <bytes> <text>       a frame the tool wrote; <bytes> counts its zero byte,
//                           control characters in <text> show as \xHH
//   sent <bytes>            a "send" command was carried out
//
// Commands on standard input, one a line:
//   send TEXT               write TEXT at once (escapes \\ \n \r \0 \xHH)
//   answer                  send the getkey answer now
//   configdone              send {"event":"configdone"} now
//   mode MODE               switch mode
//   key-text TEXT           answer with this key text from now on (another board)
//
// It exits when standard input closes or on SIGTERM / SIGINT.

#include "devicesim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated IXO device on a pseudo-terminal. Prints the port path first, then records "
        "\"rx <bytes> <text>\" for each frame it receives. Standard input takes the commands "
        "send TEXT, answer, configdone and mode MODE; it exits when standard input closes."));
    parser.addHelpOption();
    auto option = [&](const char *name, const char *help, const char *value = nullptr,
                      const char *defaultValue = nullptr) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help));
        if (value)
            o.setValueName(QString::fromLatin1(value));
        if (defaultValue)
            o.setDefaultValue(QString::fromLatin1(defaultValue));
        parser.addOption(o);
    };
    option("ct", "Chip type in the answer.", "TEXT", "ESP8266");
    option("no-ct", "Leave \"ct\" out of the answer.");
    option("key-text", "Key text, <device id>-<mac>[-...].", "TEXT", "ID123-AA:BB:CC:DD:EE:FF");
    option("key", "Send this \"key\" value as it is.", "HEX");
    option("mode", "answer, garbage, braces or silent.", "MODE", "answer");
    option("configdone-delay", "Milliseconds before configdone (negative: never).", "MS", "100");
    option("joined-late-answer", "Send configdone right after a late getkey answer, in one write.");
    option("pieces", "Pieces each answer is cut into.", "N", "4");
    option("piece-delay", "Milliseconds between pieces.", "MS", "5");
    option("interval", "Period of the garbage and braces streams in milliseconds.", "MS", "50");
    option("seed", "Seed of the cut points and noise.", "N", "1");
    option("log", "Also append the records to FILE.", "FILE");
    option("no-stdin", "Run until SIGTERM instead of until standard input closes.");
    parser.process(application);

    DeviceSim::Options options;
    options.ct = parser.value(QStringLiteral("ct"));
    options.sendCt = !parser.isSet(QStringLiteral("no-ct"));
    options.keyText = parser.value(QStringLiteral("key-text"));
    options.keyHex = parser.value(QStringLiteral("key"));
    if (!DeviceSim::parseMode(parser.value(QStringLiteral("mode")), &options.mode)) {
        std::fprintf(stderr, "devsim: unknown mode\n");
        return 2;
    }
    options.configDoneDelayMs = parser.value(QStringLiteral("configdone-delay")).toInt();
    options.joinedLateAnswer = parser.isSet(QStringLiteral("joined-late-answer"));
    options.pieces = qMax(1, parser.value(QStringLiteral("pieces")).toInt());
    options.pieceDelayMs = qMax(0, parser.value(QStringLiteral("piece-delay")).toInt());
    options.intervalMs = qMax(1, parser.value(QStringLiteral("interval")).toInt());
    options.seed = parser.value(QStringLiteral("seed")).toUInt();
    options.logPath = parser.value(QStringLiteral("log"));

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("devsim: posix_openpt");
        return 1;
    }
    const char *slaveName = ::ptsname(master);
    if (!slaveName) {
        std::perror("devsim: ptsname");
        return 1;
    }
    const QByteArray slavePath(slaveName);
    // Keep one descriptor of the tool's end open ourselves: without it every
    // close by the tool would hang up the master. Raw mode: no echo, no line
    // editing, no newline translation.
    const int slave = ::open(slavePath.constData(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        std::perror("devsim: open slave");
        return 1;
    }
    termios settings{};
    if (::tcgetattr(slave, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(slave, TCSANOW, &settings);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    if (::pipe(signalPipe) != 0) {
        std::perror("devsim: pipe");
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);

    std::fprintf(stdout, "%s\n", slavePath.constData());
    std::fflush(stdout);

    DeviceSim device(master, options);

    std::unique_ptr<QSocketNotifier> input;
    QByteArray pending;
    if (!parser.isSet(QStringLiteral("no-stdin"))) {
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &application, [&] {
            char buffer[4096];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                input->setEnabled(false);
                QCoreApplication::quit();
                return;
            }
            pending.append(buffer, got);
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                device.command(line.endsWith('\r') ? line.chopped(1) : line);
            }
        });
    }

    const int code = application.exec();
    ::close(slave);
    ::close(master);
    return code;
}
