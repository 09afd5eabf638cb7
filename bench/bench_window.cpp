// bench_window [ENTRIES]: how long the window's event loop stalls while it
// loads and shows a very long device list (default 100,000 entries), as a
// loaded file may hold. A timer that ticks every millisecond measures the
// longest gap between two ticks in each step: the time in which the window
// neither paints nor answers input.
//
// Steps: loading the .ixo file and showing its cards (beside the same
// decoding on a thread of its own, as a reference); scrolling through the
// card panel to the end; the next page of cards; the pin editor of an entry
// (its menus name the entries on each pin); Upload (the validation answer
// over the window); opening the log view, which holds the loaded file's
// text; loading the file again over itself.
//
// Target: no stall of 100 ms or more, the limit within which an answer to
// a click or a key still feels immediate; a window that stays still longer
// looks stuck.

#include "benchtable.h"

#include "app/appservices.h"
#include "app/configstate.h"
#include "files/cipher.h"
#include "files/ixofile.h"
#include "ui/cards.h"
#include "ui/config.h"
#include "ui/logview.h"
#include "ui/routes.h"
#include "ui/window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <thread>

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
    const QByteArray key(32, char(0x5a));
    const QByteArray iv(16, char(0x3c));
    env.insert(QStringLiteral("IXO_FILE_KEY"), QString::fromLatin1(key.toHex()));
    env.insert(QStringLiteral("IXO_FILE_IV"), QString::fromLatin1(iv.toHex()));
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
        const Result<QString> text = deviceListToIxo(longList(entries), key, iv);
        QFile file(path);
        if (!text || !file.open(QIODevice::WriteOnly) || file.write(text->toUtf8()) < 0) {
            table.note(QStringLiteral("Could not write %1").arg(path));
            return 1;
        }
        table.note(QStringLiteral("%1 entries, file of %2 MB").arg(entries).arg(double(file.size()) / 1e6, 0, 'f', 1));
    }

    // As long as a large file takes to load: the longest stall of the idle
    // window is what the machine's scheduling alone causes.
    StallMeter meter;
    settle(3000);
    const double idleMs = meter.longestMs();
    table.row(QStringLiteral("longest stall, idle window for 3 s"), idleMs, QStringLiteral("ms"),
              QStringLiteral("the machine's own scheduling noise"));

    // Runs `action` from the event loop, then keeps the loop running until
    // `done` holds (at most 60 s) and for `settleMs` after.
    const auto step = [&](const QString &what, const std::function<void()> &action,
                          const std::function<bool()> &done, int settleMs) {
        meter.reset();
        QElapsedTimer total;
        total.start();
        QTimer::singleShot(0, config, action);
        const bool finished = QTest::qWaitFor(done, 60000);
        const qint64 doneMs = total.elapsed();
        settle(settleMs);
        const double longest = meter.longestMs();
        // A step that never finished measured nothing worth meeting a target.
        const QString outcome = finished ? QStringLiteral("done after %1 ms").arg(doneMs)
                                         : QStringLiteral("not done after %1 ms").arg(doneMs);
        table.row(QStringLiteral("longest stall, ") + what, longest, QStringLiteral("ms"), outcome,
                  QStringLiteral("< 100 ms"), finished && longest < 100.0);
    };
    const auto always = [] { return true; };

    // The reference for the load: the same reading and decoding on a thread
    // of its own while the window does nothing. Its allocations alone stall
    // the window's thread now and then on a busy machine (page faults
    // queue behind each other); the load cannot do better than this.
    {
        std::atomic<bool> decoded{false};
        std::thread worker;
        step(QStringLiteral("reference: the file decoded on a thread, window idle"), [&] {
            worker = std::thread([&] {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly)) {
                    const Result<QString> plain = decryptString(QString::fromUtf8(file.readAll()), key, iv);
                    if (plain)
                        (void)deviceListFromPlainText(*plain);
                }
                decoded = true;
            });
        }, [&] { return decoded.load(); }, 1000);
        worker.join();
    }
    step(QStringLiteral("load and show %1 entries").arg(entries), [&] { config->loadFile(path); },
         [&] { return config->state().deviceList().size() == std::size_t(entries); }, 1000);
    if (config->state().deviceList().size() != std::size_t(entries)) {
        table.note(QStringLiteral("The file did not load: %1 entries").arg(config->state().deviceList().size()));
        return 1;
    }
    step(QStringLiteral("scroll to the end"), [&] {
        QScrollBar *bar = config->cardPanel()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }, always, 1000);
    step(QStringLiteral("next page"), [&] {
        config->cardPanel()->list()->showPage(config->cardPanel()->list()->firstShown() + CardList::PageSize);
    }, always, 1000);
    step(QStringLiteral("open the pin editor"), [&] { Q_EMIT config->editRequested(CardList::PageSize); },
         always, 1000);
    while (config->routes().closeTopmost()) {
    }
    step(QStringLiteral("Upload"), [&] { config->state().upload(); }, always, 1000);
    step(QStringLiteral("open the log view"), [&] { config->openLog(); }, always, 1000);
    while (config->routes().closeTopmost()) {
    }
    // The list loaded over itself: the old one goes as the new one comes.
    step(QStringLiteral("load the same file again"), [&] { config->loadFile(path); },
         [&] {
             const QList<LogLine> &lines = config->log().lines();
             return std::count_if(lines.begin(), lines.end(), [](const LogLine &line) {
                        return line.text.startsWith(QStringLiteral("File content: "));
                    }) >= 2;
         }, 1000);
    return 0;
}
