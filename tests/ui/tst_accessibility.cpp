// The window as a screen reader drives it: through the accessibility
// interfaces (roles, names, values, states, the tree of children and the
// actions), and by keyboard.

#include "app/appservices.h"
#include "app/configstate.h"
#include "link/messages.h"
#include "ui/accessibility.h"
#include "ui/cards.h"
#include "ui/config.h"
#include "ui/drawer.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/routes.h"
#include "ui/selectors.h"
#include "ui/window.h"

#include <QAccessible>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Null for a missing widget, so a failed findChild() can be passed straight in. Qt keeps the
// interface and owns it; callers must not delete it.
QAccessibleInterface *accessible(QObject *object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// Empty for a null node and for one without an action interface, so act() needs no check of its
// own.
QStringList actionsOf(QAccessibleInterface *node)
{
    return node && node->actionInterface() ? node->actionInterface()->actionNames() : QStringList();
}

// Does `action` on `node` as assistive technology does; false when the node
// does not offer it.
bool act(QAccessibleInterface *node, const QString &action)
{
    // This test also guards the call below: a node that lists the action has an action interface.
    if (!actionsOf(node).contains(action)) {
        qWarning("no action %s among: %s", qPrintable(action), qPrintable(actionsOf(node).join(u", ")));
        return false;
    }
    node->actionInterface()->doAction(action);
    return true;
}

// Whether `target` is found by walking down from `root` through the
// children a screen reader reads.
bool reachable(QAccessibleInterface *root, QAccessibleInterface *target, int depth = 0)
{
    // The depth limit ends the walk even if a faulty tree leads back into itself.
    if (!root || depth > 40)
        return false;
    // Nodes are compared by the object behind them, not by interface pointer, so the target has to
    // be one that has an object.
    if (root->object() == target->object())
        return true;
    for (int i = 0; i < root->childCount(); ++i) {
        if (reachable(root->child(i), target, depth + 1))
            return true;
    }
    return false;
}

// Whether walking up from `node` through its parents reaches `root`.
bool underRoot(QAccessibleInterface *node, QAccessibleInterface *root)
{
    // Begins with the node itself. Parent links and child lists are reported separately by the
    // interfaces, so the tests check this way up as well as reachable() on the way down.
    for (int depth = 0; node && depth < 40; ++depth, node = node->parent()) {
        if (node->object() == root->object())
            return true;
    }
    return false;
}

// Looks at direct children only and gives the first match. A null node or no match gives null,
// which lets a test call it again until the menu appears.
QAccessibleInterface *childWithRole(QAccessibleInterface *node, QAccessible::Role role)
{
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (QAccessibleInterface *child = node->child(i); child && child->role() == role)
            return child;
    }
    return nullptr;
}

// Written into the settings by init() and looked for again in the port menu, the selector's value
// and the flasher's output.
const QString extraPort = u"/dev/ixo-a11y-port"_s;

} // namespace

// Each test function, and each row of a table, gets its own MyApp from init() and loses it in
// cleanup(), so no list, route or chosen port carries over. The tables hold plain words: open()
// turns a word into the steps that show a route, and happened() turns one into a check of the
// result.
class TestAccessibility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void paletteToggleAction();
    void enterActivatesButtons_data();
    void enterActivatesButtons();
    void portSelectorShowsTheChosenPort();
    void routesAreNamedModalAndInTheWindowTree_data();
    void routesAreNamedModalAndInTheWindowTree();
    void fileDialogsBelongToTheWindow_data();
    void fileDialogsBelongToTheWindow();
    void busyDialogSaysWhatItWaitsFor();
    void selectorMenuHangsUnderItsSelector();
    void iconMenuHangsUnderTheIcon();
    void cardActionsEditAndRemove();
    void removeDialogNamesTheEntry();
    void longListReadsItsCardsThenThePageBar();

private:
    Config &config() { return *m_app->homePage()->config(); }
    ConfigState &state() { return config().state(); }
    QAccessibleInterface *windowNode() { return accessible(m_app->homePage()); }
    // Adds relays through the palette's add buttons; false when that failed.
    bool addRelays(int count);
    CardItem *card(int position) { return config().cardPanel()->list()->item(position); }
    Route *topmost() { return config().routes().topmost(); }
    // Opens what a row of the tables asks for, the way a screen reader
    // would: through the controls' actions.
    bool open(const QString &what);
    bool happened(const QString &effect);

    // Shared by all tests of the run, while m_app is made anew; opening settings.ini for writing
    // in init() replaces the earlier content.
    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_app;
};

void TestAccessibility::init()
{
    QVERIFY(m_dir.isValid());
    // A port that is always offered, and a flasher that only says how it
    // was started.
    const QString ini = m_dir.filePath(u"settings.ini"_s);
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // echo takes the flasher's place: started with arguments, it prints them and exits, so no
    // device is needed and the arguments can be read back.
    const QString echo = QStandardPaths::findExecutable(u"echo"_s);
    QVERIFY(!echo.isEmpty());
    file.write((u"extraPorts="_s + extraPort + u"\nflasher="_s + echo + u"\n"_s).toUtf8());
    file.close();
    // An empty environment is handed in instead of the system's, so the machine's variables do not
    // come in through it.
    auto services = std::make_unique<AppServices>(loadSettings(ini, QProcessEnvironment()), Console::Echo::None);
    m_app = std::make_unique<MyApp>(std::move(services));
    m_app->setUpWindow();
    // Keyboard focus goes only to widgets of an active window, and several tests send keys or look
    // at the focus widget.
    QVERIFY(QTest::qWaitForWindowActive(m_app->homePage()));
}

void TestAccessibility::cleanup()
{
    // Destroys the old window before init() builds the next; the assignment there alone would have
    // both alive for a moment.
    m_app.reset();
}

// Meant for one call in a test: it toggles the palette, so a second call would close it and the
// wait for it would fail. The final check also takes the list to be empty at first, since it
// compares the total with the number added.
bool TestAccessibility::addRelays(int count)
{
    state().togglePalette();
    if (!QTest::qWaitFor([this] { return config().palettePanel()->isVisible(); }))
        return false;
    for (PaletteRow *row : config().palettePanel()->findChildren<PaletteRow *>()) {
        // The row is found by the name a screen reader would read, and its add button by object
        // name within that row, as the rows' buttons may share it.
        if (row->accessibleName() != u"Relay(Relay or Digital Out)")
            continue;
        for (int i = 0; i < count; ++i) {
            if (!act(accessible(row->findChild<QToolButton *>(u"addButton"_s)),
                     QAccessibleActionInterface::pressAction()))
                return false;
        }
    }
    // If no row matched, nothing was pressed and this wait runs out, so that case ends as false
    // too.
    return QTest::qWaitFor([this, count] { return config().cardPanel()->list()->count() == count; });
}

// Returns once the request has been made; the route may appear later, so callers wait for
// topmost(). A word that is not known gives false, after a relay has been added.
bool TestAccessibility::open(const QString &what)
{
    const QString press = QAccessibleActionInterface::pressAction();
    // The list is still empty here, so Upload brings up the "No Data For Upload" message.
    if (what == u"message")
        return act(accessible(config().findChild<QToolButton *>(u"upload"_s)), press);
    if (what == u"done") {
        // Called directly, so no upload has to succeed first.
        config().showDone();
        return true;
    }
    if (what == u"drawer")
        return act(accessible(config().appBarButton(u"serialCom"_s)), press);
    // The Show Log button sits in the drawer, so the drawer is opened first and the log comes to
    // lie on top of it.
    if (what == u"log")
        return open(u"drawer"_s) && act(accessible(config().drawer()->findChild<QPushButton *>(u"showLog"_s)), press);
    // The remaining words act on a card, and a fresh window has none.
    if (!addRelays(1))
        return false;
    if (what == u"pins")
        return act(accessible(card(0)), press);
    if (what == u"name")
        return act(accessible(card(0)->card()->findChild<QPushButton *>(u"nameButton"_s)), press);
    if (what == u"remove")
        return act(accessible(card(0)), removeActionName());
    return false;
}

// One node is kept through all the changes, so the checked state has to follow the button rather
// than stay as it was when the node was first asked for.
void TestAccessibility::paletteToggleAction()
{
    // The checked state a screen reader reads and the palette on screen
    // always agree. Toggle is the only action of a checkable button.
    QToolButton *toggle = config().appBarButton(u"paletteToggle"_s);
    QAccessibleInterface *node = accessible(toggle);
    QCOMPARE(node->text(QAccessible::Name), u"Device palette"_s);
    QVERIFY(node->state().checkable);
    QVERIFY(!node->state().checked);

    QVERIFY(act(node, QAccessibleActionInterface::toggleAction()));
    // Waits for the panel first; only then are the state and the checked flag compared.
    QTRY_VERIFY(config().palettePanel()->isVisible());
    QVERIFY(state().paletteOpen());
    QVERIFY(node->state().checked);

    QVERIFY(act(node, QAccessibleActionInterface::toggleAction()));
    QTRY_VERIFY(!config().palettePanel()->isVisible());
    QVERIFY(!state().paletteOpen());
    QVERIFY(!node->state().checked);

    // And a change made elsewhere shows in the checked state.
    state().togglePalette();
    QTRY_VERIFY(config().palettePanel()->isVisible());
    QVERIFY(node->state().checked);
}

// The columns are what to prepare, the object name of the button, the key, and the word that
// happened() checks. An empty setup means the plain window.
void TestAccessibility::enterActivatesButtons_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Serial Com") << QString() << u"serialCom"_s << int(Qt::Key_Return) << u"route:Serial connection"_s;
    QTest::newRow("palette toggle") << QString() << u"paletteToggle"_s << int(Qt::Key_Return) << u"palette"_s;
    QTest::newRow("Upload") << QString() << u"upload"_s << int(Qt::Key_Return) << u"route:No Data For Upload"_s;
    QTest::newRow("Upload, keypad Enter") << QString() << u"upload"_s << int(Qt::Key_Enter)
                                          << u"route:No Data For Upload"_s;
    QTest::newRow("port selector") << u"drawer"_s << u"portDropDown"_s << int(Qt::Key_Return) << u"portMenu"_s;
    QTest::newRow("Connect") << u"drawer"_s << u"connect"_s << int(Qt::Key_Return) << u"portOpen"_s;
    // Needs a chosen port, because the expected flasher output contains it.
    QTest::newRow("Upload Firmware") << u"drawer port"_s << u"uploadFirmware"_s << int(Qt::Key_Return)
                                     << u"flasher"_s;
    QTest::newRow("Show Log") << u"drawer"_s << u"showLog"_s << int(Qt::Key_Return) << u"route:Log"_s;
    // Enter on a card's name button is the button's, not the card's (which
    // would open the pin editor).
    QTest::newRow("card's name button") << u"relay"_s << u"nameButton"_s << int(Qt::Key_Return) << u"route:Name"_s;
}

// Checks one effect without waiting, so it serves both as the "not yet" test before the key and as
// the condition polled after it.
bool TestAccessibility::happened(const QString &effect)
{
    if (effect.startsWith(u"route:"))
        return topmost() && topmost()->accessibleName() == effect.mid(6);
    if (effect == u"palette")
        return state().paletteOpen() && config().palettePanel()->isVisible();
    if (effect == u"portMenu") {
        auto *dropDown = config().drawer()->findChild<PortDropDown *>();
        // Before the first opening there may be no menu at all, so it is tested before its
        // visibility.
        return dropDown->menu() && dropDown->menu()->isVisible();
    }
    if (effect == u"portOpen")
        return state().portOpen();
    if (effect == u"flasher") // the flasher prints its arguments
        return m_app->services().messages.value() == u"-port "_s + extraPort;
    return false;
}

void TestAccessibility::enterActivatesButtons()
{
    QFETCH(QString, setup);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, effect);
    // Covers both "drawer" and "drawer port"; the second also chooses the port below.
    if (setup.startsWith(u"drawer"))
        QVERIFY(open(u"drawer"_s));
    if (setup == u"drawer port")
        state().choosePort(extraPort);
    if (setup == u"relay")
        QVERIFY(addRelays(1));
    // Searched by the common base class, as the table mixes tool buttons, push buttons and the
    // port drop-down.
    auto *button = config().findChild<QAbstractButton *>(control);
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible());
    button->setFocus(Qt::TabFocusReason);
    // Without the focus the key would prove nothing about keyboard use.
    QTRY_VERIFY(button->hasFocus());
    // The effect must not be there yet, or the check after the key would pass without the key
    // doing anything.
    QVERIFY(!happened(effect));

    QTest::keyClick(button, Qt::Key(key));
    QTRY_VERIFY(happened(effect));
}

void TestAccessibility::portSelectorShowsTheChosenPort()
{
    QVERIFY(open(u"drawer"_s));
    auto *dropDown = config().drawer()->findChild<PortDropDown *>();
    QAccessibleInterface *node = accessible(dropDown);
    QCOMPARE(node->role(), QAccessible::ComboBox);
    QCOMPARE(node->text(QAccessible::Name), u"Serial port"_s);
    QCOMPARE(node->text(QAccessible::Value), QString()); // no port chosen yet
    QVERIFY(node->state().collapsed);

    // The menu of ports opens under the drop-down, inside the window's tree.
    QVERIFY(act(node, QAccessibleActionInterface::showMenuAction()));
    QTRY_VERIFY(dropDown->menu() && dropDown->menu()->isVisible());
    QVERIFY(node->state().expanded);
    QAccessibleInterface *menu = childWithRole(node, QAccessible::PopupMenu);
    QVERIFY(menu);
    // Compared with the drop-down's own menu, so that another popup with the same role does not
    // pass.
    QCOMPARE(menu->object(), dropDown->menu());
    QCOMPARE(menu->text(QAccessible::Name), u"Serial ports"_s);
    QVERIFY(reachable(windowNode(), menu));

    QAccessibleInterface *item = nullptr;
    for (int i = 0; i < menu->childCount(); ++i) {
        // A part of the name is enough, so an item may show more than the bare path. Other ports
        // of the machine can be in the list as well.
        if (menu->child(i)->text(QAccessible::Name).contains(extraPort))
            item = menu->child(i);
    }
    QVERIFY(item);
    QVERIFY(act(item, QAccessibleActionInterface::pressAction()));
    // Only the chosen port is waited for; the menu must be closed by the time it is set.
    QTRY_VERIFY(state().portName().contains(extraPort));
    QVERIFY(!dropDown->menu()->isVisible());
    QVERIFY(node->state().collapsed);
    QTRY_VERIFY(node->text(QAccessible::Value).contains(extraPort));
    QCOMPARE(node->text(QAccessible::Value), dropDown->text());
    // Read as text too, as AT-SPI readers read a drop-down's value.
    QAccessibleTextInterface *text = node->textInterface();
    QVERIFY(text);
    // Reads the full range, from 0 to the character count, which has to equal what the drop-down
    // shows.
    QCOMPARE(text->text(0, text->characterCount()), dropDown->text());
    // Choosing a port changes the value only; the name stays the control's label.
    QCOMPARE(node->text(QAccessible::Name), u"Serial port"_s);
}

// The first column is a word for open(). The last name is made from the entry: a new relay is
// called "Switch" and is of type "Relay", which gives "Remove Switch, Relay".
void TestAccessibility::routesAreNamedModalAndInTheWindowTree_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("message") << u"message"_s << int(QAccessible::AlertMessage) << u"No Data For Upload"_s;
    QTest::newRow("done") << u"done"_s << int(QAccessible::AlertMessage) << u"Uploading Done!"_s;
    QTest::newRow("drawer") << u"drawer"_s << int(QAccessible::Dialog) << u"Serial connection"_s;
    QTest::newRow("log") << u"log"_s << int(QAccessible::Dialog) << u"Log"_s;
    QTest::newRow("pin editor") << u"pins"_s << int(QAccessible::Dialog) << u"Add Device"_s;
    QTest::newRow("name dialog") << u"name"_s << int(QAccessible::Dialog) << u"Name"_s;
    QTest::newRow("remove dialog") << u"remove"_s << int(QAccessible::Dialog) << u"Remove Switch, Relay"_s;
}

void TestAccessibility::routesAreNamedModalAndInTheWindowTree()
{
    QFETCH(QString, what);
    QFETCH(int, role);
    QFETCH(QString, name);
    QVERIFY(open(what));
    // Waits for the name and not just for any route: for the log, the drawer is already open
    // beneath it and would be found first.
    QTRY_VERIFY(topmost() && topmost()->accessibleName() == name);
    QAccessibleInterface *node = accessible(topmost());
    QCOMPARE(int(node->role()), role);
    QCOMPARE(node->text(QAccessible::Name), name);
    QVERIFY(node->state().modal);
    QVERIFY(!node->state().invisible);
    // Both directions are needed: a reader finds the route by going down from the window and
    // leaves it by going up through the parents.
    QVERIFY(reachable(windowNode(), node));
    QVERIFY(underRoot(node, windowNode()));
    // The focus is inside it, where a screen reader starts reading.
    QVERIFY(topmost()->isAncestorOf(QApplication::focusWidget()));
}

void TestAccessibility::fileDialogsBelongToTheWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::newRow("save") << u"save"_s << u"Save Ixo File"_s;
    QTest::newRow("load") << u"load"_s << u"Load Ixo File"_s;
}

void TestAccessibility::fileDialogsBelongToTheWindow()
{
    // A file dialog is a window of its own: a named dialog whose transient
    // parent is the main window, so it stays with it and is announced as
    // the window's dialog.
    QFETCH(QString, button);
    QFETCH(QString, title);
    QVERIFY(act(accessible(config().appBarButton(button)), QAccessibleActionInterface::pressAction()));
    QFileDialog *dialog = nullptr;
    // The search is repeated on each try, since the dialog may not exist yet right after the
    // press.
    QTRY_VERIFY((dialog = config().findChild<QFileDialog *>()) && dialog->isVisible());
    QAccessibleInterface *node = accessible(dialog);
    QCOMPARE(node->role(), QAccessible::Dialog);
    QCOMPARE(node->text(QAccessible::Name), title);
    // A widget has a window handle only once its native window exists; the next line uses it.
    QVERIFY(dialog->windowHandle());
    QCOMPARE(dialog->windowHandle()->transientParent(), m_app->homePage()->windowHandle());
    // Closes the dialog, so it is not left open when cleanup() destroys the window.
    dialog->reject();
}

void TestAccessibility::busyDialogSaysWhatItWaitsFor()
{
    // Opens the busy dialog straight from the state, without a device or an upload under way.
    state().IXOAlertloding();
    QTRY_VERIFY(topmost());
    QAccessibleInterface *dialog = accessible(topmost());
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), u"Busy"_s);
    QVERIFY(underRoot(dialog, windowNode()));
    // The focus rests on the spinner: a busy progress bar that says why.
    QAccessibleInterface *spinner = accessible(QApplication::focusWidget());
    QVERIFY(spinner);
    QCOMPARE(spinner->role(), QAccessible::ProgressBar);
    QCOMPARE(spinner->text(QAccessible::Name), u"Uploading, please wait"_s);
    QVERIFY(spinner->state().busy);
    QVERIFY(spinner->state().focused);
    // Searched from the dialog and not from the window, which shows that the spinner belongs to
    // this dialog.
    QVERIFY(reachable(dialog, spinner));
}

void TestAccessibility::selectorMenuHangsUnderItsSelector()
{
    QVERIFY(open(u"pins"_s));
    QTRY_VERIFY(topmost() && topmost()->accessibleName() == u"Add Device");
    SelectorBox *pinOutput = nullptr;
    // The editor can hold several selectors; the accessible name tells which one is meant.
    for (SelectorBox *box : topmost()->findChildren<SelectorBox *>()) {
        if (box->accessibleName() == u"Pin Output")
            pinOutput = box;
    }
    QVERIFY(pinOutput);
    QAccessibleInterface *selector = accessible(pinOutput);
    QCOMPARE(selector->role(), QAccessible::ComboBox);
    // The pin a new relay starts with, so the later change to 12 is a real change.
    QCOMPARE(selector->text(QAccessible::Value), u"5"_s);
    QVERIFY(reachable(windowNode(), selector));

    QVERIFY(act(selector, QAccessibleActionInterface::showMenuAction()));
    QTRY_VERIFY(pinOutput->menu());
    QAccessibleInterface *menu = childWithRole(selector, QAccessible::PopupMenu);
    QVERIFY(menu);
    QCOMPARE(menu->object(), pinOutput->menu());
    QCOMPARE(menu->text(QAccessible::Name), u"Pin Output"_s);
    // The menu's parent has to be the selector itself; underRoot() alone would accept a menu that
    // hangs anywhere in the window.
    QCOMPARE(menu->parent()->object(), pinOutput);
    QVERIFY(underRoot(menu, windowNode()));
    QVERIFY(reachable(windowNode(), menu));
    QVERIFY(selector->state().expanded);

    // Picking an item through its action stores the pin, and the selector's
    // value follows.
    const int twelve = int(pinOutput->menu()->texts().indexOf(u"12"_s));
    // indexOf() gives -1 when the text is missing, which must not reach item() below.
    QVERIFY(twelve >= 0);
    QVERIFY(act(accessible(pinOutput->menu()->item(twelve)), QAccessibleActionInterface::pressAction()));
    QTRY_COMPARE(selector->text(QAccessible::Value), u"12"_s);
    // The choice has to arrive in the stored entry as well as on screen: 12 is 0c in hexadecimal,
    // the third byte of this text.
    QCOMPARE(entryText(state().deviceList()[0], "data").value_or(QString()), u"02010c0d00c800"_s);
    QVERIFY(selector->state().collapsed);
}

void TestAccessibility::iconMenuHangsUnderTheIcon()
{
    QVERIFY(addRelays(1));
    QWidget *icon = card(0)->card()->icon();
    QAccessibleInterface *node = accessible(icon);
    QCOMPARE(node->role(), QAccessible::Button);
    QCOMPARE(node->text(QAccessible::Name), u"Icon"_s);
    QVERIFY(act(node, QAccessibleActionInterface::pressAction()));
    QAccessibleInterface *menu = nullptr;
    // The menu is looked up anew on each try, as it may appear after the press has returned. The
    // inner brackets mark the assignment as intended.
    QTRY_VERIFY((menu = childWithRole(node, QAccessible::PopupMenu)));
    QCOMPARE(menu->text(QAccessible::Name), u"Icons"_s);
    QCOMPARE(menu->parent()->object(), icon);
    QVERIFY(reachable(windowNode(), menu));
}

void TestAccessibility::cardActionsEditAndRemove()
{
    // Three cards, with the middle one under test, so that acting on the first or the last card by
    // mistake would show.
    QVERIFY(addRelays(3));
    QAccessibleInterface *second = accessible(card(1));
    QCOMPARE(second->role(), QAccessible::ListItem);
    QCOMPARE(second->parent()->role(), QAccessible::List);
    QCOMPARE(second->parent()->indexOfChild(second), 1);
    QCOMPARE(second->text(QAccessible::Name), u"Switch, Relay"_s);
    QVERIFY(second->text(QAccessible::Description).contains(u"Pin Output:5"_s));
    QAccessibleActionInterface *actions = second->actionInterface();
    QCOMPARE(actions->keyBindingsForAction(removeActionName()), QStringList{u"Delete"_s});
    QVERIFY(!actions->localizedActionDescription(removeActionName()).isEmpty());

    // Press: the pin editor of this card.
    QSignalSpy edit(&config(), &Config::editRequested);
    QVERIFY(act(second, QAccessibleActionInterface::pressAction()));
    QTRY_VERIFY(topmost() && topmost()->accessibleName() == u"Add Device");
    QCOMPARE(edit.count(), 1);
    // The signal carries the position counted from 0, so the second card gives 1.
    QCOMPARE(edit.at(0).at(0).toInt(), 1);
    QVERIFY(config().routes().closeTopmost());
    // The editor must be gone first, or the wait for a topmost route below could find it instead
    // of the remove dialog.
    QTRY_COMPARE(config().routes().count(), 0);

    // Remove: the remove dialog, whose button removes this card's entry.
    state().applyName(1, u"Hall"_s);
    QTRY_COMPARE(second->text(QAccessible::Name), u"Hall, Relay"_s);
    QVERIFY(act(second, removeActionName()));
    QTRY_VERIFY(topmost());
    auto *button = topmost()->findChild<QToolButton *>(u"removeButton"_s);
    QAccessibleInterface *remove = accessible(button);
    QCOMPARE(remove->text(QAccessible::Name), u"Remove Hall, Relay"_s);
    QVERIFY(act(remove, QAccessibleActionInterface::pressAction()));
    QTRY_COMPARE(state().deviceList().size(), size_t(2));
    // Two entries named "Switch" are left, so the one called "Hall" was removed and not a
    // neighbour.
    for (const DeviceEntry &entry : state().deviceList())
        QCOMPARE(entryText(entry, "name").value_or(QString()), u"Switch"_s);
    // Removing the entry has to close the dialog as well.
    QCOMPARE(config().routes().count(), 0);
}

void TestAccessibility::removeDialogNamesTheEntry()
{
    QVERIFY(addRelays(2));
    // The first entry is renamed but the second is removed, so a dialog that took its name from
    // the wrong entry would say "Hall".
    state().applyName(0, u"Hall"_s);
    QTRY_COMPARE(card(0)->accessibleName(), u"Hall, Relay"_s);
    // Opened with the Delete key here, where cardActionsEditAndRemove() uses the action; both have
    // to lead to the dialog.
    card(1)->setFocus();
    QTest::keyClick(card(1), Qt::Key_Delete);
    QTRY_VERIFY(topmost());
    auto *button = topmost()->findChild<QToolButton *>(u"removeButton"_s);
    QCOMPARE(button->toolTip(), u"Remove Switch, Relay"_s);
    QCOMPARE(accessible(button)->text(QAccessible::Name), u"Remove Switch, Relay"_s);
    QCOMPARE(accessible(topmost())->text(QAccessible::Name), u"Remove Switch, Relay"_s);
    // On screen it is still the red icon alone.
    QVERIFY(button->text().isEmpty());
    QCOMPARE(button->iconSize(), QSize(50, 50));
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

void TestAccessibility::longListReadsItsCardsThenThePageBar()
{
    // A loaded file of 150 entries: the first page's cards are the list's
    // items from the first on, and the bar that moves between pages follows.
    state().replaceDeviceList(DeviceList(150, DeviceEntry{{"data", "0201050d00c800"}, {"name", "Lamp"}}));
    QAccessibleInterface *list = accessible(config().cardPanel()->list());
    // The page bar counts as one more child after the cards. Of 150 entries the second page below
    // shows 50, so a full page is 100 cards and the list has 101 children.
    QTRY_COMPARE(list->childCount(), CardList::PageSize + 1);
    QCOMPARE(list->child(0)->object(), card(0));
    QCOMPARE(list->indexOfChild(accessible(card(1))), 1);
    // The last card of the page, next to the bar, is where an index that is off by one would show.
    QCOMPARE(list->indexOfChild(accessible(card(CardList::PageSize - 1))), CardList::PageSize - 1);
    QAccessibleInterface *bar = list->child(CardList::PageSize);
    QCOMPARE(bar->object(), config().cardPanel()->list()->pageBar());
    QCOMPARE(list->indexOfChild(bar), CardList::PageSize);
    QVERIFY(underRoot(bar, windowNode()));

    // Next entries, pressed through the bus: the last 50 cards, then the bar.
    QAccessibleInterface *next = nullptr;
    // The bar's buttons are told apart by their accessible names, as a reader would do it.
    for (int i = 0; i < bar->childCount(); ++i) {
        if (bar->child(i)->text(QAccessible::Name) == u"Next entries")
            next = bar->child(i);
    }
    QVERIFY(next);
    QVERIFY(act(next, QAccessibleActionInterface::pressAction()));
    // The 50 cards that are left and the bar.
    QTRY_COMPARE(list->childCount(), 51);
    // card() counts through the whole list while child() counts on the page shown, so the page's
    // first child is the card at position PageSize.
    QCOMPARE(list->child(0)->object(), card(CardList::PageSize));
    QCOMPARE(list->child(50)->object(), bar->object());

    // A short list again: the cards alone.
    DeviceList shorter = state().deviceList();
    // Keeps the first three entries. The second page, still showing, no longer exists then, so the
    // list has to go back to the first.
    shorter.resize(3);
    state().replaceDeviceList(shorter);
    // Three entries fit on one page, so the bar is no longer among the children.
    QTRY_COMPARE(list->childCount(), 3);
    QCOMPARE(list->child(2)->object(), card(2));
}

// Supplies main(), which creates the application object and runs the test slots in the order of
// their declaration, with init() and cleanup() around each.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
