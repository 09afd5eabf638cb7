#include "app/appservices.h"
#include "app/configstate.h"
#include "ui/cards.h"
#include "ui/config.h"
#include "ui/drawer.h"
#include "ui/palette.h"
#include "ui/routes.h"
#include "ui/window.h"

#include "../support/regserverprocess.h"
#include "devsimclient.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// The whole upload through the window: connect in the drawer, add a device
// from the palette, press Upload, see the busy dialog and "Uploading Done!",
// with tools/devsim as the device and tools/regserver as the server.
class TestWindowUpload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void uploadThroughTheWindow();
};

void TestWindowUpload::uploadThroughTheWindow()
{
    const QString token = u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ3aW5kb3cifQ.c2lnbmF0dXJl"_s;
    const QString accessCode = u"windowaccess01"_s;
    TestCertificates certificates;
    QVERIFY2(certificates.make(), qPrintable(certificates.error()));
    RegServerProcess server;
    QVERIFY2(server.start(certificates.serverCert(), certificates.serverKey(),
                          {u"--token"_s, token, u"--access-code"_s, accessCode}),
             qPrintable(server.error()));
    DevSimClient device;
    QVERIFY(device.start({u"--configdone-delay"_s, u"50"_s}));

    Settings settings;
    settings.server = server.server();
    settings.token = token;
    settings.accessCode = accessCode;
    settings.caFile = certificates.caFile();
    settings.extraPorts = {device.portPath()};
    MyApp app(std::make_unique<AppServices>(settings, Console::Echo::None));
    app.setUpWindow();
    QVERIFY(QTest::qWaitForWindowExposed(app.homePage()));
    Config &config = *app.homePage()->config();
    ConfigState &state = config.state();
    QTRY_VERIFY(state.ports().contains(device.portPath()));

    // Connect in the drawer.
    QTest::mouseClick(config.appBarButton(u"serialCom"_s), Qt::LeftButton);
    state.choosePort(device.portPath());
    QTRY_VERIFY(config.drawer()->findChild<QPushButton *>(u"connect"_s)->isVisible());
    QTest::mouseClick(config.drawer()->findChild<QPushButton *>(u"connect"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(state.keyReceived(), 20000);
    QTRY_VERIFY(!config.drawer()->findChild<QLabel *>(u"deviceId"_s)->text().isEmpty());
    QTest::keyClick(app.homePage(), Qt::Key_Escape);
    QTRY_COMPARE(config.routes().count(), 0);

    // Add a relay from the palette.
    QTest::mouseClick(config.appBarButton(u"paletteToggle"_s), Qt::LeftButton);
    QTRY_VERIFY(config.palettePanel()->isVisible());
    for (PaletteRow *row : config.palettePanel()->findChildren<PaletteRow *>()) {
        if (row->accessibleName() == u"Relay(Relay or Digital Out)"_s)
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 25));
    }
    QCOMPARE(state.deviceList().size(), size_t(1));

    // Upload: the busy dialog, then the done notice, and the card's new id.
    QTest::mouseClick(config.findChild<QToolButton *>(u"upload"_s), Qt::LeftButton);
    QVERIFY(state.loadingOpen());
    QVERIFY(config.routes().topmost());
    QCOMPARE(config.routes().topmost()->accessibleName(), u"Busy"_s);
    QTRY_VERIFY_WITH_TIMEOUT(config.routes().topmost()
                                 && config.routes().topmost()->accessibleName() == u"Uploading Done!"_s,
                             20000);
    QVERIFY(!state.loadingOpen());
    QCOMPARE(config.routes().count(), 1);
    QCOMPARE(server.requests().size(), 1);
    const QString id = entryText(state.deviceList().front(), "idc").value_or(QString());
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE(config.cardPanel()->list()->item(0)->card()->texts().value(0), u"id:"_s + id);
}

QTEST_MAIN(TestWindowUpload)
#include "tst_window_upload.moc"
