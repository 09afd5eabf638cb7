// bench_window [ENTRIES]: how long the window's event loop stalls while it
// loads and shows a very long device list (default 100,000 entries), as a
// loaded file may hold. A timer that ticks every millisecond measures the
// longest gap between two ticks in each step: the time in which the window
// neither paints nor answers input.
//
// Steps: loading the .ixo file and showing its cards; scrolling through the
// card panel to the end; the next page of cards; Upload (the validation
// answer over the window); opening the log view, which holds the loaded
// file's text.

#include "benchtable.h"

#include "app/appservices.h"
#include "app/configstate.h"
#include "files/ixofile.h"
#include "ui/cards.h"
#include "ui/config.h"
#include "ui/window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

namespace {

// The longest time between two turns of the event loop while it runs.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }

    void reset()
    {
        m_longest = 0;
        m_last = m_clock.nsecsElapsed();
    }
    // Closes the step with the gap still open, if longer.
    double longestMs()
    {
        m_longest = qMax(m_longest, m_clock.nsecsElapsed() - m_last);
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The event loop runs for `ms` milliseconds.
void settle(int ms)
{
    QTest::qWait(ms);
}

DeviceList longList(int entries)
{
    // Entries of every kind a card draws, most of them on a shared pin.
    const char *payloads[] = {"0201050d00c800", "0001050d0b1100", "0b01110d001100", "0d010d0d001100",
                              "06100500020e0c", "0701020d001100", "1001100d001100", "0901020d001100"};
    DeviceList list;
    list.reserve(std::size_t(entries));
    for (int i = 0; i < entries; ++i) {
        DeviceEntry entry = DeviceEntry::object();
        entry["data"] = payloads[i % std::size(payloads)];
        entry["name"] = "Device " + std::to_string(i + 1);
        entry["Icon"] = "71";
        entry["Min"] = "0";
        entry["Max"] = "100";
        entry["Unit"] = "V";
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    BenchTable table("Window with a long list");

    QTemporaryDir dir;
    QProcessEnvironment env;
    // The benchmark's own file key and IV, not a secret: they encipher its
    // own list only.
    env.insert(QStringLiteral("IXO_FILE_KEY"), QStringLiteral("5a").repeated(32));
    env.insert(QStringLiteral("IXO_FILE_IV"), QStringLiteral("3c").repeated(16));
    auto services = std::make_unique<AppServices>(loadSettings(dir.filePath(QStringLiteral("settings.ini")), env),
                                                  Console::Echo::None);
    MyApp app(std::move(services));
    app.setUpWindow();
    Config *config = app.homePage()->config();
    if (!QTest::qWaitForWindowExposed(app.homePage()))
        return 1;
    settle(500);

    const QString path = dir.filePath(QStringLiteral("long.ixo"));
    {
        const IxoText text = deviceListToIxo(longList(entries), ConfigState::key, ConfigState::iv);
        QFile file(path);
        if (!text.text || !file.open(QIODevice::WriteOnly) || file.write(text.text->toUtf8()) < 0) {
            table.note(QStringLiteral("Could not write %1").arg(path));
            return 1;
        }
        table.note(QStringLiteral("%1 entries, file of %2 MB").arg(entries).arg(double(file.size()) / 1e6, 0, 'f', 1));
    }

    StallMeter meter;
    settle(300);
    const double idleMs = meter.longestMs();
    table.row(QStringLiteral("longest stall, idle window"), idleMs, QStringLiteral("ms"),
              QStringLiteral("the machine's own scheduling noise"));

    // What a 100 ms stall means: the user sees no answer to a click or a key
    // within the time that still feels immediate.
    const auto step = [&](const QString &what, const std::function<void()> &action, int settleMs) {
        meter.reset();
        QElapsedTimer total;
        total.start();
        QTimer::singleShot(0, config, action);
        settle(settleMs);
        const double longest = meter.longestMs();
        table.row(QStringLiteral("longest stall, ") + what, longest, QStringLiteral("ms"),
                  QStringLiteral("%1 ms in the step").arg(total.elapsed()), QStringLiteral("< 100 ms"),
                  longest < 100.0);
    };

    step(QStringLiteral("load and show %1 entries").arg(entries), [&] { config->loadFile(path); }, 3000);
    if (config->state().deviceList.size() != std::size_t(entries)) {
        table.note(QStringLiteral("The file did not load: %1 entries").arg(config->state().deviceList.size()));
        return 1;
    }
    step(QStringLiteral("scroll to the end"), [&] {
        QScrollBar *bar = config->cardPanel()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }, 1000);
    step(QStringLiteral("next page"), [&] {
        config->cardPanel()->list()->showPage(config->cardPanel()->list()->firstShown() + CardList::PageSize);
    }, 1000);
    step(QStringLiteral("Upload"), [&] { config->state().upload(); }, 1000);
    step(QStringLiteral("open the log view"), [&] { config->openLog(); }, 1000);
    return 0;
}
