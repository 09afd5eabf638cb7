/*
 * Runs a production run against simulated boards and grabs the window at two moments.
 * productionShots sets up the server, boards, flasher script and input files, starts the run and
 * returns; the rest happens in the event loop, as a chain of when() waits in which each callback
 * begins the next step. The static Shots keeps the processes and temporary files alive for that
 * chain. The result reaches done early if the setup fails, otherwise at the end of the chain.
 */
#include "productionshots.h"

#include "app/appservices.h"
#include "app/linepreferences.h"
#include "ui/porttile.h"
#include "ui/porttilegrid.h"
#include "ui/productionview.h"
#include "ui/window.h"

#include "../../tests/support/regserverprocess.h"
#include "devsimclient.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// ports[i] is the port of boards[i], both counted from 0, so the third board is ports[2]. Members
// are destroyed in reverse order, so the boards go before the server and the temporary directory
// goes last.
struct Shots
{
    QTemporaryDir dir;
    TestCertificates certificates;
    RegServerProcess server;
    std::vector<std::unique_ptr<DevSimClient>> boards;
    QStringList ports;
};

bool saveShot(QWidget *window, const QString &path)
{
    // Pending layout and state changes are handled first, so that the grab shows the current
    // tiles.
    QApplication::processEvents();
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Calls `then` once `ready` holds, or with false after `timeoutMs`.
void when(QObject *context, std::function<bool()> ready, int timeoutMs, std::function<void(bool)> then)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The function holds itself through a shared pointer so that it can schedule itself again
    // after when() has returned. The first check runs at once, so `then` may be called before
    // when() returns.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [context, ready, timeoutMs, then, clock, poll] {
        // Readiness is tested before the time limit, so a condition that becomes true by the last
        // poll still counts as success.
        if (ready())
            return then(true);
        if (clock->elapsed() > timeoutMs)
            return then(false);
        QTimer::singleShot(100, context, *poll);
    };
    (*poll)();
}

// A port without a tile reads as WaitingForBoard, a state none of the waits below looks for, so a
// missing tile keeps them waiting.
TileActivity activity(ProductionView *view, const QString &port)
{
    const PortTile *tile = view->tile(port);
    return tile ? tile->state().activity : TileActivity::WaitingForBoard;
}

// A tile that ended with another outcome gives false as well, so a wait on it runs until its
// timeout.
bool ended(ProductionView *view, const QString &port, RecordOutcome outcome)
{
    const PortTile *tile = view->tile(port);
    return tile && tile->state().activity == TileActivity::Ended && tile->state().end
           && tile->state().end->outcome == outcome;
}

} // namespace

void productionShots(MyApp &app, const QString &out, std::function<void(bool)> done)
{
    // Static because the callbacks use it long after this function has returned; for the same
    // reason the lambdas need not capture it.
    static Shots shots;
    if (!shots.certificates.make()
        || !shots.server.start(shots.certificates,
                               {QStringLiteral("--token"), QStringLiteral("screenshot-token-0123456789"),
                                QStringLiteral("--access-code"), QStringLiteral("screenshotcode")})) {
        std::printf("the registration server did not start\n");
        return done(false);
    }
    Settings &settings = app.services().settings;
    settings.server = shots.server.server();
    settings.caFile = shots.certificates.caFile();
    // The token and the access code have to equal the arguments the server was started with above.
    settings.token = QStringLiteral("screenshot-token-0123456789");
    settings.accessCode = QStringLiteral("screenshotcode");
    settings.recordsDb = shots.dir.filePath(QStringLiteral("records.sqlite"));
    settings.station = QStringLiteral("bench-2");

    // Six boards: ESP32s that confirm after 300 ms, except the second and
    // the sixth, which wait to be told (the sixth is unplugged meanwhile);
    // the fifth is an ESP8266.
    for (int i = 1; i <= 6; ++i) {
        // arg() replaces both %1 markers, so board 3 gets the key text 4C11B3-24:6F:28:4C:11:B3
        // and each board has its own.
        QStringList arguments{QStringLiteral("--ct"), i == 5 ? QStringLiteral("ESP8266") : QStringLiteral("ESP32"),
                              QStringLiteral("--seed"), QString::number(i), QStringLiteral("--key-text"),
                              QStringLiteral("4C11B%1-24:6F:28:4C:11:B%1").arg(i), QStringLiteral("--configdone-delay"),
                              i == 2 || i == 6 ? QStringLiteral("-1") : QStringLiteral("300")};
        shots.boards.push_back(std::make_unique<DevSimClient>());
        if (!shots.boards.back()->start(arguments)) {
            std::printf("tools/devsim did not start\n");
            return done(false);
        }
        shots.ports << shots.boards.back()->portPath();
    }
    // The flasher: quick for most boards, slow for the third, so that the
    // picture mid-run shows it writing.
    QByteArray script = "#!/bin/sh\npause=0.05\n";
    script += "[ \"$2\" = '" + shots.ports[2].toUtf8() + "' ] && pause=0.9\n";
    // Nine steps with a pause after each take about 0.45 s at 0.05 s, but about 8.1 s at the 0.9 s
    // of the third board.
    script += "for p in 3 12 27 41 58 64 79 93 100; do echo \"Writing at 0x00010000... ($p %)\"; sleep $pause; done\n"
              "echo 'Hard resetting via RTS pin...'\n";
    const QString flasher = shots.dir.filePath(QStringLiteral("flasher.sh"));
    QFile flasherFile(flasher);
    if (!flasherFile.open(QIODevice::WriteOnly) || flasherFile.write(script) < 0)
        return done(false);
    flasherFile.close();
    // The script is started as a program through its #! line, which needs the execute permission.
    flasherFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings.flasher = flasher;
    const QString firmware = shots.dir.filePath(QStringLiteral("kitchen-2.4.bin"));
    QFile firmwareFile(firmware);
    if (firmwareFile.open(QIODevice::WriteOnly))
        firmwareFile.write("\xe9\x03\x02\x20 firmware image");
    firmwareFile.close();
    const QString list = shots.dir.filePath(QStringLiteral("kitchen.json"));
    QFile listFile(list);
    if (listFile.open(QIODevice::WriteOnly))
        listFile.write(R"([{"data":"0201050d00c800","name":"Ceiling light","Icon":"71"}])");
    listFile.close();
    // The jig's slots, named as a technician names them.
    LinePreferences names(settings.path);
    // Slots count from 1 and ports from 0: ports[5] becomes "slot 6".
    for (int i = 0; i < 6; ++i)
        (void)names.setPortName(shots.ports[i], QStringLiteral("slot %1").arg(i + 1));

    MyHomePage *window = app.homePage();
    window->showProduction();
    ProductionView *view = window->production();
    view->setEndSound({});
    view->templateEdit()->setText(list);
    // Choosing ESP32 for the run is what gets the fifth board, an ESP8266, refused.
    view->chipBox()->setCurrentText(QStringLiteral("ESP32"));
    view->firmwareEdit()->setText(firmware);
    view->portsEdit()->setText(shots.ports.join(u','));
    if (!view->start()) {
        std::printf("the production run did not start: %s\n", qPrintable(view->problemLabel()->text()));
        return done(false);
    }
    // The lambdas below capture this by value, so each holds its own copy of the list.
    const QStringList &ports = shots.ports;
    // Mid-run: two done, one refused, one taking its list, the slow one
    // flashing, and the sixth unplugged while it took its list.
    when(
        window,
        [view, ports] {
            // The second and sixth boards do not confirm by themselves, so they stay in Uploading
            // while the others finish, and all five conditions can hold at the same poll.
            return ended(view, ports[0], RecordOutcome::Done) && ended(view, ports[3], RecordOutcome::Done)
                   && ended(view, ports[4], RecordOutcome::Refused) && activity(view, ports[1]) == TileActivity::Uploading
                   && activity(view, ports[5]) == TileActivity::Uploading;
        },
        30000, [window, view, ports, out, done](bool ready) {
            if (!ready) {
                std::printf("the run did not reach the middle picture\n");
                return done(false);
            }
            // Unplugged only once it has been seen uploading, so the picture shows a board lost
            // while taking its list.
            shots.boards[5]->stop();
            when(
                window,
                [view, ports] {
                    // The tile pointer is used only after activity() returned Flashing, which
                    // proves the tile exists. The script prints 41 after three pauses, about 2.7 s
                    // in, which leaves some 5.4 s of flashing for a 100 ms poll to catch.
                    return activity(view, ports[5]) == TileActivity::Absent
                           && activity(view, ports[2]) == TileActivity::Flashing
                           && view->tile(ports[2])->state().flashPercent >= 41;
                },
                30000, [window, view, ports, out, done](bool ready) {
                    // A timeout skips this picture but not the steps after it, so the run is still
                    // stopped and done is still called.
                    const bool running = ready && saveShot(window, out + QStringLiteral("/production-running.png"));
                    // Sent after the grab, so the second board still shows as uploading in the
                    // first picture.
                    shots.boards[1]->command("configdone");
                    when(
                        window,
                        [view, ports] {
                            return ended(view, ports[1], RecordOutcome::Done)
                                   && ended(view, ports[2], RecordOutcome::Done);
                        },
                        30000, [window, view, out, done, running](bool over) {
                            view->stop();
                            // Past the end's highlight: the picture shows the tiles as they stay.
                            QTimer::singleShot(PortTile::cueMs + 300, window, [window, out, done, running, over] {
                                // The && chain takes the end picture only if the first was written
                                // and both boards finished in time.
                                done(running && over
                                     && saveShot(window, out + QStringLiteral("/production-end.png")));
                            });
                        });
                });
        });
}
