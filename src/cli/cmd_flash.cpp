#include "app/flashernotice.h"
#include "app/outcometext.h"
#include "cli/clicontext.h"
#include "cli/clidevice.h"
#include "cli/commands.h"

#include <QEventLoop>

#include <cstdio>
#include <unistd.h>

namespace {

// A progress bar on standard error, drawn only when that is a terminal.
// Lines printed meanwhile go above it.
class ProgressBar
{
public:
    ProgressBar()
        : m_terminal(::isatty(STDERR_FILENO) == 1)
    {
    }

    void set(int percent)
    {
        m_percent = percent;
        draw();
    }
    // Takes the bar away before a line is printed, then puts it back.
    template<typename Print>
    void around(Print print)
    {
        clear();
        print();
        draw();
    }
    void clear()
    {
        if (m_terminal && m_drawn)
            std::fputs("\r\033[K", stderr);
        m_drawn = false;
    }

private:
    void draw()
    {
        if (!m_terminal || m_percent < 0)
            return clear();
        constexpr int width = 30;
        const int filled = m_percent * width / 100;
        std::fprintf(stderr, "\r\033[K[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                     QByteArray(width - filled, ' ').constData(), m_percent);
        std::fflush(stderr);
        m_drawn = true;
    }

    bool m_terminal;
    bool m_drawn = false;
    int m_percent = -1;
};

} // namespace

// flash --port P [--timeout S]: Upload Firmware from the command line. Runs
// the flasher on the port, prints its lines, and after its reset line waits
// for the reconnect and prints the device's identity. Exit 0 only when the
// flasher exited 0 and the device answered within S seconds (default 5) of
// the reconnect.
int runFlash(CliContext &context)
{
    const Result<CliDevice::PortOptions> options = CliDevice::portOptions(context, 5);
    if (!options)
        return context.usageError(options.error().reason);
    const QString &port = options->port;
    SessionTimings timings;
    timings.handshakeWaitMs = options->timeoutMs;
    CliDevice device(context, timings);
    // The flasher's lines are printed below; --verbose adds the rest of the
    // console without printing them a second time.
    device.services.console.setEchoed(Console::Source::Flasher, false);
    DeviceSession &session = device.session;
    FlasherRunner &flasher = device.services.flasher;
    ProgressBar bar;
    QEventLoop loop;

    bool resetSeen = false;
    bool answered = false;
    std::optional<int> exitCode;
    auto settle = [&] {
        if (!exitCode)
            return;
        if (*exitCode != 0)
            return loop.exit(CliExit::Refused);
        if (answered)
            return loop.exit(CliExit::Ok);
        if (!resetSeen) {
            bar.around([&] { context.err(QStringLiteral("The flasher did not reset the device: not reconnected")); });
            loop.exit(CliExit::Usage);
        }
    };
    auto fail = [&](const QString &text) {
        bar.around([&] { context.err(text); });
        loop.exit(CliExit::Usage);
    };

    // Every line the flasher prints, as it prints it.
    QObject::connect(&flasher, &FlasherRunner::outputLine, &loop,
                     [&](const QString &line) { bar.around([&] { context.out(line); }); });
    QObject::connect(&flasher, &FlasherRunner::errorLine, &loop,
                     [&](const QString &line) { bar.around([&] { context.err(QStringLiteral("Error: ") + line); }); });
    QObject::connect(&flasher, &FlasherRunner::problem, &loop,
                     [&](const QString &text) { bar.around([&] { context.err(QStringLiteral("Error: ") + text); }); });
    QObject::connect(&session, &DeviceSession::flashProgressChanged, &loop, [&](int percent) { bar.set(percent); });
    QObject::connect(&session, &DeviceSession::stepChanged, &loop, [&](SessionStep step) {
        if (step == SessionStep::Resetting)
            resetSeen = true;
    });
    QObject::connect(&session, &DeviceSession::flashFinished, &loop, [&](const FlashOutcome &outcome) {
        switch (outcome.kind) {
        case FlashOutcome::Kind::CouldNotStart:
            bar.around([&] {
                context.err(QStringLiteral("Error: ")
                            + flasherNotStartedText(device.services.settings.flasher, outcome.reason));
            });
            loop.exit(CliExit::Usage);
            return;
        case FlashOutcome::Kind::Exited:
            bar.around([&] {
                context.err(QStringLiteral("Process exited with code ") + QString::number(outcome.exitCode));
            });
            exitCode = outcome.exitCode;
            settle();
            return;
        case FlashOutcome::Kind::Reset:
            return; // the reconnect's outcome follows
        case FlashOutcome::Kind::Refused:
            return fail(outcome.reason);
        }
    });
    QObject::connect(&session, &DeviceSession::connectFinished, &loop, [&](const ConnectOutcome &outcome) {
        if (!resetSeen)
            return;
        switch (outcome.kind) {
        case ConnectOutcome::Kind::Connected:
            answered = true;
            bar.around([&] { context.out(device.identityJson()); });
            settle();
            return;
        case ConnectOutcome::Kind::PortFailed:
            return fail(openFailureText(device.services.portWatcher, port, outcome) + u'\n' + NotConnectedText);
        case ConnectOutcome::Kind::NoAnswer:
            return fail(NotConnectedText);
        case ConnectOutcome::Kind::PortInUse:
            return fail(outcome.reason);
        }
    });

    session.flash(port);
    const int code = loop.exec();
    bar.clear();
    return code;
}
