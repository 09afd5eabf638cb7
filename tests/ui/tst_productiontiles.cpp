#include "app/appservices.h"
#include "app/linepreferences.h"
#include "app/portlabel.h"
#include "records/recordstore.h"
#include "ui/accessibility.h"
#include "ui/porttile.h"
#include "ui/porttilegrid.h"
#include "ui/productionheader.h"
#include "ui/productionview.h"

#include "../support/flasherscript.h"
#include "../support/productiontimings.h"
#include "../support/regserverprocess.h"
#include "devsimclient.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RecordOutcome)
Q_DECLARE_METATYPE(TileActivity)
Q_DECLARE_METATYPE(BoardEnd)
Q_DECLARE_METATYPE(HeaderFacts)

namespace {

const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ0aWxlcyJ9.dGlsZXMtc2lnbmF0dXJl"_s;
const QString accessCode = u"tilesaccesscode"_s;
const QString listFrame = uR"({"type":"debug","data":["0201050d00c800"]})"_s;
const QByteArray lampList = R"([{"data":"0201050d00c800","name":"Lamp","Icon":"71"}])";

// A simulated board that confirms the list only when told.
struct Board
{
    QString id;
    QString mac;
    std::unique_ptr<DevSimClient> device = std::make_unique<DevSimClient>();

    bool start(int index, const QStringList &extra = {})
    {
        id = u"TILE%1"_s.arg(index);
        mac = u"DE:00:00:00:02:%1"_s.arg(index, 2, 10, QLatin1Char('0'));
        return device->start(QStringList{u"--key-text"_s, id + u'-' + mac, u"--seed"_s, QString::number(index),
                                         u"--configdone-delay"_s, u"-1"_s}
                             + extra);
    }
    QString port() const { return device->portPath(); }
};

QLabel *part(const PortTile *tile, const QString &name)
{
    return tile->findChild<QLabel *>(name);
}

// The tile as a person reads it: the step, or the end with its reason and
// the next step.
QString shown(const ProductionView &view, const QString &port)
{
    const PortTile *tile = view.tile(port);
    if (!tile)
        return {};
    const QString step = part(tile, u"tileStep"_s)->text();
    if (tile->state().activity != TileActivity::Ended)
        return step;
    return step + u": "_s + part(tile, u"tileDetail"_s)->text();
}

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// A view with the template for ESP8266 on `ports`, its sounds counted.
struct View
{
    View(const Settings &settings, const QString &templatePath, const QStringList &ports)
        : services(settings, Console::Echo::None), view(services, quickTimings())
    {
        view.resize(1280, 900);
        view.show();
        view.templateEdit()->setText(templatePath);
        view.chipBox()->setCurrentText(u"ESP8266"_s);
        view.portsEdit()->setText(ports.join(u','));
        view.setEndSound([this] { ++sounds; });
    }

    AppServices services;
    ProductionView view;
    int sounds = 0;
};

} // namespace

// The production view's tiles, Stop and Abort, and its header line: driven
// through the view's widgets and the accessibility interfaces, with
// simulated boards on pseudo-terminals.
class TestProductionTiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void endTexts_data();
    void endTexts();
    void headerLines_data();
    void headerLines();

    void tilesFollowTheBoards();
    void tilesByKeyboardAndScreenReader();
    void flashingThenRestarting();
    void stopThenAbort();
    void headerCountsTodayFromTheDatabase();

private:
    Settings settings(const QString &db) const;
    QString write(const QString &name, const QByteArray &content);

    TestCertificates m_certificates;
    RegServerProcess m_server;
    QTemporaryDir m_dir;
};

void TestProductionTiles::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
    QVERIFY2(m_server.start(m_certificates, {u"--token"_s, token, u"--access-code"_s, accessCode}),
             qPrintable(m_server.error()));
}

Settings TestProductionTiles::settings(const QString &db) const
{
    Settings settings;
    settings.server = m_server.server();
    settings.token = token;
    settings.accessCode = accessCode;
    settings.caFile = m_certificates.caFile();
    settings.recordsDb = m_dir.filePath(db);
    return settings;
}

QString TestProductionTiles::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// What the technician reads at a board's end: the record's outcome and
// reason, then the next step, which follows from where the board ended.
void TestProductionTiles::endTexts_data()
{
    QTest::addColumn<RecordOutcome>("outcome");
    QTest::addColumn<TileActivity>("lastActivity");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("writeError");
    QTest::addColumn<BoardEnd>("kind");
    QTest::addColumn<QString>("expected");

    QTest::newRow("done") << RecordOutcome::Done << TileActivity::Registering << false << QString() << QString()
                          << BoardEnd::Done << u"done: unplug it and plug the next board"_s;
    QTest::newRow("skipped") << RecordOutcome::Skipped << TileActivity::Identifying << false
                             << u"already provisioned"_s << QString() << BoardEnd::Skipped
                             << u"skipped: already provisioned: unplug it and plug the next board"_s;
    QTest::newRow("another chip")
        << RecordOutcome::Refused << TileActivity::Identifying << false
        << u"the device reports chip ESP8266 but the template \"kitchen\" is made for ESP32"_s << QString()
        << BoardEnd::RefusedChip
        << u"refused: the device reports chip ESP8266 but the template \"kitchen\" is made for ESP32: put it aside and "
           "plug a board of the template's chip"_s;
    QTest::newRow("another chip after the flash")
        << RecordOutcome::Refused << TileActivity::Restarting << false << u"the device reports chip ESP32C3"_s
        << QString() << BoardEnd::RefusedChip
        << u"refused: the device reports chip ESP32C3: put it aside and plug a board of the template's chip"_s;
    QTest::newRow("list refused") << RecordOutcome::Refused << TileActivity::Uploading << false
                                  << u"You Use Same Gpios(pin) Try Change!!"_s << QString() << BoardEnd::RefusedList
                                  << u"refused: You Use Same Gpios(pin) Try Change!!: the template does not fit this "
                                     "board: fix it and start again"_s;
    QTest::newRow("no answer") << RecordOutcome::Failed << TileActivity::Identifying << false
                               << u"no answer from the device within 10 s"_s << QString() << BoardEnd::FailedConnecting
                               << u"failed: no answer from the device within 10 s: check the board is powered and not "
                                  "in its flashing mode"_s;
    QTest::newRow("flasher") << RecordOutcome::Failed << TileActivity::Flashing << false
                             << u"the flasher ended with exit code 2"_s << QString() << BoardEnd::FailedFlashing
                             << u"failed: the flasher ended with exit code 2: check the flasher and the firmware, then "
                                "plug the board again"_s;
    QTest::newRow("silent after the flash")
        << RecordOutcome::Failed << TileActivity::Restarting << false
        << u"no answer from the device within 10 s after the flash"_s << QString() << BoardEnd::FailedRestarting
        << u"failed: no answer from the device within 10 s after the flash: check the board restarts after the flash, "
           "then plug it again"_s;
    QTest::newRow("unplugged") << RecordOutcome::Failed << TileActivity::Uploading << false
                               << u"port lost: Resource error"_s << QString() << BoardEnd::FailedUploading
                               << u"failed: port lost: Resource error: check the cable, then plug the board again"_s;
    QTest::newRow("server") << RecordOutcome::Failed << TileActivity::Registering << false
                            << u"registration failed: timed out"_s << QString() << BoardEnd::FailedRegistering
                            << u"failed: registration failed: timed out: check the server and the network, then plug "
                               "the board again"_s;
    QTest::newRow("held elsewhere") << RecordOutcome::Failed << TileActivity::WaitingForClaim << false
                                    << u"the device is held by another attempt (station b), not given up within 90 s"_s
                                    << QString() << BoardEnd::FailedWaiting
                                    << u"failed: the device is held by another attempt (station b), not given up within "
                                       "90 s: let the other station finish it, or plug it again later"_s;
    // Aborted wherever it was: the record's reason says whether the server
    // had it already.
    QTest::newRow("aborted") << RecordOutcome::Failed << TileActivity::Registering << true
                             << u"stopped before the device was done"_s << QString() << BoardEnd::Stopped
                             << u"failed: stopped before the device was done: plug it again in the next run"_s;
    // An abort does not turn a board that was done into a stopped one.
    QTest::newRow("done while aborting") << RecordOutcome::Done << TileActivity::Registering << true << QString()
                                         << QString() << BoardEnd::Done << u"done: unplug it and plug the next board"_s;
    // A board whose record was lost never reads "done".
    QTest::newRow("not recorded") << RecordOutcome::Done << TileActivity::Registering << false << QString()
                                  << u"database is locked"_s << BoardEnd::Done
                                  << u"not recorded: database is locked; the board ended done: check the records "
                                     "database before the next board"_s;
}

void TestProductionTiles::endTexts()
{
    QFETCH(RecordOutcome, outcome);
    QFETCH(TileActivity, lastActivity);
    QFETCH(bool, aborted);
    QFETCH(QString, reason);
    QFETCH(QString, writeError);
    QFETCH(BoardEnd, kind);
    QFETCH(QString, expected);

    TileEnd end;
    end.outcome = outcome;
    end.kind = boardEnd(outcome, lastActivity, aborted);
    end.reason = reason;
    end.writeError = writeError;
    QCOMPARE(end.kind, kind);
    QCOMPARE(endText(end), expected);

    // The tile shows it so, and says it so to a screen reader.
    PortTile tile(u"/dev/ttyUSB3"_s);
    tile.startBoard();
    tile.endBoard(end, u"4C11B0"_s, u"24:6F:28:4C:11:B0"_s);
    QCOMPARE(part(&tile, u"tileStep"_s)->text() + u": "_s + part(&tile, u"tileDetail"_s)->text(), expected);
    QCOMPARE(part(&tile, u"tileDevice"_s)->text(), u"4C11B0  ·  24:6F:28:4C:11:B0"_s);
    QVERIFY2(accessible(&tile)->text(QAccessible::Description).startsWith(expected + u". Device 4C11B0, MAC 24:6F:28:4C:11:B0. Took "_s),
             qPrintable(accessible(&tile)->text(QAccessible::Description)));
    QCOMPARE(accessible(&tile)->text(QAccessible::Name), u"ttyUSB3"_s);
    QCOMPARE(accessible(&tile)->role(), QAccessible::ListItem);
}

void TestProductionTiles::headerLines_data()
{
    QTest::addColumn<HeaderFacts>("facts");
    QTest::addColumn<QString>("expected");

    HeaderFacts opening;
    opening.database = u"/srv/line/records.sqlite"_s;
    opening.station = u"line-1"_s;
    QTest::newRow("before a run") << opening
                                  << u"Records: /srv/line/records.sqlite  ·  Station: line-1  ·  Today: not read yet"_s;
    HeaderFacts running = opening;
    running.today = RunTotals{12, 1, 2, 1};
    running.runMs = 754'000;
    QTest::newRow("a run, too young for a rate")
        << running
        << u"Records: /srv/line/records.sqlite  ·  Station: line-1  ·  Today: 12 done, 1 skipped, 2 refused, "
           "1 failed  ·  Run 12:34"_s;
    HeaderFacts rated = running;
    rated.perHour = 38;
    rated.runMs = 3'723'000;
    QTest::newRow("a run with its rate")
        << rated
        << u"Records: /srv/line/records.sqlite  ·  Station: line-1  ·  Today: 12 done, 1 skipped, 2 refused, "
           "1 failed  ·  38 boards per hour  ·  Run 1:02:03"_s;
}

void TestProductionTiles::headerLines()
{
    QFETCH(HeaderFacts, facts);
    QFETCH(QString, expected);
    QCOMPARE(headerText(facts), expected);
}

// One tile per port: a board at work with its id, MAC and time; one of
// another chip refused; a silent one failed with what to check; a port
// that is not there; then the held board done and unplugged. Each end is
// lit briefly and sounds once while the sound is on.
void TestProductionTiles::tilesFollowTheBoards()
{
    std::array<Board, 3> boards;
    QVERIFY(boards[0].start(1));
    QVERIFY(boards[1].start(2, {u"--ct"_s, u"ESP32"_s}));
    QVERIFY(boards[2].start(3, {u"--mode"_s, u"silent"_s}));
    const QString missing = u"/dev/ttyIXOTILES9"_s;
    View view(settings(u"follow.sqlite"_s), write(u"follow.json"_s, lampList),
              {boards[0].port(), boards[1].port(), boards[2].port(), missing});
    QVERIFY2(view.view.start(), qPrintable(view.view.problemLabel()->text()));

    QCOMPARE(view.view.tiles()->tiles().size(), 4);
    QCOMPARE(shown(view.view, missing), u"waiting: /dev/ttyIXOTILES9 is not present"_s);
    QTRY_COMPARE_WITH_TIMEOUT(boards[0].device->count(listFrame), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(view.view, boards[0].port()), u"uploading"_s, 15000);
    const PortTile *held = view.view.tile(boards[0].port());
    QCOMPARE(part(held, u"tileDevice"_s)->text(), boards[0].id + u"  ·  "_s + boards[0].mac);
    QCOMPARE(part(held, u"tileTitle"_s)->text(), portShortName(boards[0].port()));
    QTRY_VERIFY(QRegularExpression(u"^0:[0-5][0-9]$"_s).match(part(held, u"tileElapsed"_s)->text()).hasMatch());
    QCOMPARE(accessible(const_cast<PortTile *>(held))->text(QAccessible::Description),
             u"uploading. Device "_s + boards[0].id + u", MAC "_s + boards[0].mac);

    QTRY_COMPARE_WITH_TIMEOUT(shown(view.view, boards[1].port()),
                              u"refused: the device reports chip ESP32 but the template \"follow\" is made for "
                              "ESP8266: put it aside and plug a board of the template's chip"_s,
                              15000);
    QCOMPARE(view.view.tile(boards[1].port())->state().end->kind, BoardEnd::RefusedChip);
    QTRY_COMPARE_WITH_TIMEOUT(shown(view.view, boards[2].port()),
                              u"failed: no answer from the device within 3 s: check the board is powered and not in its "
                              "flashing mode"_s,
                              15000);
    QCOMPARE(view.sounds, 2);
    QCOMPARE(boards[1].device->count(listFrame), 0);

    // The sound can be switched off; the tiles still say it all.
    QVERIFY(view.view.soundBox()->isChecked());
    view.view.soundBox()->click();
    boards[0].device->command("configdone");
    QTRY_COMPARE_WITH_TIMEOUT(shown(view.view, boards[0].port()), u"done: unplug it and plug the next board"_s, 15000);
    QVERIFY(held->cueShowing());
    QCOMPARE(view.sounds, 2);
    // The highlight is brief; the end stays.
    QTRY_VERIFY_WITH_TIMEOUT(!held->cueShowing(), 10000);
    QCOMPARE(shown(view.view, boards[0].port()), u"done: unplug it and plug the next board"_s);
    QVERIFY(QRegularExpression(u"^0:[0-5][0-9]$"_s).match(part(held, u"tileElapsed"_s)->text()).hasMatch());

    // Unplugged, the port waits for its next board; the last one stays in
    // a line of its own, without its time.
    boards[0].device->stop();
    QTRY_COMPARE_WITH_TIMEOUT(shown(view.view, boards[0].port()), u"waiting: "_s + boards[0].port() + u" is not present"_s,
                              15000);
    QCOMPARE(part(held, u"tileDetail"_s)->text(), u"last board "_s + boards[0].id + u": done"_s);
    QCOMPARE(part(held, u"tileElapsed"_s)->text(), QString());
    QCOMPARE(held->spokenText(), u"waiting: "_s + boards[0].port() + u" is not present. Last board "_s + boards[0].id
                                     + u": done"_s);

    QSignalSpy finished(&view.view, &ProductionView::runFinished);
    view.view.stop();
    QVERIFY(finished.count() == 1 || finished.wait(10000));
}

// The tiles are a list of items a screen reader names by port and reads
// whole; the keyboard moves between them and renames a port, and the name
// is found again by the next view.
void TestProductionTiles::tilesByKeyboardAndScreenReader()
{
    std::array<Board, 2> boards;
    QVERIFY(boards[0].start(5));
    QVERIFY(boards[1].start(6));
    const QString missing = u"/dev/ttyIXOTILES8"_s;
    Settings withFile = settings(u"keyboard.sqlite"_s);
    withFile.path = m_dir.filePath(u"keyboard.ini"_s);
    auto view = std::make_unique<View>(withFile, write(u"keyboard.json"_s, lampList),
                                       QStringList{boards[0].port(), boards[1].port(), missing});
    QVERIFY2(view->view.start(), qPrintable(view->view.problemLabel()->text()));
    QTRY_COMPARE_WITH_TIMEOUT(shown(view->view, boards[1].port()), u"uploading"_s, 15000);
    const QList<PortTile *> tiles = view->view.tiles()->tiles();
    QCOMPARE(tiles.size(), 3);

    QAccessibleInterface *list = accessible(view->view.tiles());
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), u"Ports and their boards"_s);
    QCOMPARE(list->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *item = list->child(i);
        QCOMPARE(item->object(), tiles[i]);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), portShortName(tiles[i]->port()));
        QCOMPARE(item->text(QAccessible::Description), tiles[i]->spokenText());
        QVERIFY(item->state().focusable);
        QCOMPARE(item->childCount(), 0); // its words are its description, said once
    }
    QCOMPARE(list->child(2)->text(QAccessible::Description), u"waiting: /dev/ttyIXOTILES8 is not present"_s);

    // Tab reaches the tiles; the arrows move between them.
    tiles[0]->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tiles[0]->hasFocus());
    QTest::keyClick(tiles[0], Qt::Key_Right);
    QVERIFY(tiles[1]->hasFocus());
    QTest::keyClick(tiles[1], Qt::Key_Tab);
    QVERIFY(tiles[2]->hasFocus());
    QTest::keyClick(tiles[2], Qt::Key_Left);
    QVERIFY(tiles[1]->hasFocus());
    QTest::keyClick(tiles[1], Qt::Key_Left);
    QVERIFY(tiles[0]->hasFocus());
    QTest::keyClick(tiles[0], Qt::Key_Left); // the first stays
    QVERIFY(tiles[0]->hasFocus());

    // F2 names the port; Enter keeps the name.
    QTest::keyClick(tiles[0], Qt::Key_F2);
    QLineEdit *edit = tiles[0]->renameEdit();
    QVERIFY(edit->isVisible());
    QVERIFY(edit->hasFocus());
    QCOMPARE(accessible(tiles[0])->childCount(), 1);
    QTest::keyClicks(edit, u"slot 1"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!edit->isVisible());
    QVERIFY(tiles[0]->hasFocus());
    QCOMPARE(part(tiles[0], u"tileTitle"_s)->text(), u"slot 1"_s);
    QCOMPARE(part(tiles[0], u"tilePort"_s)->text(), portShortName(boards[0].port()));
    QCOMPARE(accessible(tiles[0])->text(QAccessible::Name), portShortName(boards[0].port()) + u", slot 1"_s);
    // Escape leaves the name as it was.
    QTest::keyClick(tiles[0], Qt::Key_Return);
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->text(), u"slot 1"_s);
    edit->selectAll();
    QTest::keyClicks(edit, u"slot 9"_s);
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(part(tiles[0], u"tileTitle"_s)->text(), u"slot 1"_s);
    // The Rename action does what F2 does.
    QAccessibleInterface *second = accessible(tiles[1]);
    QVERIFY(second->actionInterface());
    QVERIFY(second->actionInterface()->actionNames().contains(renameActionName()));
    second->actionInterface()->doAction(renameActionName());
    QVERIFY(tiles[1]->renameEdit()->isVisible());
    QTest::keyClicks(tiles[1]->renameEdit(), u"slot 2"_s);
    QTest::keyClick(tiles[1]->renameEdit(), Qt::Key_Enter);
    QCOMPARE(part(tiles[1], u"tileTitle"_s)->text(), u"slot 2"_s);

    // The names are kept in the settings file, for the next view.
    const LinePreferences kept(withFile.path);
    QCOMPARE(kept.portName(boards[0].port()), u"slot 1"_s);
    QCOMPARE(kept.portName(boards[1].port()), u"slot 2"_s);
    QCOMPARE(kept.portName(missing), QString());
    view->view.stop();
    view->view.stop();
    QTRY_VERIFY(!view->view.isRunning());
    view.reset();
    View again(withFile, write(u"keyboard.json"_s, lampList), {boards[0].port(), missing});
    QVERIFY2(again.view.start(), qPrintable(again.view.problemLabel()->text()));
    QCOMPARE(part(again.view.tile(boards[0].port()), u"tileTitle"_s)->text(), u"slot 1"_s);
    again.view.stop();
    again.view.stop();
}

// A board being flashed shows the flasher's percent, then "restarting"
// until it answers again; a flasher that fails says to check the flasher.
void TestProductionTiles::flashingThenRestarting()
{
    std::array<Board, 2> boards;
    QVERIFY(boards[0].start(7, {u"--configdone-delay"_s, u"100"_s}));
    QVERIFY(boards[1].start(8));
    Settings flashing = settings(u"flash.sqlite"_s);
    // The second board's flasher fails halfway; the first one's holds at
    // 42 % for a moment, then resets the board.
    flashing.flasher = writeFlasherScript(m_dir, 1,
                                          "if [ \"$2\" = '" + boards[1].port().toUtf8()
                                              + "' ]; then echo 'Writing at 0x00008000... (10 %)'; exit 2; fi\n"
                                                "echo 'Writing at 0x00010000... (42 %)'\n"
                                                "sleep 2\n"
                                                "echo 'Hard resetting via RTS pin...'");
    QVERIFY(!flashing.flasher.isEmpty());
    const QString firmware = write(u"lamp-2.0.bin"_s, "\xe9\x03\x02\x20 firmware");
    ProvisionTimings timings = quickTimings();
    AppServices services(flashing, Console::Echo::None);
    timings.session.resetWaitMs = 3000; // long enough to be seen restarting
    ProductionView view(services, timings);
    view.show();
    view.templateEdit()->setText(write(u"flash.json"_s, lampList));
    view.chipBox()->setCurrentText(u"ESP8266"_s);
    view.firmwareEdit()->setText(firmware);
    view.portsEdit()->setText(boards[0].port() + u',' + boards[1].port());
    QVERIFY2(view.start(), qPrintable(view.problemLabel()->text()));

    QTRY_COMPARE_WITH_TIMEOUT(shown(view, boards[0].port()), u"flashing 42 %"_s, 15000);
    const auto *bar = view.tile(boards[0].port())->findChild<QProgressBar *>();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->value(), 42);
    QTRY_COMPARE_WITH_TIMEOUT(shown(view, boards[0].port()), u"restarting"_s, 15000);
    QVERIFY(!bar->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(shown(view, boards[0].port()), u"done: unplug it and plug the next board"_s, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(view, boards[1].port()),
                              u"failed: the flasher ended with exit code 2: check the flasher and the firmware, then "
                              "plug the board again"_s,
                              15000);
    view.stop();
}

// The first Stop lets the boards at work end and says how many are left;
// the button turns into Abort, which ends them now with their records.
void TestProductionTiles::stopThenAbort()
{
    std::array<Board, 2> boards;
    QVERIFY(boards[0].start(9));
    QVERIFY(boards[1].start(10));
    const QString db = u"abort.sqlite"_s;
    View view(settings(db), write(u"abort.json"_s, lampList), {boards[0].port(), boards[1].port()});
    QSignalSpy lines(&view.services.console, &Console::lineAdded);
    view.view.soundBox()->setChecked(false);
    QSignalSpy finished(&view.view, &ProductionView::runFinished);
    QPushButton *stop = view.view.stopButton();
    QVERIFY(!stop->isEnabled());
    QTest::mouseClick(view.view.startButton(), Qt::LeftButton);
    QVERIFY2(view.view.isRunning(), qPrintable(view.view.problemLabel()->text()));
    for (const Board &board : boards)
        QTRY_COMPARE_WITH_TIMEOUT(board.device->count(listFrame), 1, 15000);
    QCOMPARE(view.view.stopStatus()->text(), QString());
    QCOMPARE(stop->text(), u"S&top"_s);

    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(view.view.isRunning());
    QCOMPARE(view.view.stopStatus()->text(), u"Stopping: waiting for 2 boards"_s);
    QCOMPARE(stop->text(), u"Abort &now"_s);
    QCOMPARE(accessible(stop)->text(QAccessible::Name), u"Abort the running boards now"_s);
    QVERIFY(stop->isEnabled());
    for (const Board &board : boards)
        QCOMPARE(shown(view.view, board.port()), u"uploading"_s);

    // One ends by itself meanwhile.
    boards[0].device->command("configdone");
    QTRY_COMPARE_WITH_TIMEOUT(shown(view.view, boards[0].port()), u"done: unplug it and plug the next board"_s, 15000);
    QCOMPARE(view.view.stopStatus()->text(), u"Stopping: waiting for 1 board"_s);
    QVERIFY(view.view.isRunning());

    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QVERIFY(!view.view.isRunning());
    const QString aborted = shown(view.view, boards[1].port());
    QVERIFY2(aborted.startsWith(u"failed: stopped before the device was done"_s), qPrintable(aborted));
    QVERIFY2(aborted.endsWith(u": plug it again in the next run"_s), qPrintable(aborted));
    QCOMPARE(view.view.tile(boards[1].port())->state().end->kind, BoardEnd::Stopped);
    QCOMPARE(view.view.stopStatus()->text(), u"Aborted"_s);
    QCOMPARE(stop->text(), u"S&top"_s);
    QVERIFY(!stop->isEnabled());
    QVERIFY(view.view.startButton()->isEnabled());
    QCOMPARE(view.sounds, 0);
    // Each line of the log names the port of its board.
    QVERIFY(lines.size() >= 4);
    for (const QList<QVariant> &line : std::as_const(lines)) {
        const QString text = line.first().toString();
        QVERIFY2(text.startsWith(portShortName(boards[0].port()) + u": "_s)
                     || text.startsWith(portShortName(boards[1].port()) + u": "_s),
                 qPrintable(text));
    }
    // The record says what the tile says.
    Result<RecordsLocation> location = parseRecordsLocation(m_dir.filePath(db));
    QVERIFY(location);
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(*location);
    QVERIFY(store);
    const Result<QList<ProvisioningRecord>> records = (*store)->records();
    QVERIFY(records);
    QCOMPARE(records->size(), 2);
    for (const ProvisioningRecord &record : *records) {
        if (record.mac == boards[1].mac)
            QVERIFY(aborted.startsWith(u"failed: "_s + record.reason + u": "_s));
        else
            QCOMPARE(record.outcome, RecordOutcome::Done);
    }
}

// The header names the database and the station and counts this station's
// records of today, from the database (an earlier run's included).
void TestProductionTiles::headerCountsTodayFromTheDatabase()
{
    const QString db = m_dir.filePath(u"today.sqlite"_s);
    {
        Result<RecordsLocation> location = parseRecordsLocation(db);
        QVERIFY(location);
        Result<std::unique_ptr<RecordStore>> store = RecordStore::open(*location);
        QVERIFY2(store, qPrintable(store ? QString() : store.error().reason));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime yesterday = QDateTime(QDate::currentDate(), QTime(0, 0)).addSecs(-3600).toUTC();
        struct Earlier
        {
            QString station;
            QDateTime started;
            RecordOutcome outcome;
        };
        const QList<Earlier> earlier{{u"line-7"_s, now, RecordOutcome::Done},
                                     {u"line-7"_s, now, RecordOutcome::Done},
                                     {u"line-7"_s, now, RecordOutcome::Failed},
                                     {u"line-8"_s, now, RecordOutcome::Done},
                                     {u"line-7"_s, yesterday, RecordOutcome::Refused}};
        int index = 0;
        for (const Earlier &record : earlier) {
            ProvisioningRecord written;
            written.started = record.started;
            written.ended = record.started.addSecs(5);
            written.station = record.station;
            written.port = u"/dev/ttyUSB0"_s;
            written.mac = u"DE:00:00:00:09:%1"_s.arg(++index);
            written.templateName = u"today"_s;
            written.outcome = record.outcome;
            QVERIFY((*store)->write(written));
        }
    }
    Board board;
    QVERIFY(board.start(11));
    Settings station = settings(u"today.sqlite"_s);
    station.station = u"line-7"_s;
    View view(station, write(u"today.json"_s, lampList), {board.port()});
    // Read as the view opens, before any Start.
    QCOMPARE(view.view.header()->text(),
             u"Records: "_s + db + u"  ·  Station: line-7  ·  Today: 2 done, 0 skipped, 0 refused, 1 failed"_s);
    QVERIFY2(view.view.start(), qPrintable(view.view.problemLabel()->text()));
    QVERIFY2(view.view.header()->text().startsWith(u"Records: "_s + db
                                                   + u"  ·  Station: line-7  ·  Today: 2 done, 0 skipped, 0 refused, "
                                                     "1 failed  ·  Run 0:0"_s),
             qPrintable(view.view.header()->text()));
    QCOMPARE(accessible(view.view.header())->text(QAccessible::Description), view.view.header()->text());

    QTRY_COMPARE_WITH_TIMEOUT(board.device->count(listFrame), 1, 15000);
    board.device->command("configdone");
    QTRY_VERIFY_WITH_TIMEOUT(view.view.header()->text().contains(u"Today: 3 done, 0 skipped, 0 refused, 1 failed"_s),
                             15000);
    QVERIFY(!view.view.header()->text().contains(u"per hour"_s));
    // Nothing secret reaches it.
    for (const QString &secret : {token, accessCode})
        QVERIFY(!view.view.header()->text().contains(secret));
    view.view.stop();
    QVERIFY(!view.view.isRunning());
    const QString frozen = view.view.header()->text();
    QVERIFY(frozen.contains(u"  ·  Run 0:"_s));
    QTest::qWait(1100);
    QCOMPARE(view.view.header()->text(), frozen);
}

QTEST_MAIN(TestProductionTiles)
#include "tst_productiontiles.moc"
