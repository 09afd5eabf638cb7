#include "app/appservices.h"
#include "ui/config.h"
#include "ui/porttile.h"
#include "ui/porttilegrid.h"
#include "ui/productionheader.h"
#include "ui/productionview.h"
#include "ui/recordlogdialog.h"
#include "ui/window.h"
#include "records/recordstore.h"

#include "../support/flasherscript.h"
#include "../support/productiontimings.h"
#include "../support/regserverprocess.h"
#include "devsimclient.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ2aWV3In0.dmlldy1zaWduYXR1cmU"_s;
const QString accessCode = u"viewaccesscode"_s;

// What a port's tile shows: its step, or its end with the reason and the
// next step.
QString tileText(const ProductionView &view, const QString &port)
{
    const PortTile *tile = view.tile(port);
    if (!tile)
        return {};
    const QString step = tile->findChild<QLabel *>(u"tileStep"_s)->text();
    if (tile->state().activity != TileActivity::Ended)
        return step;
    return step + u": "_s + tile->findChild<QLabel *>(u"tileDetail"_s)->text();
}

QString headerLine(const ProductionView &view)
{
    return view.header()->text();
}

const QString doneText = u"done: unplug it and plug the next board"_s;
const QString refusedNext = u": put it aside and plug a board of the template's chip"_s;

// The view's buttons, found as a screen reader finds them.
QPushButton *pushButton(const QWidget *view, const QString &accessibleName)
{
    for (QPushButton *button : view->findChildren<QPushButton *>()) {
        if (button->accessibleName() == accessibleName)
            return button;
    }
    return nullptr;
}

// The records table as shown: "MAC outcome reason" per row, sorted.
QStringList shownRecords(const QTableView *view)
{
    const QAbstractItemModel *model = view->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto cell = [&](int column) { return model->index(row, column).data().toString(); };
        rows << QString(cell(5) + u' ' + cell(8) + u' ' + cell(9)).trimmed();
    }
    rows.sort();
    return rows;
}

// The records as the SQLite file holds them, read apart from the view.
QStringList storedRecords(const QString &path)
{
    const Result<RecordsLocation> location = parseRecordsLocation(path);
    if (!location)
        return {location.error().reason};
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(*location);
    if (!store)
        return {store.error().reason};
    const Result<QList<ProvisioningRecord>> records = (*store)->records();
    if (!records)
        return {records.error().reason};
    QStringList rows;
    for (const ProvisioningRecord &record : *records)
        rows << QString(record.mac + u' ' + outcomeText(record.outcome) + u' ' + record.reason).trimmed();
    rows.sort();
    return rows;
}

// Makes the record of `mac` with `outcome` the records table's current row;
// false when the table shows none.
bool selectRecord(const ProductionView &view, const QString &mac, const QString &outcome)
{
    QTableView *table = view.recordsView();
    const QAbstractItemModel *model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 5).data().toString() == mac && model->index(row, 8).data().toString() == outcome) {
            table->setFocus();
            table->setCurrentIndex(model->index(row, 0));
            return true;
        }
    }
    return false;
}

const QString listFrame = uR"({"type":"debug","data":["0201050d00c800"]})"_s;

// A simulated device that confirms the list only when told, so a test sees
// it uploading for as long as it needs.
struct HeldDevice
{
    QString mac;
    std::unique_ptr<DevSimClient> device = std::make_unique<DevSimClient>();
};

bool startHeld(HeldDevice &held, int index, const QStringList &extra = {})
{
    held.mac = u"DD:00:00:00:01:0%1"_s.arg(index);
    return held.device->start(QStringList{u"--key-text"_s, u"FOUR%1-"_s.arg(index) + held.mac, u"--seed"_s,
                                          QString::number(index), u"--configdone-delay"_s, u"-1"_s}
                              + extra);
}

// A view on its own records file, with the template for ESP8266 on the
// ports given (as typed), shown and ready for its Start button.
struct ReadyView
{
    ReadyView(const Settings &settings, const QString &templatePath, const QString &portsText)
        : services(settings, Console::Echo::None), view(services, quickTimings())
    {
        view.show();
        start = pushButton(&view, u"Start the production run"_s);
        stop = pushButton(&view, u"Stop the production run"_s);
        view.templateEdit()->setText(templatePath);
        view.chipBox()->setCurrentText(u"ESP8266"_s);
        view.portsEdit()->setText(portsText);
    }

    AppServices services;
    ProductionView view;
    QPushButton *start = nullptr;
    QPushButton *stop = nullptr;
    QSignalSpy finished{&view, &ProductionView::runFinished};
};

} // namespace

// The window's production view: the same run as the command line, with a
// live row per port, totals, the records and their export.
class TestProduction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void appBarOpensAndBackReturns();
    void twoDevicesLiveRowsRecordsAndExport();
    void setupProblemTouchesNoDevice();
    void fourDevicesInParallelThenSkipped();
    void refusedAndUnpluggedAmongDone();
    void missingFlasherShownByItsField();
    void chipFromTemplateOrLastRun();
    void closingAsksThenStopsWithRecords();
    void recordLogAndOneBoardAgain();

private:
    Settings settings(const QString &db) const;
    QString write(const QString &name, const QByteArray &content);

    TestCertificates m_certificates;
    RegServerProcess m_server;
    QTemporaryDir m_dir;
};

void TestProduction::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
    QVERIFY2(m_server.start(m_certificates, {u"--token"_s, token, u"--access-code"_s, accessCode}),
             qPrintable(m_server.error()));
}

Settings TestProduction::settings(const QString &db) const
{
    Settings settings;
    settings.server = m_server.server();
    settings.token = token;
    settings.accessCode = accessCode;
    settings.caFile = m_certificates.caFile();
    settings.recordsDb = m_dir.filePath(db);
    return settings;
}

QString TestProduction::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

void TestProduction::appBarOpensAndBackReturns()
{
    AppServices services(settings(u"window.sqlite"_s), Console::Echo::None);
    MyHomePage page(services);
    page.show();
    auto *pages = qobject_cast<QStackedWidget *>(page.centralWidget());
    QVERIFY(pages);
    QCOMPARE(pages->currentWidget(), page.config());

    QToolButton *button = page.config()->appBarButton(u"production"_s);
    QVERIFY(button);
    QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), u"Production"_s);
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(pages->currentWidget(), page.production());

    // Every control a screen reader meets has a name.
    for (QWidget *control : page.production()->findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(control) || qobject_cast<QPushButton *>(control)
            || qobject_cast<QComboBox *>(control) || qobject_cast<QTableView *>(control))
            QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
    }
    // A device_<CHIP>.ixo file name picks its chip.
    page.production()->templateEdit()->setText(m_dir.filePath(u"device_ESP32C3.ixo"_s));
    QCOMPARE(page.production()->chipBox()->currentText(), u"ESP32C3"_s);

    auto *back = page.production()->findChild<QPushButton *>(u"productionBack"_s);
    QVERIFY(back);
    QCOMPARE(back->text(), u"Back"_s);
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(pages->currentWidget(), page.config());
}

void TestProduction::twoDevicesLiveRowsRecordsAndExport()
{
    DevSimClient first;
    DevSimClient second;
    QVERIFY(first.start({u"--key-text"_s, u"VIEW1-DD:00:00:00:00:01"_s, u"--configdone-delay"_s, u"300"_s}));
    QVERIFY(second.start({u"--key-text"_s, u"VIEW2-DD:00:00:00:00:02"_s, u"--ct"_s, u"ESP32"_s, u"--seed"_s,
                          u"2"_s}));
    AppServices services(settings(u"view.sqlite"_s), Console::Echo::None);
    ProductionView view(services);
    view.templateEdit()->setText(write(u"lamp.json"_s, R"([{"data":"0201050d00c800","name":"Lamp","Icon":"71"}])"));
    view.chipBox()->setCurrentText(u"ESP8266"_s);
    view.portsEdit()->setText(first.portPath() + u","_s + second.portPath());
    QVERIFY2(view.start(), qPrintable(view.problemLabel()->text()));
    QVERIFY(view.isRunning());

    // Live states, then each device's end stays on its row.
    QTRY_COMPARE_WITH_TIMEOUT(tileText(view, first.portPath()), u"uploading"_s, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(tileText(view, first.portPath()), doneText, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(tileText(view, second.portPath()),
                              u"refused: the device reports chip ESP32 but the template \"lamp\" is made for ESP8266"_s
                                  + refusedNext,
                              10000);
    QVERIFY2(headerLine(view).contains(u"Today: 1 done, 0 skipped, 1 refused, 0 failed"_s), qPrintable(headerLine(view)));
    QCOMPARE(view.recordsView()->model()->rowCount(), 2);

    // The filter narrows the records; the export holds what is shown.
    view.filterEdit()->setText(u"dd:00:00:00:00:01"_s);
    QCOMPARE(view.recordsView()->model()->rowCount(), 1);
    const QString csvPath = m_dir.filePath(u"shown.csv"_s);
    QVERIFY(view.exportCsv(csvPath));
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // header, one record, the end of the last line
    QVERIFY(lines[0].startsWith("started_utc,"));
    QVERIFY(lines[1].contains(",DD:00:00:00:00:01,"));
    QVERIFY(lines[1].contains(",done,"));

    QSignalSpy finished(&view, &ProductionView::runFinished);
    view.stop();
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QVERIFY(!view.isRunning());
}

void TestProduction::setupProblemTouchesNoDevice()
{
    DevSimClient device;
    QVERIFY(device.start());
    AppServices services(settings(u"problem.sqlite"_s), Console::Echo::None);
    ProductionView view(services);
    view.templateEdit()->setText(write(u"clash.json"_s, R"([{"data":"0201050d00c800"},{"data":"0201050d00c800"}])"));
    view.portsEdit()->setText(device.portPath());
    QVERIFY(!view.start());
    QVERIFY(!view.isRunning());
    // No chip was chosen and none is guessed: that is told too.
    QCOMPARE(view.problemLabel()->text(),
             u"Template: the list does not pass validation: You Use Same Gpios(pin) Try Change!!\n"
             "Chip: give the chip the template is made for"_s);
    QTest::qWait(200);
    QCOMPARE(device.frames().size(), 0);
}

void TestProduction::fourDevicesInParallelThenSkipped()
{
    std::array<HeldDevice, 4> devices;
    QStringList ports;
    QStringList macs;
    for (int i = 0; i < 4; ++i) {
        QVERIFY(startHeld(devices[i], i + 1));
        ports << devices[i].device->portPath();
        macs << devices[i].mac;
    }
    const qsizetype registeredBefore = m_server.requests().size();
    const QString db = u"four.sqlite"_s;
    ReadyView ready(settings(db), write(u"four.json"_s, R"([{"data":"0201050d00c800","name":"Lamp","Icon":"71"}])"),
                    ports.join(u", "_s));
    ProductionView &view = ready.view;
    QPushButton *start = ready.start;
    QPushButton *stop = ready.stop;
    QSignalSpy &finished = ready.finished;
    QVERIFY(start && stop);
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY2(view.isRunning(), qPrintable(view.problemLabel()->text()));
    QVERIFY(!start->isEnabled());
    QVERIFY(stop->isEnabled());
    QTRY_COMPARE(view.tiles()->tiles().size(), 4);

    // All four hold the list at once: the run does not wait for one device
    // before the next.
    for (const HeldDevice &held : devices)
        QTRY_COMPARE_WITH_TIMEOUT(held.device->count(listFrame), 1, 15000);
    for (const QString &port : std::as_const(ports))
        QCOMPARE(tileText(view, port), u"uploading"_s);
    QVERIFY2(headerLine(view).contains(u"Today: 0 done, 0 skipped, 0 refused, 0 failed"_s), qPrintable(headerLine(view)));
    for (const HeldDevice &held : devices)
        held.device->command("configdone");
    for (const QString &port : std::as_const(ports))
        QTRY_COMPARE_WITH_TIMEOUT(tileText(view, port), doneText, 15000);
    QVERIFY2(headerLine(view).contains(u"Today: 4 done, 0 skipped, 0 refused, 0 failed"_s), qPrintable(headerLine(view)));
    // Four boards done at once tell no rate.
    QVERIFY2(!headerLine(view).contains(u"per hour"_s), qPrintable(headerLine(view)));
    QTRY_COMPARE(m_server.requests().size(), registeredBefore + 4);
    QStringList done;
    for (const QString &mac : std::as_const(macs))
        done << mac + u" done"_s;
    QCOMPARE(shownRecords(view.recordsView()), done);
    QCOMPARE(storedRecords(m_dir.filePath(db)), done);

    // Done devices stay on their ports; Stop ends the run at once.
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QVERIFY(!view.isRunning());
    QVERIFY(start->isEnabled());
    QVERIFY(!stop->isEnabled());

    // Started again on the same four: each is found done and skipped,
    // nothing sent, nothing registered.
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY2(view.isRunning(), qPrintable(view.problemLabel()->text()));
    for (const QString &port : std::as_const(ports))
        QTRY_COMPARE_WITH_TIMEOUT(tileText(view, port), u"skipped: already provisioned: unplug it and plug the next board"_s,
                                  15000);
    // Today's counts are the database's: both runs.
    QVERIFY2(headerLine(view).contains(u"Today: 4 done, 4 skipped, 0 refused, 0 failed"_s), qPrintable(headerLine(view)));
    for (const HeldDevice &held : devices)
        QCOMPARE(held.device->count(listFrame), 1);
    QCOMPARE(m_server.requests().size(), registeredBefore + 4);
    QStringList both = done;
    for (const QString &mac : std::as_const(macs))
        both << mac + u" skipped already provisioned"_s;
    both.sort();
    QCOMPARE(shownRecords(view.recordsView()), both);
    QCOMPARE(storedRecords(m_dir.filePath(db)), both);

    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(finished.count() == 2 || finished.wait(10000));
    QVERIFY(!view.isRunning());
}

void TestProduction::refusedAndUnpluggedAmongDone()
{
    // Two devices that end well, one of another chip, one unplugged while
    // it uploads.
    std::array<HeldDevice, 4> devices;
    QVERIFY(startHeld(devices[0], 5));
    QVERIFY(startHeld(devices[1], 6));
    QVERIFY(startHeld(devices[2], 7, {u"--ct"_s, u"ESP32"_s}));
    QVERIFY(startHeld(devices[3], 8));
    QStringList ports;
    for (const HeldDevice &held : devices)
        ports << held.device->portPath();
    const qsizetype registeredBefore = m_server.requests().size();
    const QString db = u"mixed.sqlite"_s;
    ReadyView ready(settings(db), write(u"mixed.json"_s, R"([{"data":"0201050d00c800","name":"Lamp","Icon":"71"}])"),
                    ports.join(u","_s));
    ProductionView &view = ready.view;
    QSignalSpy &finished = ready.finished;
    QVERIFY(ready.start && ready.stop);
    QTest::mouseClick(ready.start, Qt::LeftButton);
    QVERIFY2(view.isRunning(), qPrintable(view.problemLabel()->text()));

    QTRY_COMPARE_WITH_TIMEOUT(tileText(view, ports[2]),
                              u"refused: the device reports chip ESP32 but the template \"mixed\" is made for ESP8266"_s
                                  + refusedNext,
                              15000);
    for (const int i : {0, 1, 3})
        QTRY_COMPARE_WITH_TIMEOUT(devices[i].device->count(listFrame), 1, 15000);
    QCOMPARE(tileText(view, ports[3]), u"uploading"_s);
    devices[3].device->stop();
    // Its end shows until the run sees the port gone; then the port waits.
    QTRY_VERIFY_WITH_TIMEOUT(headerLine(view).contains(u", 1 failed"_s), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(tileText(view, ports[3]), u"waiting: "_s + ports[3] + u" is not present"_s,
                              15000);
    for (const int i : {0, 1}) {
        QCOMPARE(tileText(view, ports[i]), u"uploading"_s);
        devices[i].device->command("configdone");
    }
    for (const int i : {0, 1})
        QTRY_COMPARE_WITH_TIMEOUT(tileText(view, ports[i]), doneText, 15000);
    QVERIFY2(headerLine(view).contains(u"Today: 2 done, 0 skipped, 1 refused, 1 failed"_s), qPrintable(headerLine(view)));
    // The refused device got nothing and was not registered (the unplugged
    // one may have been, as the list and the registration go out together).
    QCOMPARE(devices[2].device->count(listFrame), 0);
    QTRY_VERIFY(m_server.requests().size() >= registeredBefore + 2);
    QVERIFY(m_server.requests().size() <= registeredBefore + 3);

    const QStringList shown = shownRecords(view.recordsView());
    QCOMPARE(shown.size(), 4);
    const auto unplugged = std::find_if(shown.cbegin(), shown.cend(),
                                        [&](const QString &row) { return row.startsWith(devices[3].mac); });
    QVERIFY(unplugged != shown.cend());
    QVERIFY2(unplugged->startsWith(devices[3].mac + u" failed port lost"_s), qPrintable(*unplugged));
    QStringList expected{devices[0].mac + u" done"_s, devices[1].mac + u" done"_s,
                         devices[2].mac
                             + u" refused the device reports chip ESP32 but the template \"mixed\" is made for ESP8266"_s,
                         *unplugged};
    expected.sort();
    QCOMPARE(shown, expected);
    QCOMPARE(storedRecords(m_dir.filePath(db)), expected);

    QTest::mouseClick(ready.stop, Qt::LeftButton);
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QVERIFY(!view.isRunning());
}

// Firmware with no flasher to write it: Start refuses before any board,
// and says so under the firmware field, where the flasher comes in.
void TestProduction::missingFlasherShownByItsField()
{
    DevSimClient device;
    QVERIFY(device.start());
    const QString db = m_dir.filePath(u"noflasher.sqlite"_s);
    Settings given = settings(u"noflasher.sqlite"_s);
    const QString flasher = m_dir.filePath(u"no-flasher-here"_s);
    given.flasher = flasher;
    AppServices services(given, Console::Echo::None);
    ProductionView view(services, quickTimings());
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));

    // Filled in from the keyboard, as a technician would.
    QTest::keyClicks(view.templateEdit(), write(u"flashed.json"_s, R"([{"data":"0201050d00c800","name":"Lamp"}])"));
    view.chipBox()->setFocus();
    QTest::keyClick(view.chipBox(), Qt::Key_End);
    QTest::keyClick(view.chipBox(), Qt::Key_Home);
    QCOMPARE(view.chipBox()->currentIndex(), 0);
    QTest::keyClicks(view.firmwareEdit(), write(u"flashed.bin"_s, "\xe9\x01\x02\x03"));
    view.portsEdit()->selectAll();
    QTest::keyClicks(view.portsEdit(), device.portPath());
    QPushButton *start = pushButton(&view, u"Start the production run"_s);
    QVERIFY(start);
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Space);

    QVERIFY(!view.isRunning());
    const QString problem = u"Flasher: the flasher program "_s + flasher
                            + u" does not exist: install it, or give its path in the flasher (IXO_FLASHER) setting"_s;
    QCOMPARE(view.problemLabel()->text(), problem);
    QCOMPARE(view.fieldProblem(view.firmwareEdit()), problem);
    QCOMPARE(view.firmwareEdit()->accessibleDescription(), problem);
    QVERIFY(view.fieldProblem(view.templateEdit()).isEmpty());
    QVERIFY(view.fieldProblem(view.chipBox()).isEmpty());
    QTRY_COMPARE(QApplication::focusWidget(), view.firmwareEdit());
    QLabel *shown = nullptr;
    for (QLabel *label : view.findChildren<QLabel *>()) {
        if (label->accessibleName() == u"Firmware file: problem"_s)
            shown = label;
    }
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->text(), problem);
    QTest::qWait(200);
    QCOMPARE(device.frames().size(), 0);
    QVERIFY(!QFile::exists(db));

    // Without firmware the flasher is not needed: the run starts and the
    // problem goes.
    view.firmwareEdit()->clear();
    QTest::keyClick(start, Qt::Key_Space);
    QVERIFY2(view.isRunning(), qPrintable(view.problemLabel()->text()));
    QVERIFY(view.fieldProblem(view.firmwareEdit()).isEmpty());
    QVERIFY(!shown->isVisible());
    QVERIFY(view.problemLabel()->text().isEmpty());
    QSignalSpy finished(&view, &ProductionView::runFinished);
    view.stop();
    view.stop();
    QVERIFY(finished.count() == 1 || finished.wait(10000));
}

// The chip is never picked silently: the template's file name names it, or
// the last run's is shown; with neither, Start asks for it under the field.
void TestProduction::chipFromTemplateOrLastRun()
{
    {
        AppServices services(settings(u"chipnone.sqlite"_s), Console::Echo::None);
        ProductionView view(services, quickTimings());
        QCOMPARE(view.chipBox()->currentIndex(), -1);
        view.templateEdit()->setText(write(u"plain.json"_s, R"([{"data":"0201050d00c800","name":"Lamp"}])"));
        QCOMPARE(view.chipBox()->currentIndex(), -1);
        QVERIFY(!view.start());
        QCOMPARE(view.fieldProblem(view.chipBox()), u"Give the chip the template is made for"_s);
        QCOMPARE(view.problemLabel()->text(), u"Chip: give the chip the template is made for"_s);

        // A device_<CHIP> name picks its chip; a run started keeps it.
        view.templateEdit()->setText(write(u"device_ESP32.json"_s, R"([{"data":"0201050d00c800","name":"Lamp"}])"));
        QCOMPARE(view.chipBox()->currentText(), u"ESP32"_s);
        view.portsEdit()->setText(m_dir.filePath(u"no-such-port"_s));
        QVERIFY2(view.start(), qPrintable(view.problemLabel()->text()));
        QVERIFY(view.fieldProblem(view.chipBox()).isEmpty());
        QCOMPARE(services.settings.lastChip, u"ESP32"_s);
        QSignalSpy finished(&view, &ProductionView::runFinished);
        view.stop();
        QVERIFY(finished.count() == 1 || finished.wait(10000));
    }
    Settings last = settings(u"chiplast.sqlite"_s);
    last.lastChip = u"ESP32C3"_s;
    AppServices services(last, Console::Echo::None);
    ProductionView view(services, quickTimings());
    QCOMPARE(view.chipBox()->currentText(), u"ESP32C3"_s);
}

// Closing the window while a board is being provisioned asks first; Escape
// keeps it going, "Stop and close" ends it with its record, then closes.
void TestProduction::closingAsksThenStopsWithRecords()
{
    HeldDevice held;
    QVERIFY(startHeld(held, 7));
    const QString db = u"closing.sqlite"_s;
    AppServices services(settings(db), Console::Echo::None);
    bool registered = false;
    QObject::connect(&services.console, &Console::lineAdded, &services.console,
                     [&](const QString &line) { registered = registered || line.endsWith(u": register sucsess"_s); });
    MyHomePage page(services);
    page.show();
    page.showProduction();
    ProductionView *view = page.production();
    view->templateEdit()->setText(write(u"closing.json"_s, R"([{"data":"0201050d00c800","name":"Lamp","Icon":"71"}])"));
    view->chipBox()->setCurrentText(u"ESP8266"_s);
    view->portsEdit()->setText(held.device->portPath());
    QVERIFY2(view->start(), qPrintable(view->problemLabel()->text()));
    QTRY_VERIFY_WITH_TIMEOUT(registered, 15000);

    const auto question = [&page] { return page.findChild<QMessageBox *>(u"stopBoardsQuestion"_s); };
    QVERIFY(!page.close());
    QTRY_VERIFY(question() && question()->isVisible());
    QCOMPARE(question()->text(), u"1 board is still being provisioned. Stop it and close?"_s);
    QCOMPARE(question()->defaultButton()->text(), u"&Keep running"_s);
    // Escape keeps the board going and the window open.
    QTest::keyClick(question(), Qt::Key_Escape);
    QTRY_VERIFY(!question());
    QVERIFY(page.isVisible());
    QVERIFY(view->isRunning());
    QCOMPARE(storedRecords(m_dir.filePath(db)), QStringList());

    // Asked again, "Stop and close" by its key.
    QVERIFY(!page.close());
    QTRY_VERIFY(question() && question()->isVisible());
    QTest::keyClick(question(), Qt::Key_S);
    QTRY_VERIFY_WITH_TIMEOUT(!page.isVisible(), 10000);
    QVERIFY(!view->isRunning());
    QCOMPARE(storedRecords(m_dir.filePath(db)),
             QStringList{held.mac
                         + u" failed stopped before the device was done; it was already registered on the server"_s});
    QCOMPARE(held.device->count(listFrame), 1);
}

QTEST_MAIN(TestProduction)
#include "tst_production.moc"

// The records table's actions: a record's device log in a dialog read by
// keyboard and screen reader, and its board provisioned again alone, on
// its port, refused while a run holds that port or the set-up lacks a part.
void TestProduction::recordLogAndOneBoardAgain()
{
    DevSimClient first;
    DevSimClient second;
    QVERIFY(first.start({u"--key-text"_s, u"AGAIN1-DD:00:00:00:0A:01"_s}));
    QVERIFY(second.start({u"--key-text"_s, u"AGAIN2-DD:00:00:00:0A:02"_s, u"--seed"_s, u"2"_s}));
    const QString lamp = write(u"again.json"_s, R"([{"data":"0201050d00c800","name":"Lamp","Icon":"71"}])");
    const QString both = first.portPath() + u","_s + second.portPath();
    ReadyView ready(settings(u"again.sqlite"_s), lamp, both);
    ProductionView &view = ready.view;
    QVERIFY2(view.start(), qPrintable(view.problemLabel()->text()));
    QTRY_COMPARE_WITH_TIMEOUT(tileText(view, first.portPath()), doneText, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(tileText(view, second.portPath()), doneText, 15000);
    view.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ready.finished.count(), 1, 10000);
    const int requestsBefore = int(m_server.requests().size());

    // Show log, by the keyboard: the dialog has the text and a name.
    QVERIFY(selectRecord(view, u"DD:00:00:00:0A:01"_s, u"done"_s));
    QVERIFY(view.showLogButton()->isEnabled());
    QVERIFY(!view.showLogButton()->accessibleName().isEmpty());
    QTest::keyClick(view.showLogButton(), Qt::Key_Space);
    RecordLogDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = view.findChild<RecordLogDialog *>()) != nullptr);
    QVERIFY(dialog->isVisible());
    const QString log = dialog->text()->toPlainText();
    const QString prefix = first.portPath().mid(5) + u": "_s;
    QVERIFY2(log.startsWith(prefix), qPrintable(log));
    QVERIFY2(log.contains(prefix + u"register sucsess"_s), qPrintable(log));
    QVERIFY(log.contains(u"[hidden]"_s));
    QVERIFY(!log.contains(QString::fromLatin1(QByteArray("AGAIN1-DD:00:00:00:0A:01").toHex().left(12)),
                          Qt::CaseInsensitive));
    QVERIFY(!log.contains(second.portPath().mid(5) + u": "_s));
    QVERIFY(dialog->text()->isReadOnly());
    QAccessibleInterface *text = QAccessible::queryAccessibleInterface(dialog->text());
    QCOMPARE(text->text(QAccessible::Name), u"Device log"_s);
    QVERIFY(text->text(QAccessible::Description).contains(u"MAC DD:00:00:00:0A:01"_s));
    QVERIFY(QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name).startsWith(u"Device log of "_s));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!view.findChild<RecordLogDialog *>());

    // While a run holds the record's port, Provision again is refused.
    view.portsEdit()->setText(first.portPath());
    QVERIFY(view.start());
    QVERIFY(selectRecord(view, u"DD:00:00:00:0A:01"_s, u"done"_s));
    QVERIFY(!view.provisionAgainButton()->isEnabled());
    QVERIFY(!view.provisionRecordAgain());
    QCOMPARE(view.problemLabel()->text(),
             u"The run holds %1: stop it before provisioning this board again."_s.arg(first.portPath()));
    QTRY_COMPARE_WITH_TIMEOUT(tileText(view, first.portPath()).left(7), u"skipped"_s, 15000);
    view.stop();
    QTRY_COMPARE_WITH_TIMEOUT(ready.finished.count(), 2, 10000);

    // A set-up that lacks its template is refused by its field.
    view.templateEdit()->clear();
    QVERIFY(selectRecord(view, u"DD:00:00:00:0A:01"_s, u"done"_s));
    QVERIFY(!view.provisionRecordAgain());
    QVERIFY(!view.fieldProblem(view.templateEdit()).isEmpty());
    QVERIFY(!view.isRunning());

    // Provision again: that board alone, on its port, although done.
    view.templateEdit()->setText(lamp);
    view.portsEdit()->setText(both); // the record's port is used whatever is typed
    QVERIFY(selectRecord(view, u"DD:00:00:00:0A:01"_s, u"done"_s));
    QVERIFY(view.provisionAgainButton()->isEnabled());
    QTest::keyClick(view.provisionAgainButton(), Qt::Key_Space);
    QVERIFY2(view.isRunning(), qPrintable(view.problemLabel()->text()));
    QCOMPARE(view.run()->ports(), QStringList{first.portPath()});
    QTRY_COMPARE_WITH_TIMEOUT(ready.finished.count(), 3, 20000);
    QCOMPARE(tileText(view, first.portPath()), doneText);
    QCOMPARE(first.count(listFrame), 2);
    QCOMPARE(second.count(listFrame), 1);
    QTRY_COMPARE(int(m_server.requests().size()), requestsBefore + 1);
    QCOMPARE(storedRecords(settings(u"again.sqlite"_s).recordsDb),
             (QStringList{u"DD:00:00:00:0A:01 done"_s, u"DD:00:00:00:0A:01 done"_s,
                          u"DD:00:00:00:0A:01 skipped already provisioned"_s, u"DD:00:00:00:0A:02 done"_s}));
}
