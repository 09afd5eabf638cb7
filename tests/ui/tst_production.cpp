#include "app/appservices.h"
#include "ui/config.h"
#include "ui/productionview.h"
#include "ui/window.h"
#include "records/recordstore.h"

#include "../support/regserverprocess.h"
#include "devsimclient.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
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

QString cellText(const QTableWidget *table, const QString &port)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == port)
            return table->item(row, 1)->text();
    }
    return {};
}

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

const QString listFrame = uR"({"type":"debug","data":["0201050d00c800"]})"_s;

// Short waits, one key request: a second identity answer in the same read
// as a confirmation would hide the confirmation.
ProvisionTimings quickTimings()
{
    ProvisionTimings timings;
    timings.session.keyRequests = 1;
    timings.session.handshakeWaitMs = 3000;
    timings.session.configDoneWaitMs = 20000;
    timings.session.registrationTimeoutMs = 10000;
    timings.session.resetWaitMs = 100;
    timings.presencePollMs = 50;
    return timings;
}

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
    void closingAsksThenStopsWithRecords();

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
    QTRY_COMPARE_WITH_TIMEOUT(cellText(view.portTable(), first.portPath()), u"uploading"_s, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cellText(view.portTable(), first.portPath()), u"done"_s, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cellText(view.portTable(), second.portPath()),
                              u"refused: the device reports chip ESP32 but the template \"lamp\" is made for ESP8266"_s,
                              10000);
    QVERIFY(view.totalsLabel()->text().startsWith(u"Done 1 · Skipped 0 · Refused 1 · Failed 0 · Devices per hour "_s));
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
    QCOMPARE(view.problemLabel()->text(),
             u"Template: the list does not pass validation: You Use Same Gpios(pin) Try Change!!"_s);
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
    QTRY_COMPARE(view.portTable()->rowCount(), 4);

    // All four hold the list at once: the run does not wait for one device
    // before the next.
    for (const HeldDevice &held : devices)
        QTRY_COMPARE_WITH_TIMEOUT(held.device->count(listFrame), 1, 15000);
    for (const QString &port : std::as_const(ports))
        QCOMPARE(cellText(view.portTable(), port), u"uploading"_s);
    QVERIFY(view.totalsLabel()->text().startsWith(u"Done 0 · Skipped 0 · Refused 0 · Failed 0 · "_s));
    for (const HeldDevice &held : devices)
        held.device->command("configdone");
    for (const QString &port : std::as_const(ports))
        QTRY_COMPARE_WITH_TIMEOUT(cellText(view.portTable(), port), u"done"_s, 15000);
    QVERIFY2(view.totalsLabel()->text().startsWith(u"Done 4 · Skipped 0 · Refused 0 · Failed 0 · Devices per hour "_s),
             qPrintable(view.totalsLabel()->text()));
    QVERIFY(!view.totalsLabel()->text().endsWith(u" -"_s));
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
        QTRY_COMPARE_WITH_TIMEOUT(cellText(view.portTable(), port), u"skipped: already provisioned"_s, 15000);
    QVERIFY2(view.totalsLabel()->text().startsWith(u"Done 0 · Skipped 4 · Refused 0 · Failed 0 · Devices per hour -"_s),
             qPrintable(view.totalsLabel()->text()));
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

    QTRY_COMPARE_WITH_TIMEOUT(cellText(view.portTable(), ports[2]),
                              u"refused: the device reports chip ESP32 but the template \"mixed\" is made for ESP8266"_s,
                              15000);
    for (const int i : {0, 1, 3})
        QTRY_COMPARE_WITH_TIMEOUT(devices[i].device->count(listFrame), 1, 15000);
    QCOMPARE(cellText(view.portTable(), ports[3]), u"uploading"_s);
    devices[3].device->stop();
    // Its end shows until the run sees the port gone; then the port waits.
    QTRY_VERIFY_WITH_TIMEOUT(view.totalsLabel()->text().contains(u" · Failed 1 · "_s), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(cellText(view.portTable(), ports[3]), u"waiting: "_s + ports[3] + u" is not present"_s,
                              15000);
    for (const int i : {0, 1}) {
        QCOMPARE(cellText(view.portTable(), ports[i]), u"uploading"_s);
        devices[i].device->command("configdone");
    }
    for (const int i : {0, 1})
        QTRY_COMPARE_WITH_TIMEOUT(cellText(view.portTable(), ports[i]), u"done"_s, 15000);
    QVERIFY2(view.totalsLabel()->text().startsWith(u"Done 2 · Skipped 0 · Refused 1 · Failed 1 · Devices per hour "_s),
             qPrintable(view.totalsLabel()->text()));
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
                     [&](const QString &line) { registered = registered || line == u"register sucsess"_s; });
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
