#include "app/appservices.h"
#include "ui/config.h"
#include "ui/productionview.h"
#include "ui/window.h"

#include "../support/regserverprocess.h"
#include "devsimclient.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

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

QTEST_MAIN(TestProduction)
#include "tst_production.moc"
