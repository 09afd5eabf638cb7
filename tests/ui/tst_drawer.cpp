/*
 * Clicks and types its way through choosing a port, connecting, refreshing and disconnecting in
 * the app's drawer, and checks the texts and buttons shown. init() starts the simulated device
 * first, because its port path has to be in the environment the app's settings are loaded from,
 * and then builds a window for the test. choosePort() picks a port through the drop-down's menu,
 * as a user would, and the tests then compare the widgets with ConfigState. Waiting checks are
 * used where the window follows later, plain ones where the effect must be there at once. The
 * settings folder lasts for the whole run, while the app is rebuilt for each test.
 */
#include "app/appservices.h"
#include "app/configstate.h"
#include "ui/config.h"
#include "ui/drawer.h"
#include "ui/elidedlabel.h"
#include "ui/window.h"

#include "devsimclient.h"

#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// The drawer's controls over a real pseudo-terminal, with tools/devsim
// playing the device.
class TestDrawer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void connectRefreshChooseDisconnect();
    void hintForASilentDevice();

private:
    // Valid between init() and cleanup(), while m_app holds a window.
    Config &config() { return *m_app->homePage()->config(); }
    ConfigState &state() { return config().state(); }
    QPushButton *button(const QString &name) { return config().drawer()->findChild<QPushButton *>(name); }
    // The label must exist under this name, since the result of findChild is used unchecked.
    QString label(const QString &name) { return config().drawer()->findChild<QLabel *>(name)->text(); }
    void choosePort(const QString &path);
    // Needs at least one button, all in the same row and listed from left to right.
    static bool spreadEvenly(const QList<QPushButton *> &buttons);

    DevSimClient m_device;
    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_app;
};

void TestDrawer::init()
{
    // The key text carries both identity values the tests look for: "ID123-AA:BB:CC" shows up as
    // device id "ID123" and mac "AA:BB:CC".
    QVERIFY(m_device.start({u"--ct"_s, u"ESP32"_s, u"--key-text"_s, u"ID123-AA:BB:CC"_s}));
    QProcessEnvironment env;
    // The environment starts out empty, so this entry is all that loadSettings() gets from it and
    // variables set on the test machine play no part.
    env.insert(u"IXO_EXTRA_PORTS"_s, m_device.portPath());
    auto services = std::make_unique<AppServices>(loadSettings(m_dir.filePath(u"settings.ini"_s), env),
                                                  Console::Echo::None);
    m_app = std::make_unique<MyApp>(std::move(services));
    m_app->setUpWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_app->homePage()));
    // The port list is filled right after the first frame.
    QTRY_VERIFY(state().ports().contains(m_device.portPath()));
}

void TestDrawer::cleanup()
{
    // Takes the window down before the next init() builds another.
    m_app.reset();
}

void TestDrawer::choosePort(const QString &path)
{
    auto *dropDown = config().drawer()->findChild<PortDropDown *>();
    QTest::mouseClick(dropDown, Qt::LeftButton);
    QMenu *menu = dropDown->menu();
    // A failed check leaves this helper but not the calling test, so the test has to look at the
    // outcome itself.
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QAction *port = nullptr;
    for (QAction *action : menu->actions()) {
        // The item's text is the bare path here. If two items had the same text, the last would be
        // taken.
        if (action->text() == path)
            port = action;
    }
    QVERIFY(port);
    // trigger() runs the action without a click on the menu, so the menu does not close by itself
    // and is closed next.
    port->trigger();
    menu->close();
}

// Equal space before, between and after the buttons of one row, within a
// pixel of rounding.
bool TestDrawer::spreadEvenly(const QList<QPushButton *> &buttons)
{
    QWidget *row = buttons.first()->parentWidget();
    const QRect inside = row->contentsRect().marginsRemoved(row->layout()->contentsMargins());
    // QRect::right() is the last pixel inside, hence the extra 1 between neighbours: a button at
    // 10 with width 20 ends at 29, and one starting at 40 leaves 40 - 29 - 1 = 10. The outer gaps
    // compare edges of the same kind and need no correction.
    QList<int> gaps{buttons.first()->geometry().left() - inside.left()};
    for (qsizetype i = 1; i < buttons.size(); ++i)
        gaps << buttons.at(i)->geometry().left() - buttons.at(i - 1)->geometry().right() - 1;
    gaps << inside.right() - buttons.last()->geometry().right();
    const auto [least, most] = std::minmax_element(gaps.cbegin(), gaps.cend());
    // Two buttons of 30 in a row of 100 leave 40 to share, as 13, 13 and 14, which passes.
    // Demanding more than 0 rejects buttons that touch, overlap or stick out of the row, even if
    // their gaps are equal.
    if (*most - *least <= 1 && *least > 0)
        return true;
    qWarning() << "gaps" << gaps;
    return false;
}

void TestDrawer::connectRefreshChooseDisconnect()
{
    const QString path = m_device.portPath();
    QTest::mouseClick(config().appBarButton(u"serialCom"_s), Qt::LeftButton);
    QVERIFY(config().drawer());
    QCOMPARE(config().drawer()->findChild<PortDropDown *>()->text(), QString());
    QVERIFY(button(u"connect"_s)->isVisible());
    QVERIFY(spreadEvenly({button(u"connect"_s)}));

    choosePort(path);
    QCOMPARE(state().portName(), path);
    QTRY_COMPARE(config().drawer()->findChild<PortDropDown *>()->text(), path);

    QTest::mouseClick(button(u"connect"_s), Qt::LeftButton);
    QTRY_VERIFY(button(u"disconnect"_s)->isVisible());
    QVERIFY(button(u"refresh"_s)->isVisible());
    QVERIFY(!button(u"connect"_s)->isVisible());
    // Retried, because the row may be laid out again only after the buttons have been swapped.
    QTRY_VERIFY(spreadEvenly({button(u"disconnect"_s), button(u"refresh"_s)}));
    QTRY_COMPARE(config().drawer()->findChild<ElidedLabel *>(u"portState"_s)->text(), state().portState());
    QVERIFY(!state().portState().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(label(u"mac"_s), u"AA:BB:CC"_s, 10000);
    QCOMPARE(label(u"deviceId"_s), u"ID123"_s);

    // Refresh empties the identity rows at once; the answer fills them again.
    QTest::mouseClick(button(u"refresh"_s), Qt::LeftButton);
    // The empty text has to be seen before the wait for the answer below, or the old mac would
    // satisfy that wait without any refresh.
    QTRY_COMPARE(label(u"mac"_s), QString());
    QCOMPARE(label(u"deviceId"_s), QString());
    QTRY_COMPARE_WITH_TIMEOUT(label(u"mac"_s), u"AA:BB:CC"_s, 10000);

    // Choosing a port brings Connect back although the port stays open.
    choosePort(path);
    QVERIFY(!state().portOpen());
    QTRY_VERIFY(button(u"connect"_s)->isVisible());
    QVERIFY(!button(u"disconnect"_s)->isVisible());
    QVERIFY(!button(u"refresh"_s)->isVisible());

    // From the keyboard: the focus goes with the swapped buttons, never on
    // to "Upload Firmware", where the next Space would start the flasher.
    m_app->homePage()->activateWindow(); // the port menu was the active window
    // A widget reports focus only while its window is active, so the hasFocus() checks below
    // depend on this wait.
    QTRY_VERIFY(m_app->homePage()->isActiveWindow());
    button(u"connect"_s)->setFocus();
    QTest::keyClick(button(u"connect"_s), Qt::Key_Space);
    QTRY_VERIFY(button(u"disconnect"_s)->isVisible());
    QVERIFY(button(u"disconnect"_s)->hasFocus());
    QTest::keyClick(button(u"disconnect"_s), Qt::Key_Space);
    QTRY_VERIFY(button(u"connect"_s)->isVisible());
    QVERIFY(button(u"connect"_s)->hasFocus());
    QVERIFY(!state().portOpen());
}

void TestDrawer::hintForASilentDevice()
{
    // Silenced before connecting, so that the requests sent on opening the port stay unanswered.
    m_device.command("mode silent");
    QTest::mouseClick(config().appBarButton(u"serialCom"_s), Qt::LeftButton);
    choosePort(m_device.portPath());
    QTest::mouseClick(button(u"connect"_s), Qt::LeftButton);
    // Opening the port is enough for this state. It is reported at once and says nothing about an
    // answer.
    QCOMPARE(state().portState(), u"Connected to "_s + m_device.portPath());
    auto *hint = config().drawer()->findChild<QLabel *>(u"portHint"_s);
    QVERIFY(hint->isHidden());
    // Three key requests a second apart, then a second for the answer.
    QTRY_VERIFY_WITH_TIMEOUT(hint->isVisible(), 8000);
    QCOMPARE(hint->text(), m_device.portPath()
                               + u" opened, but no device answered. Check that the board is powered and not held in"
                                 " its flashing mode (release BOOT, press RESET), then try again."_s);
    // An answer after all ends the hint.
    m_device.command("answer");
    // Connect is not pressed again: the late answer hides the hint and fills the identity on the
    // connection already open.
    QTRY_VERIFY(hint->isHidden());
    QCOMPARE(label(u"deviceId"_s), u"ID123"_s);
}

QTEST_MAIN(TestDrawer)
#include "tst_drawer.moc"
