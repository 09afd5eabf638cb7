/*
 * Checks how the drawer's port list, its menu and its hint follow adapters that come and go.
 * init() sets up the mock devices with one on-board port, a test plugs in what it needs, and
 * startWindow() then builds the app, waits for its first port list and opens the drawer. After
 * that, plugging and unplugging reach the window through the app's port watcher, so those checks
 * wait up to ten seconds. The whole program has to run under umockdev-wrapper and is skipped
 * otherwise.
 */
#include "app/appservices.h"
#include "app/configstate.h"
#include "ui/config.h"
#include "ui/drawer.h"
#include "ui/window.h"

#include "mockdevices.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// The drawer's port list and hints on udev data: adapters described in an
// umockdev test bed, plugged and unplugged while the window runs.
class TestDrawerPorts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A skip in here skips all the tests of the class, not just this step.
    void initTestCase();
    void init();
    void cleanup();
    void followsPluggingAndKeepsTheChoice();
    void showAllPortsFromTheKeyboard();
    void hintForNoPortAtAll();
    void hintForAMissingPort();

private:
    // plug() returns an empty string on success, so a failure prints its message in the
    // comparison. It ends this helper, not the calling test.
    void plug(const QString &file) { QCOMPARE(m_devices->plug(file), QString()); }
    void startWindow();
    Config &config() { return *m_app->homePage()->config(); }
    ConfigState &state() { return config().state(); }
    PortDropDown *dropDown() { return config().drawer()->findChild<PortDropDown *>(); }
    QLabel *hint() { return config().drawer()->findChild<QLabel *>(u"portHint"_s); }
    QStringList menuTexts();
    QMenu *openMenu();

    QTemporaryDir m_dir;
    // Declared before m_app so that it is destroyed after it. cleanup() keeps the same order.
    std::unique_ptr<MockDevices> m_devices;
    std::unique_ptr<MyApp> m_app;
};

namespace {
// The menu's texts for the two adapters: port name, adapter name, then vendor and product id.
// ConfigState and the closed drop-down use the port name alone.
const QString Cp2102 = u"ttyUSB0 — CP210x USB to UART (10c4:ea60)"_s;
const QString Ch340 = u"ttyUSB1 — CH340 USB to serial (1a86:7523)"_s;
} // namespace

void TestDrawerPorts::initTestCase()
{
    if (!MockDevices::available())
        QSKIP("needs umockdev-wrapper around the test program (ctest runs it so)");
}

void TestDrawerPorts::init()
{
    m_devices = std::make_unique<MockDevices>();
    // This on-board port, ttyS0, is there in each test but left out of the list by default. The
    // tests for showing all ports and for the hints count on it.
    plug(u"legacy-ttys0.umockdev"_s);
}

void TestDrawerPorts::cleanup()
{
    // The app goes first, so that it never runs on without the devices it watches.
    m_app.reset();
    m_devices.reset();
}

void TestDrawerPorts::startWindow()
{
    auto services = std::make_unique<AppServices>(loadSettings(m_dir.filePath(u"settings.ini"_s)), Console::Echo::None);
    m_app = std::make_unique<MyApp>(std::move(services));
    m_app->setUpWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_app->homePage()));
    // The list arrives some time after the window. Without this wait a test could compare ports()
    // before there is anything in it.
    QTRY_VERIFY(m_app->services().portWatcher.hasList());
    config().openDrawer();
}

QMenu *TestDrawerPorts::openMenu()
{
    QTest::mouseClick(dropDown(), Qt::LeftButton);
    QMenu *menu = dropDown()->menu();
    // The caller gets null both when the drop-down has no menu and when the menu does not show in
    // time, so one check covers both.
    if (menu && !QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return nullptr;
    return menu;
}

QStringList TestDrawerPorts::menuTexts()
{
    QStringList texts;
    // Asks for the menu anew on each call and does not open it, so a retried comparison sees the
    // current items. Without a menu the list is empty.
    if (QMenu *menu = dropDown()->menu()) {
        for (const QAction *action : menu->actions())
            texts << action->text();
    }
    return texts;
}

void TestDrawerPorts::followsPluggingAndKeepsTheChoice()
{
    plug(u"cp2102.umockdev"_s);
    startWindow();
    // ttyS0 is plugged too, but is not listed.
    QCOMPARE(state().ports(), QStringList{u"ttyUSB0"_s});

    QMenu *menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(menuTexts(), QStringList{Cp2102});
    // The item shows the adapter and carries the port name.
    QCOMPARE(menu->actions().first()->data().toString(), u"ttyUSB0"_s);
    menu->actions().first()->trigger();
    menu->close();
    QCOMPARE(state().portName(), u"ttyUSB0"_s);
    QTRY_COMPARE(dropDown()->text(), u"ttyUSB0"_s);

    // An open menu follows plugging.
    menu = openMenu();
    plug(u"ch340.umockdev"_s);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QTRY_COMPARE_WITH_TIMEOUT(menuTexts(), (QStringList{Cp2102, Ch340}), 10000);
    QCOMPARE(state().ports(), (QStringList{u"ttyUSB0"_s, u"ttyUSB1"_s}));
    m_devices->unplug(MockDevices::ch340Tty(), MockDevices::ch340Usb());
    QTRY_COMPARE_WITH_TIMEOUT(menuTexts(), QStringList{Cp2102}, 10000);
    menu->close();

    // The chosen port stays chosen while others come and go.
    QCOMPARE(state().portName(), u"ttyUSB0"_s);
    // The menu was rebuilt or changed twice by now, and neither the stored choice nor the text
    // shown may have moved.
    QCOMPARE(dropDown()->text(), u"ttyUSB0"_s);
}

void TestDrawerPorts::showAllPortsFromTheKeyboard()
{
    plug(u"cp2102.umockdev"_s);
    startWindow();
    QCOMPARE(state().ports(), QStringList{u"ttyUSB0"_s});
    auto *showAll = config().drawer()->findChild<QCheckBox *>(u"showAllPorts"_s);
    QVERIFY(showAll);
    // Tab stops at the box only with this policy, so a wrong one is reported here and not as a
    // puzzling focus result below.
    QVERIFY(showAll->focusPolicy() & Qt::TabFocus);
    // Tab from the drop-down reaches it.
    dropDown()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), showAll);
    QTest::keyClick(showAll, Qt::Key_Space);
    // The list changes within the key press, so no wait is needed. The adapter stays ahead of the
    // on-board port.
    QCOMPARE(state().ports(), (QStringList{u"ttyUSB0"_s, u"ttyS0"_s}));
    QTest::keyClick(showAll, Qt::Key_Space);
    QCOMPARE(state().ports(), QStringList{u"ttyUSB0"_s});
}

void TestDrawerPorts::hintForNoPortAtAll()
{
    plug(u"cp2102.umockdev"_s);
    startWindow();
    QVERIFY(hint()->isHidden());
    // Just ttyS0 is left now, and it is hidden, so the list becomes a single empty name and not an
    // empty list.
    m_devices->unplug(MockDevices::cp2102Tty(), MockDevices::cp2102Usb());
    // The drop-down offers the one empty name; the hint says where to look.
    QTRY_COMPARE_WITH_TIMEOUT(state().ports(), QStringList{QString()}, 10000);
    QVERIFY(hint()->isVisible());
    QVERIFY2(hint()->text().startsWith(u"No serial port found. Check that the USB cable carries data"_s),
             qPrintable(hint()->text()));
    // The count covers ttyS0 from init(). Start and end are compared separately, which leaves the
    // wording between them free.
    QVERIFY(hint()->text().endsWith(u" 1 on-board port is hidden; show all ports to see it."_s));
    plug(u"ch340.umockdev"_s);
    QTRY_VERIFY_WITH_TIMEOUT(hint()->isHidden(), 10000);
}

void TestDrawerPorts::hintForAMissingPort()
{
    plug(u"cp2102.umockdev"_s);
    startWindow();
    // Set on the state directly, because the menu has no item for a port that does not exist.
    state().choosePort(u"ttyUSB7"_s);
    QTest::mouseClick(config().drawer()->findChild<QPushButton *>(u"connect"_s), Qt::LeftButton);
    QCOMPARE(state().portState(), u"Failed to open port"_s);
    // The hint names ttyS0 as well, although the menu hides it: it lists the ports there are, not
    // the ports on offer.
    QTRY_COMPARE(hint()->text(), u"There is no port ttyUSB7. Ports there are: ttyUSB0, ttyS0."_s);
    QVERIFY(hint()->isVisible());
    // Choosing a port again ends the hint.
    state().choosePort(u"ttyUSB0"_s);
    QTRY_VERIFY(hint()->isHidden());
}

QTEST_MAIN(TestDrawerPorts)
#include "tst_drawer_ports.moc"
