// The shift's records in the production view: read from the database as
// the view opens, narrowed by day, outcome and template, the day's failures
// by reason, and the labels of done boards, by hand and at each done board
// of a real run.

#include "app/appservices.h"
#include "records/recordstore.h"
#include "ui/failureslist.h"
#include "ui/productionheader.h"
#include "ui/productionview.h"
#include "ui/recordsfilter.h"

#include "../support/productiontimings.h"
#include "../support/regserverprocess.h"
#include "devsimclient.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJyZWNvcmRzIn0.cmVjb3Jkcy1zaWduYXR1cmU"_s;
const QString accessCode = u"recordsaccesscode"_s;
const QString station = u"line-3"_s;

// One record written before the view opens.
struct Earlier
{
    QString mac;
    int daysAgo;
    RecordOutcome outcome;
    QString templateName;
    QString reason;
    QString stationName = station;
};

// Today's and yesterday's records, of two templates and two stations.
const QList<Earlier> &shift()
{
    static const QList<Earlier> records{
        {u"DE:00:00:00:03:01"_s, 0, RecordOutcome::Done, u"lamp"_s, QString()},
        {u"DE:00:00:00:03:02"_s, 0, RecordOutcome::Done, u"plug"_s, QString()},
        {u"DE:00:00:00:03:03"_s, 0, RecordOutcome::Failed, u"lamp"_s,
         u"no answer from the device within 10 s"_s},
        {u"DE:00:00:00:03:04"_s, 0, RecordOutcome::Failed, u"lamp"_s,
         u"no answer from the device within 10 s"_s},
        {u"DE:00:00:00:03:05"_s, 0, RecordOutcome::Failed, u"plug"_s, u"port lost: /dev/ttyUSB2 went away"_s},
        {u"DE:00:00:00:03:06"_s, 0, RecordOutcome::Refused, u"plug"_s, u"the device reports chip ESP32"_s},
        {u"DE:00:00:00:03:07"_s, 0, RecordOutcome::Skipped, u"lamp"_s, u"already provisioned"_s},
        // Another station's board: in the table, not in this station's counts.
        {u"DE:00:00:00:03:08"_s, 0, RecordOutcome::Failed, u"lamp"_s, u"registration failed: timeout"_s,
         u"line-4"_s},
        {u"DE:00:00:00:03:11"_s, 1, RecordOutcome::Done, u"lamp"_s, QString()},
        {u"DE:00:00:00:03:12"_s, 1, RecordOutcome::Failed, u"heater"_s, u"port lost: ttyUSB0 went away"_s},
    };
    return records;
}

bool writeShift(const QString &db)
{
    const Result<RecordsLocation> location = parseRecordsLocation(db);
    if (!location)
        return false;
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(*location);
    if (!store)
        return false;
    // Today's records at least a minute after midnight, yesterday's at noon.
    const QDateTime today = QDateTime::currentDateTime();
    for (const Earlier &earlier : shift()) {
        ProvisioningRecord record;
        record.started = earlier.daysAgo == 0 ? today.addSecs(-1)
                                              : QDateTime(today.date().addDays(-earlier.daysAgo), QTime(12, 0));
        if (earlier.daysAgo == 0 && record.started.date() != today.date())
            record.started = today; // just after midnight
        record.started = record.started.toUTC();
        record.ended = record.started.addMSecs(500);
        record.station = earlier.stationName;
        record.port = u"/dev/ttyUSB0"_s;
        record.deviceId = u"DEV"_s + earlier.mac.right(2);
        record.mac = earlier.mac;
        record.templateName = earlier.templateName;
        record.outcome = earlier.outcome;
        record.reason = earlier.reason;
        if (!(*store)->write(record))
            return false;
    }
    return true;
}

// The MACs of the rows shown, sorted.
QStringList shownMacs(const QTableView *view)
{
    const QAbstractItemModel *model = view->model();
    int macColumn = -1;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (model->headerData(column, Qt::Horizontal).toString() == u"MAC"_s)
            macColumn = column;
    }
    QStringList macs;
    for (int row = 0; row < model->rowCount(); ++row)
        macs << model->index(row, macColumn).data().toString();
    macs.sort();
    return macs;
}

QStringList macsOf(const QList<int> &numbers)
{
    QStringList macs;
    for (const int number : numbers)
        macs << u"DE:00:00:00:03:%1"_s.arg(number, 2, 10, QLatin1Char('0'));
    macs.sort();
    return macs;
}

// Selects the row of `mac` as a keyboard user does: the table focused,
// the current row moved.
bool selectRecord(QTableView *table, const QString &mac)
{
    table->setFocus(Qt::OtherFocusReason);
    const QAbstractItemModel *model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->index(row, column).data().toString() == mac) {
                table->setCurrentIndex(model->index(row, 0));
                return true;
            }
        }
    }
    return false;
}

QString decodedCode(const QString &image)
{
    QProcess zbar;
    zbar.start(u"zbarimg"_s, {u"--quiet"_s, u"--raw"_s, image});
    if (!zbar.waitForFinished(60000))
        return u"zbarimg did not end"_s;
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

QString accessibleDescription(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Description) : QString();
}

struct OpenView
{
    explicit OpenView(const Settings &settings)
        : services(settings, Console::Echo::None), view(services, quickTimings())
    {
        view.resize(1280, 900);
        view.show();
    }
    AppServices services;
    ProductionView view;
};

} // namespace

class TestProductionRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void todaysRecordsOnOpening();
    void filters_data();
    void filters();
    void unreadableDatabaseIsSaid();
    void failuresByReason();
    void labelOfTheSelectedBoard();
    void wrongLabelSettingIsSaidByTheCheckbox();
    void labelEachDoneBoardOfARun();

private:
    Settings settings(const QString &db) const;
    QTemporaryDir m_dir;
    TestCertificates m_certificates;
    RegServerProcess m_server;
    QString m_shiftDb;
};

void TestProductionRecords::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_shiftDb = m_dir.filePath(u"shift.sqlite"_s);
    QVERIFY(writeShift(m_shiftDb));
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
    QVERIFY2(m_server.start(m_certificates, {u"--token"_s, token, u"--access-code"_s, accessCode}),
             qPrintable(m_server.error()));
}

Settings TestProductionRecords::settings(const QString &db) const
{
    Settings settings;
    settings.server = m_server.server();
    settings.token = token;
    settings.accessCode = accessCode;
    settings.caFile = m_certificates.caFile();
    settings.recordsDb = db;
    settings.station = station;
    settings.labelFormat = u"png"_s;
    settings.labelsFolder = m_dir.filePath(u"labels"_s);
    return settings;
}

void TestProductionRecords::todaysRecordsOnOpening()
{
    OpenView open(settings(m_shiftDb));
    ProductionView &view = open.view;
    QVERIFY(!view.isRunning());
    // Today's records of every station; yesterday's are not shown.
    QCOMPARE(shownMacs(view.recordsView()), macsOf({1, 2, 3, 4, 5, 6, 7, 8}));
    // This station's counts, before any Start.
    QVERIFY2(view.header()->text().contains(u"Today: 2 done, 1 skipped, 1 refused, 3 failed"_s),
             qPrintable(view.header()->text()));
    // The templates the records hold are offered.
    QComboBox *templates = view.recordsFilter()->templateBox();
    QStringList offered;
    for (int i = 0; i < templates->count(); ++i)
        offered << templates->itemText(i);
    QCOMPARE(offered, (QStringList{u"Every template"_s, u"lamp"_s, u"plug"_s}));
    // Every choice has a name a screen reader reads.
    for (QComboBox *box : {view.recordsFilter()->daysBox(), view.recordsFilter()->outcomeBox(), templates})
        QVERIFY(!QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name).isEmpty());
    // Opening the view read the database, it made none.
    QVERIFY(!QFile::exists(m_dir.filePath(u"none.sqlite"_s)));
    OpenView empty(settings(m_dir.filePath(u"none.sqlite"_s)));
    QCOMPARE(empty.view.recordsView()->model()->rowCount(), 0);
    QVERIFY2(empty.view.header()->text().contains(u"Today: 0 done, 0 skipped, 0 refused, 0 failed"_s),
             qPrintable(empty.view.header()->text()));
    QVERIFY(!QFile::exists(m_dir.filePath(u"none.sqlite"_s)));
}

void TestProductionRecords::filters_data()
{
    QTest::addColumn<QString>("days");     // typed into the box, as a keyboard user picks
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("shown");

    QTest::newRow("today") << u"Today"_s << u"Any"_s << u"Every template"_s << QString()
                           << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("all days") << u"All days"_s << u"Any"_s << u"Every template"_s << QString()
                              << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 11, 12};
    QTest::newRow("done") << u"Today"_s << u"done"_s << u"Every template"_s << QString() << QList<int>{1, 2};
    QTest::newRow("skipped") << u"Today"_s << u"skipped"_s << u"Every template"_s << QString() << QList<int>{7};
    QTest::newRow("refused") << u"Today"_s << u"refused"_s << u"Every template"_s << QString() << QList<int>{6};
    QTest::newRow("failed") << u"Today"_s << u"failed"_s << u"Every template"_s << QString()
                            << QList<int>{3, 4, 5, 8};
    QTest::newRow("template") << u"Today"_s << u"Any"_s << u"plug"_s << QString() << QList<int>{2, 5, 6};
    QTest::newRow("failed of a template, all days")
        << u"All days"_s << u"failed"_s << u"heater"_s << QString() << QList<int>{12};
    QTest::newRow("with the text filter") << u"Today"_s << u"failed"_s << u"lamp"_s << u"registration"_s
                                          << QList<int>{8};
    QTest::newRow("nothing matches") << u"Today"_s << u"done"_s << u"Every template"_s << u"no such"_s
                                     << QList<int>{};
}

void TestProductionRecords::filters()
{
    QFETCH(QString, days);
    QFETCH(QString, outcome);
    QFETCH(QString, templateName);
    QFETCH(QString, text);
    QFETCH(QList<int>, shown);

    OpenView open(settings(m_shiftDb));
    ProductionView &view = open.view;
    RecordsFilterBar *bar = view.recordsFilter();
    // Picked with the keyboard: focus the box, then type the choice.
    const auto choose = [](QComboBox *box, const QString &choice) {
        box->setFocus(Qt::OtherFocusReason);
        const int index = box->findText(choice);
        if (index < 0)
            return false;
        // Home, then Down to the choice, as arrows move in a closed box.
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        return box->currentText() == choice;
    };
    QVERIFY(choose(bar->daysBox(), days));
    QVERIFY(choose(bar->outcomeBox(), outcome));
    QVERIFY2(choose(bar->templateBox(), templateName), qPrintable(templateName));
    QTest::keyClicks(view.filterEdit(), text);
    QCOMPARE(shownMacs(view.recordsView()), macsOf(shown));
}

void TestProductionRecords::unreadableDatabaseIsSaid()
{
    // Nothing listens on port 1: the server's refusal is told at once.
    OpenView open(settings(u"postgresql://ixo@127.0.0.1:1/records?connect_timeout=3"_s));
    const QString header = open.view.header()->text();
    QVERIFY2(header.contains(u"Records: postgresql://ixo@127.0.0.1:1/records"_s), qPrintable(header));
    QVERIFY2(header.contains(u"Today: cannot read the records: "_s), qPrintable(header));
    QCOMPARE(open.view.recordsView()->model()->rowCount(), 0);
    QCOMPARE(accessibleDescription(open.view.header()), header);
    // A folder is no SQLite file.
    OpenView folder(settings(m_dir.path()));
    QVERIFY2(folder.view.header()->text().contains(u"Today: cannot read the records: "_s),
             qPrintable(folder.view.header()->text()));
}

void TestProductionRecords::failuresByReason()
{
    OpenView open(settings(m_shiftDb));
    FailuresList *list = open.view.failuresList();
    // This station's failures of today, by kind, the most frequent first.
    const QString expected = u"no answer from the device within … s: 2; port lost: … went away: 1"_s;
    QCOMPARE(list->accessibleText(), expected);
    QCOMPARE(list->shownRows(),
             (QStringList{u"2 no answer from the device within … s"_s, u"1 port lost: … went away"_s}));
    QVERIFY(list->noneLabel()->isHidden());
    QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), u"Failures today by reason"_s);
    QCOMPARE(accessibleDescription(list), expected);

    // A day without failures says so, in words.
    const QString clean = m_dir.filePath(u"clean.sqlite"_s);
    {
        Result<std::unique_ptr<RecordStore>> store = RecordStore::open(*parseRecordsLocation(clean));
        QVERIFY(store);
        ProvisioningRecord record;
        record.started = QDateTime::currentDateTimeUtc();
        record.ended = record.started;
        record.station = station;
        record.mac = u"DE:00:00:00:04:01"_s;
        record.outcome = RecordOutcome::Done;
        QVERIFY((*store)->write(record));
    }
    OpenView cleanView(settings(clean));
    FailuresList *none = cleanView.view.failuresList();
    QVERIFY(none->failures().isEmpty());
    QVERIFY(none->noneLabel()->isVisible());
    QCOMPARE(none->noneLabel()->text(), u"No failures today"_s);
    QVERIFY(none->shownRows().isEmpty());
    QCOMPARE(accessibleDescription(none), u"No failures today"_s);
}

void TestProductionRecords::labelOfTheSelectedBoard()
{
    OpenView open(settings(m_shiftDb));
    ProductionView &view = open.view;
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view)); // shortcuts go to the active window
    QAction *label = view.labelAction();
    // A failed board has no label to write.
    QVERIFY(selectRecord(view.recordsView(), u"DE:00:00:00:03:03"_s));
    QVERIFY(!label->isEnabled());
    QVERIFY(!view.labelButton()->isEnabled());

    // A done one: Ctrl+L writes it into the labels folder and says where.
    QVERIFY(selectRecord(view.recordsView(), u"DE:00:00:00:03:02"_s));
    QVERIFY(label->isEnabled());
    QCOMPARE(label->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    QTest::keyClick(view.recordsView(), Qt::Key_L, Qt::ControlModifier);
    const QString folder = m_dir.filePath(u"labels"_s);
    const QStringList written = QDir(folder).entryList({u"*.png"_s}, QDir::Files);
    QCOMPARE(written.size(), 1);
    const QString path = QDir(folder).filePath(written.first());
    QVERIFY2(view.labelStatus()->text().endsWith(path), qPrintable(view.labelStatus()->text()));
    QCOMPARE(decodedCode(path), u"ID:DEV02 MAC:DE:00:00:00:03:02"_s);
    // The record's context menu holds the same action.
    QVERIFY(view.recordsView()->actions().contains(label));
    QCOMPARE(view.recordsView()->contextMenuPolicy(), Qt::ActionsContextMenu);
}

void TestProductionRecords::wrongLabelSettingIsSaidByTheCheckbox()
{
    Settings wrong = settings(m_shiftDb);
    wrong.labelSize = u"huge"_s;
    OpenView open(wrong);
    QCheckBox *each = open.view.labelEachDoneBox();
    QVERIFY(!each->isChecked());
    QVERIFY(accessibleDescription(each).isEmpty());
    each->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(each, Qt::Key_Space);
    QVERIFY(each->isChecked());
    QVERIFY2(accessibleDescription(each).contains(u"labelSize"_s), qPrintable(accessibleDescription(each)));
    QVERIFY2(open.view.labelStatus()->text().contains(u"labelSize"_s), qPrintable(open.view.labelStatus()->text()));
    // By hand, the same setting is named.
    QVERIFY(selectRecord(open.view.recordsView(), u"DE:00:00:00:03:01"_s));
    QVERIFY(!open.view.labelSelected());
    QVERIFY(open.view.labelStatus()->text().contains(u"labelSize"_s));
}

void TestProductionRecords::labelEachDoneBoardOfARun()
{
    DevSimClient board;
    QVERIFY(board.start({u"--key-text"_s, u"AUTO1-DE:00:00:00:05:01"_s, u"--configdone-delay"_s, u"100"_s}));
    Settings run = settings(m_dir.filePath(u"run.sqlite"_s));
    run.labelsFolder = m_dir.filePath(u"auto-labels"_s);
    OpenView open(run);
    ProductionView &view = open.view;
    QTest::keyClick(view.labelEachDoneBox(), Qt::Key_Space);
    QVERIFY(view.labelEachDoneBox()->isChecked());
    QVERIFY(view.labelStatus()->text().isEmpty());
    const QString templatePath = m_dir.filePath(u"auto.json"_s);
    {
        QFile file(templatePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"([{"data":"0201050d00c800","name":"Lamp","Icon":"71"}])");
    }
    view.templateEdit()->setText(templatePath);
    view.chipBox()->setCurrentText(u"ESP8266"_s);
    view.portsEdit()->setText(board.portPath());
    QVERIFY2(view.start(), qPrintable(view.problemLabel()->text()));
    QTRY_VERIFY_WITH_TIMEOUT(view.header()->text().contains(u"Today: 1 done"_s), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(view.labelStatus()->text().startsWith(u"Label of DE:00:00:00:05:01 written: "_s), 5000);
    const QStringList written = QDir(run.labelsFolder).entryList({u"*.png"_s}, QDir::Files);
    QCOMPARE(written.size(), 1);
    QCOMPARE(decodedCode(QDir(run.labelsFolder).filePath(written.first())), u"ID:AUTO1 MAC:DE:00:00:00:05:01"_s);
    QCOMPARE(shownMacs(view.recordsView()), QStringList{u"DE:00:00:00:05:01"_s});
    QSignalSpy finished(&view, &ProductionView::runFinished);
    view.stop();
    QVERIFY(finished.count() == 1 || finished.wait(10000));
}

QTEST_MAIN(TestProductionRecords)
#include "tst_productionrecords.moc"
