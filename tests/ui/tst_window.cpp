/*
 * Drives the main window by clicks, keys and direct calls on its state, then reads the outcome
 * from the state, the cards and the stack of routes laid over the window. Qt Test calls init and
 * cleanup around each test row, so a row starts with a new MyApp and an empty device list. Tests
 * fill that list through the palette or from a file made by writeIxoFile. QTRY macros run the
 * event loop where the widgets follow the state later; a plain check after a call means the effect
 * must be there when the call returns.
 */
#include "app/appservices.h"
#include "app/configstate.h"
#include "files/ixofile.h"
#include "link/messages.h"
#include "ui/cards.h"
#include "ui/config.h"
#include "ui/dialogs.h"
#include "ui/drawer.h"
#include "ui/elidedlabel.h"
#include "ui/logview.h"
#include "ui/palette.h"
#include "ui/routes.h"
#include "ui/window.h"

#include <QAccessible>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "../support/flasherscript.h"
#include "../support/statefixture.h"

class TestWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void windowSetUp();
    void appBar_data();
    void appBar();
    void paletteToggleAndThreeTaps();
    void paletteAddButtonAddsOne();
    void cardsFollowTheList();
    void removeDialog();
    void removeDialogTapOutside();
    void busyDialogClosedByTap();
    void fileDialogsLeaveTheWindowUsable_data();
    void fileDialogsLeaveTheWindowUsable();
    void fileLoadedUnderAnEditorClosesIt_data();
    void fileLoadedUnderAnEditorClosesIt();
    void deviceEventLeavesTheServersAnswer();
    void uploadOfAnEmptyListShowsTheMessage();
    void messagesCut_data();
    void messagesCut();
    void drawerSwapsConnectionButtons();
    void drawerPortChoiceClearsPortOpen();
    void drawerFlashProgress();
    void logViewShowsConsoleLines();
    void escapeClosesDrawer();
    void loadFileAtStart();
    void longFileShownAPageAtATime();

private:
    // Reaches through m_app, so it is valid just between init and cleanup. Tests ask again for
    // what they need instead of keeping it in members.
    Config &config() { return *m_app->homePage()->config(); }
    ConfigState &state() { return config().state(); }
    void addRows(const QStringList &names);
    // An .ixo file of `list` in the test's folder, enciphered as the window
    // reads it; "" when it could not be written.
    QString writeIxoFile(const QString &name, const DeviceList &list);

    // Shared by the tests of a run, unlike m_app, so files written by one test are still there for
    // the next. Being declared before m_app, it is also destroyed after it.
    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_app;
};

void TestWindow::init()
{
    QVERIFY(m_dir.isValid());
    const QString ini = m_dir.filePath(QStringLiteral("settings.ini"));
    // The empty environment keeps the variables of the machine running the test out of what
    // loadSettings is given.
    auto services = std::make_unique<AppServices>(loadSettings(ini, QProcessEnvironment()), Console::Echo::None);
    // The services move into the app here; from now on tests reach them through m_app->services().
    m_app = std::make_unique<MyApp>(std::move(services));
    m_app->setUpWindow();
    // Mouse clicks, focus and visibility checks need a window that is really on screen. When this
    // fails, Qt Test skips the test body.
    QVERIFY(QTest::qWaitForWindowExposed(m_app->homePage()));
}

void TestWindow::cleanup()
{
    // Qt Test calls this after a failed test as well, so a window left with open dialogs does not
    // reach the next one.
    m_app.reset();
}

// Clicks the add button of the palette row whose accessible name matches, name by name, so the
// entries land in the list in the order given. A name that matches no row is passed over without
// an error, which is why callers check the card count afterwards.
void TestWindow::addRows(const QStringList &names)
{
    for (const QString &name : names) {
        const auto rows = config().palettePanel()->findChildren<PaletteRow *>();
        for (PaletteRow *row : rows) {
            if (row->accessibleName() == name)
                row->findChild<QToolButton *>(QStringLiteral("addButton"))->click();
        }
    }
}

QString TestWindow::writeIxoFile(const QString &name, const DeviceList &list)
{
    // The key and iv come from the app's own settings, and fileCipher is dereferenced unchecked,
    // so those settings must hold a cipher.
    const Result<QString> text = deviceListToIxo(list, m_app->services().settings.fileCipher->key,
                                                     m_app->services().settings.fileCipher->iv);
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // The order matters: text is read just when it holds a value, and the write is tried just on
    // an open file.
    if (!text || !file.open(QIODevice::WriteOnly) || file.write(text->toUtf8()) < 0)
        return QString();
    // The QFile closes as the function returns, which flushes its buffer, so the caller can load
    // the path straight away.
    return path;
}

void TestWindow::windowSetUp()
{
    MyHomePage *window = m_app->homePage();
    QCOMPARE(window->windowTitle(), QStringLiteral("IXO Config"));
    QCOMPARE(window->windowIcon().availableSizes(), (QList<QSize>{QSize(48, 48), QSize(128, 128)}));
    QCOMPARE(window->minimumSize(), QSize(1000, 800));
    // Compared with >= because the window may come up larger than its minimum.
    QVERIFY(window->width() >= 1000 && window->height() >= 800);
    // Below the minimum of 1000 by 800 on both sides, so the request must be held to it.
    window->resize(600, 500);
    QVERIFY(window->width() >= 1000 && window->height() >= 800);
    window->resize(1300, 900);
    // The window system may apply a new size later, so this waits for it.
    QTRY_COMPARE(window->size(), QSize(1300, 900));
    QVERIFY(!(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)));
}

void TestWindow::appBar_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("accessible");
    // The palette button has no tooltip, so its accessible name has to be set on its own; the
    // other rows use one text for both.
    QTest::newRow("palette") << QStringLiteral("paletteToggle") << QString() << QStringLiteral("Device palette");
    QTest::newRow("save") << QStringLiteral("save") << QStringLiteral("Save Ixo File") << QStringLiteral("Save Ixo File");
    QTest::newRow("load") << QStringLiteral("load") << QStringLiteral("Load Ixo File") << QStringLiteral("Load Ixo File");
    QTest::newRow("serial") << QStringLiteral("serialCom") << QStringLiteral("Serial Com") << QStringLiteral("Serial Com");
}

void TestWindow::appBar()
{
    QFETCH(QString, object);
    QFETCH(QString, tooltip);
    QFETCH(QString, accessible);
    QToolButton *button = config().appBarButton(object);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), tooltip);
    QVERIFY(!button->icon().isNull());
    QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), accessible);
    // TabFocus is one bit of the policy, so a stronger policy that includes it passes as well.
    QVERIFY(button->focusPolicy() & Qt::TabFocus);

    // The upload button is found by object name in the whole page, not through appBarButton, and
    // is checked again with each row.
    auto *upload = config().findChild<QToolButton *>(QStringLiteral("upload"));
    QCOMPARE(upload->toolTip(), QStringLiteral("Upload"));
    QCOMPARE(QAccessible::queryAccessibleInterface(upload)->text(QAccessible::Name), QStringLiteral("Upload"));
}

void TestWindow::paletteToggleAndThreeTaps()
{
    QToolButton *toggle = config().appBarButton(QStringLiteral("paletteToggle"));
    PalettePanel *palette = config().palettePanel();
    CardPanel *cards = config().cardPanel();
    // Taken while the palette is closed, to compare with once it has closed again.
    const int fullWidth = cards->width();
    QVERIFY(!palette->isVisible());

    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(state().paletteOpen());
    QTRY_VERIFY(palette->isVisible());
    // The 8 pixels leave room for rounding: 200 beside 800 gives 0, and 198 beside 800 gives
    // exactly 8.
    QTRY_VERIFY(qAbs(palette->width() * 4 - cards->width()) <= 8); // 2 of 10 shares beside 8
    const auto rows = palette->findChildren<PaletteRow *>();
    QCOMPARE(rows.size(), 14);
    QCOMPARE(rows.first()->accessibleName(), QStringLiteral("Dht(temperature and humidity)"));
    QCOMPARE(rows.first()->height(), 50);

    PaletteRow *relay = rows.at(2);
    QCOMPARE(relay->accessibleName(), QStringLiteral("Relay(Relay or Digital Out)"));
    // Repeated taps on one row must add equal entries side by side, not merge them or drop the
    // later ones.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(relay, Qt::LeftButton, {}, QPoint(10, 25));
    QCOMPARE(state().deviceList().size(), size_t(3));
    // A missing "data" text becomes an empty string here, so it shows up as a failed comparison.
    for (const DeviceEntry &entry : state().deviceList())
        QCOMPARE(entryText(entry, "data").value_or(QString()), QStringLiteral("0201050d00c800"));
    QTRY_COMPARE(cards->list()->count(), 3);
    QVERIFY(palette->isVisible()); // choosing does not close the palette

    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!state().paletteOpen());
    QTRY_VERIFY(!palette->isVisible());
    // The cards must take back the whole width that the palette had used.
    QTRY_COMPARE(cards->width(), fullWidth);
}

void TestWindow::paletteAddButtonAddsOne()
{
    state().togglePalette();
    QTRY_VERIFY(config().palettePanel()->isVisible());
    const auto rows = config().palettePanel()->findChildren<PaletteRow *>();
    // Index 13 is the last of the 14 rows.
    auto *add = rows.at(13)->findChild<QToolButton *>(QStringLiteral("addButton"));
    // The button carries the name of its row, so a screen reader can tell the add buttons apart.
    QCOMPARE(QAccessible::queryAccessibleInterface(add)->text(QAccessible::Name), QStringLiteral("DS18b20"));
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(state().deviceList().size(), size_t(1));
    // The new entry gets a name of its own, not the "DS18b20" label of the palette row.
    QCOMPARE(entryText(state().deviceList().front(), "name").value_or(QString()), QStringLiteral("Temperature"));
    // Keyboard: Space on a focused row adds it once.
    rows.at(0)->setFocus();
    QTest::keyClick(rows.at(0), Qt::Key_Space);
    QCOMPARE(state().deviceList().size(), size_t(2));
}

void TestWindow::cardsFollowTheList()
{
    state().togglePalette();
    QTRY_VERIFY(config().palettePanel()->isVisible());
    addRows({QStringLiteral("Relay(Relay or Digital Out)"), QStringLiteral("Fan")});
    CardList *list = config().cardPanel()->list();
    QTRY_COMPARE(list->count(), 2);
    // value() gives an empty string when the card has fewer texts, so a short card fails the
    // comparison instead of reading past the end.
    QCOMPARE(list->item(0)->card()->texts().value(3), QStringLiteral("Pin Output:5"));
    // The spy has to exist before the click, since it records just the signals sent after it is
    // made.
    QSignalSpy edit(&config(), &Config::editRequested);
    QTest::mouseClick(list->item(1), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(edit.count(), 1);
    // The signal's first argument is the position in the list, counted from 0, so the second card
    // gives 1.
    QCOMPARE(edit.at(0).at(0).toInt(), 1);
    // Replaces the data of entry 0. The text differs from the relay's first data in its third pair
    // alone, 05 becoming 06, and the card goes from "Pin Output:5" to "Pin Output:6".
    state().Callback(QStringLiteral("0201060d00c800"), 0);
    QTRY_COMPARE(list->item(0)->card()->texts().value(3), QStringLiteral("Pin Output:6"));
}

void TestWindow::removeDialog()
{
    state().togglePalette();
    QTRY_VERIFY(config().palettePanel()->isVisible());
    addRows({QStringLiteral("Contact(Alarm Sensor)"), QStringLiteral("Relay(Relay or Digital Out)"),
             QStringLiteral("Fan")});
    CardList *list = config().cardPanel()->list();
    QTRY_COMPARE(list->count(), 3);

    // The button is pressed and held: the dialog opens from the hold, so the release is sent after
    // the route has appeared.
    QTest::mousePress(list->item(1), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(config().routes().count(), 1);
    // The release goes to the card under the dialog. It must neither close the dialog nor count as
    // a tap, so the topmost route is still the remove dialog.
    QTest::mouseRelease(list->item(1), Qt::LeftButton, {}, QPoint(5, 5));
    Route *route = config().routes().topmost();
    QCOMPARE(route->accessibleName(), QStringLiteral("Remove Switch, Relay"));
    auto *remove = route->findChild<QToolButton *>(QStringLiteral("removeButton"));
    QTest::mouseClick(remove, Qt::LeftButton);
    // A closed route leaves the count at once, even where its widget may go later.
    QCOMPARE(config().routes().count(), 0);
    QCOMPARE(state().deviceList().size(), size_t(2));
    // The middle entry was removed, so the former entries 0 and 2 remain, in their old order.
    QCOMPARE(entryText(state().deviceList()[0], "data").value_or(QString()), QStringLiteral("0101050d001100"));
    QCOMPARE(entryText(state().deviceList()[1], "data").value_or(QString()), QStringLiteral("0d010d0d001100"));
    QTRY_COMPARE(list->count(), 2);
}

void TestWindow::removeDialogTapOutside()
{
    state().togglePalette();
    QTRY_VERIFY(config().palettePanel()->isVisible());
    addRows({QStringLiteral("Contact(Alarm Sensor)"), QStringLiteral("Fan")});
    CardList *list = config().cardPanel()->list();
    QTRY_COMPARE(list->count(), 2);
    list->item(0)->setFocus();
    // The Delete key opens the same dialog without a hold, so the count is checked at once.
    QTest::keyClick(list->item(0), Qt::Key_Delete);
    QCOMPARE(config().routes().count(), 1);
    // A point near the corner of the route lies outside the dialog box; a tap there closes the
    // route and must leave the list alone.
    QTest::mouseClick(config().routes().topmost(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(config().routes().count(), 0);
    QCOMPARE(state().deviceList().size(), size_t(2));
}

void TestWindow::busyDialogClosedByTap()
{
    state().IXOAlertloding();
    QVERIFY(state().loadingOpen());
    QCOMPARE(config().routes().count(), 1);
    Route *route = config().routes().topmost();
    QVERIFY(route->findChild<Spinner *>());
    QCOMPARE(route->accessibleName(), QStringLiteral("Busy"));
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(10, 10));
    // Closing by tap must also clear the state's flag, or the state would go on reporting a busy
    // dialog that is gone.
    QVERIFY(!state().loadingOpen());
    QCOMPARE(config().routes().count(), 0);
}

void TestWindow::fileDialogsLeaveTheWindowUsable_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::newRow("save") << QStringLiteral("save") << QStringLiteral("Save Ixo File");
    QTest::newRow("load") << QStringLiteral("load") << QStringLiteral("Load Ixo File");
}

void TestWindow::fileDialogsLeaveTheWindowUsable()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QTest::mouseClick(config().appBarButton(button), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    // The assignment inside the condition is repeated at each poll, so dialog is set by the time
    // the check passes.
    QTRY_VERIFY((dialog = config().findChild<QFileDialog *>()) && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), title);
    // A modal dialog would block the palette click that follows.
    QVERIFY(!QApplication::activeModalWidget());
    // The window still takes input while the dialog is open.
    QTest::mouseClick(config().appBarButton(QStringLiteral("paletteToggle")), Qt::LeftButton);
    QVERIFY(state().paletteOpen());
    dialog->reject();
}

void TestWindow::fileLoadedUnderAnEditorClosesIt_data()
{
    QTest::addColumn<QString>("editor");
    QTest::newRow("pin editor") << QStringLiteral("pins");
    QTest::newRow("name dialog") << QStringLiteral("name");
    QTest::newRow("remove dialog") << QStringLiteral("remove");
}

void TestWindow::fileLoadedUnderAnEditorClosesIt()
{
    // The file holds a DHT sensor where the window's list has a relay.
    QFETCH(QString, editor);
    const QString dhtData = QStringLiteral("0001050d00c800");
    DeviceEntry dht = DeviceEntry::object();
    setEntryText(dht, "data", dhtData);
    setEntryText(dht, "name", QStringLiteral("Dht"));
    // Written before the load dialog opens, because the file must exist when it is selected there.
    const QString path = writeIxoFile(QStringLiteral("dht.ixo"), {dht});
    QVERIFY(!path.isEmpty());

    state().togglePalette();
    QTRY_VERIFY(config().palettePanel()->isVisible());
    addRows({QStringLiteral("Relay(Relay or Digital Out)")});
    CardList *list = config().cardPanel()->list();
    QTRY_COMPARE(list->count(), 1);

    // The load dialog is opened, then an editor for the relay over the window.
    QTest::mouseClick(config().appBarButton(QStringLiteral("load")), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = config().findChild<QFileDialog *>()) && dialog->isVisible());
    if (editor == u"pins") {
        QTest::mouseClick(list->item(0), Qt::LeftButton, {}, QPoint(5, 5));
    } else if (editor == u"name") {
        // Sends the signal directly, in place of working through the card's own controls, to open
        // the name dialog for entry 0.
        Q_EMIT config().propertyRequested(0, QStringLiteral("name"));
    } else {
        list->item(0)->setFocus();
        QTest::keyClick(list->item(0), Qt::Key_Delete);
    }
    // The file dialog is not a route, so the one counted here is the editor.
    QCOMPARE(config().routes().count(), 1);

    // The file is picked while the editor is open: the editor was opened for
    // an entry that is gone, so it closes and the loaded list stays as read.
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog. Being virtual, the call through
    // the base class still runs the file dialog's version.
    static_cast<QDialog *>(dialog)->accept(); // the "Open" button
    QCOMPARE(state().deviceList().size(), size_t(1));
    QCOMPARE(entryText(state().deviceList()[0], "data").value_or(QString()), dhtData);
    // The editor may close a little later than the list changes, hence the wait.
    QTRY_COMPARE(config().routes().count(), 0);
    // Checked a second time because an editor that wrote its values back on closing would put the
    // relay's data over the loaded DHT entry.
    QCOMPARE(state().deviceList().size(), size_t(1));
    QCOMPARE(entryText(state().deviceList()[0], "data").value_or(QString()), dhtData);
}

void TestWindow::deviceEventLeavesTheServersAnswer()
{
    // A refusing server's answer is shown over the busy dialog; the device's
    // "configdone" then closes the busy dialog, not the answer, which shows
    // as the server wrote it.
    state().IXOAlertloding();
    // The body contains markup on purpose: a label that guessed its format would render the
    // heading and hide the tags.
    const QString body = QStringLiteral("<h1>502 Bad Gateway</h1>");
    config().showMessage(body);
    // The busy dialog lies below and the message on top, so closing the busy one means taking a
    // route from under another.
    QCOMPARE(config().routes().count(), 2);
    // Feeds the JSON in as if it had come from the serial port, so no device is needed.
    state().onChunk(QByteArrayLiteral(R"({"event":"configdone"})"));
    QVERIFY(state().configDone());
    QVERIFY(!state().loadingOpen());
    QCOMPARE(config().routes().count(), 1);
    auto *title = config().routes().topmost()->findChild<QLabel *>(QStringLiteral("title"));
    QVERIFY(title);
    QCOMPARE(title->text(), body);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    // With one route left, the missing spinner and the title above show that it is the message and
    // not the busy dialog.
    QVERIFY(!config().routes().topmost()->findChild<Spinner *>());
}

// Relies on init giving an empty list; the upload then ends in a message and must leave no busy
// dialog behind.
void TestWindow::uploadOfAnEmptyListShowsTheMessage()
{
    auto *upload = config().findChild<QToolButton *>(QStringLiteral("upload"));
    QTest::mouseClick(upload, Qt::LeftButton);
    QTRY_COMPARE(config().routes().count(), 1);
    auto *title = config().routes().topmost()->findChild<QLabel *>(QStringLiteral("title"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("No Data For Upload"));
    QVERIFY(!state().loadingOpen());
}

void TestWindow::messagesCut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("shown");
    const QString fifty = QString(50, u'a');
    QTest::newRow("empty") << 0 << QString();
    // Fifty characters is the longest text shown whole. With 51, the first 50 are kept and three
    // dots follow, 53 in all.
    QTest::newRow("50") << 50 << fifty;
    QTest::newRow("51") << 51 << fifty + QStringLiteral("...");
}

void TestWindow::messagesCut()
{
    QFETCH(int, length);
    QFETCH(QString, shown);
    // Set before the drawer opens, so the first check covers the text a new drawer starts with and
    // the last one covers a live change.
    m_app->services().messages.setValue(QString(length, u'a'));
    config().openDrawer();
    auto *inState = config().drawer()->findChild<ElidedLabel *>(QStringLiteral("inState"));
    QCOMPARE(inState->text(), shown);
    // Changes show at once while the drawer is open.
    m_app->services().messages.setValue(QStringLiteral("Writing at 0x00001000... (3 %)"));
    // This text has 30 characters, so it stays whole; the dots inside it are its own.
    QCOMPARE(inState->text(), QStringLiteral("Writing at 0x00001000... (3 %)"));
}

void TestWindow::drawerSwapsConnectionButtons()
{
    QTest::mouseClick(config().appBarButton(QStringLiteral("serialCom")), Qt::LeftButton);
    Drawer *drawer = config().drawer();
    QVERIFY(drawer);
    QCOMPARE(drawer->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(QAccessible::queryAccessibleInterface(drawer)->text(QAccessible::Name),
             QStringLiteral("Serial connection"));
    auto *header = drawer->findChild<QLabel *>(QStringLiteral("drawerHeader"));
    QCOMPARE(header->text(), QStringLiteral("Connect With IXO Device"));
    auto *connectButton = drawer->findChild<QPushButton *>(QStringLiteral("connect"));
    auto *disconnectButton = drawer->findChild<QPushButton *>(QStringLiteral("disconnect"));
    auto *refreshButton = drawer->findChild<QPushButton *>(QStringLiteral("refresh"));
    QVERIFY(connectButton->isVisible());
    QVERIFY(!disconnectButton->isVisible());
    QVERIFY(!refreshButton->isVisible());
    // No port has been chosen yet, so the drop-down has no text.
    QCOMPARE(drawer->findChild<QPushButton *>(QStringLiteral("portDropDown"))->text(), QString());

    // Connect on a port that is not there still offers Disconnect; then a
    // device's answer fills the identity rows.
    state().choosePort(QStringLiteral("/dev/ixo-no-such-port"));
    state().connect();
    // The last text is split at its first hyphen: "IXO1234" fills the device id row and
    // "a4:cf:12:00:11:22" the mac row.
    state().onChunk(getkeyAnswer(QStringLiteral("ESP32"), QStringLiteral("IXO1234-a4:cf:12:00:11:22")));
    QTRY_VERIFY(disconnectButton->isVisible());
    QVERIFY(refreshButton->isVisible());
    QVERIFY(!connectButton->isVisible());
    QTRY_COMPARE(drawer->findChild<QLabel *>(QStringLiteral("mac"))->text(), QStringLiteral("a4:cf:12:00:11:22"));
    QCOMPARE(drawer->findChild<QLabel *>(QStringLiteral("deviceId"))->text(), QStringLiteral("IXO1234"));
    // The device's answer fills the identity rows but must not overwrite the failure reported for
    // the port.
    QCOMPARE(drawer->findChild<ElidedLabel *>(QStringLiteral("portState"))->text(),
             QStringLiteral("Failed to open port"));
}

void TestWindow::drawerPortChoiceClearsPortOpen()
{
    // The drop-down offers the system's ports and these.
    m_app->services().settings.extraPorts = {QStringLiteral("COM3"), QStringLiteral("COM7")};
    state().choosePort(QStringLiteral("COM3"));
    state().connect();
    // Checked straight after connect(), with no real COM3 set up for it.
    QVERIFY(state().portOpen());
    config().openDrawer();
    Drawer *drawer = config().drawer();
    auto *dropDown = drawer->findChild<PortDropDown *>();
    // Sends the button's signal directly; the menu it opens is then waited for below.
    Q_EMIT dropDown->clicked();
    QMenu *menu = dropDown->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    const QList<QAction *> actions = menu->actions();
    QVERIFY(!actions.isEmpty());
    QAction *choice = actions.last();
    // The ports listed depend on the machine, so the name is read from the entry itself and the
    // checks below compare with that.
    const QString name = choice->text();
    choice->trigger();
    QCOMPARE(state().portName(), name);
    // Choosing a port ends the earlier connection in the state at once; the drop-down's text and
    // the Connect button follow later.
    QVERIFY(!state().portOpen());
    QTRY_COMPARE(dropDown->text(), name);
    QTRY_VERIFY(drawer->findChild<QPushButton *>(QStringLiteral("connect"))->isVisible());
}

void TestWindow::drawerFlashProgress()
{
    config().openDrawer();
    auto *progress = config().drawer()->findChild<QProgressBar *>(QStringLiteral("flashProgress"));
    QVERIFY(!progress->isVisible());
    // A flasher that prints 42 % and goes on until the test lets it end (or
    // ten seconds have passed).
    const QString gate = m_dir.filePath(QStringLiteral("flashed"));
    // The script prints one progress line and then polls for the gate file, which holds the flash
    // at 42 % while the bar is checked. Without the gate it could end before the bar was seen. The
    // path is in single quotes so that the shell takes a folder name with spaces as one word.
    m_app->services().settings.flasher = writeFlasherScript(
        m_dir, 1,
        "echo 'Writing at 0x00010000... (42 %)'\n"
        "i=0; while [ ! -e '" + gate.toUtf8() + "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done");
    state().choosePort(QStringLiteral("/dev/ixo-no-such-port"));
    state().uploadFirmware();
    QTRY_VERIFY(progress->isVisible());
    // The number comes from the "(42 %)" in the printed line, and is already set when the bar
    // appears.
    QCOMPARE(progress->value(), 42);
    // The script tests just that the file exists, so creating it empty is enough to let the
    // flasher end.
    QFile(gate).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 10000);
}

void TestWindow::logViewShowsConsoleLines()
{
    // Logged before the view exists, so the view must fill itself from the buffer when it opens.
    m_app->services().console.line(QStringLiteral("first line"));
    config().openDrawer();
    QTest::mouseClick(config().drawer()->findChild<QPushButton *>(QStringLiteral("showLog")), Qt::LeftButton);
    // The log lies over the drawer, which stays open below it.
    QCOMPARE(config().routes().count(), 2);
    auto *text = config().routes().topmost()->findChild<QPlainTextEdit *>(QStringLiteral("logText"));
    QVERIFY(text);
    QVERIFY(text->toPlainText().contains(QStringLiteral("first line")));
    m_app->services().console.line(QStringLiteral("second line"));
    QVERIFY(text->toPlainText().endsWith(QStringLiteral("second line")));
    // With the two lines above, this is at least 12 more than the buffer holds, so the oldest must
    // be dropped from both the buffer and the open view.
    for (int i = 0; i < LogBuffer::maxLines + 10; ++i)
        m_app->services().console.line(QStringLiteral("line %1").arg(i));
    QCOMPARE(config().log().lines().size(), LogBuffer::maxLines);
    QVERIFY(text->document()->blockCount() <= LogBuffer::maxLines);
}

void TestWindow::escapeClosesDrawer()
{
    config().openDrawer();
    QCOMPARE(config().routes().count(), 1);
    // The key is sent to the main window, not to the drawer, so Escape has to work wherever the
    // drawer is open.
    QTest::keyClick(m_app->homePage(), Qt::Key_Escape);
    QCOMPARE(config().routes().count(), 0);
    // The route is gone from the count at once, but drawer() turns null later.
    QTRY_VERIFY(!config().drawer());
}

void TestWindow::loadFileAtStart()
{
    DeviceEntry relay = DeviceEntry::object();
    setEntryText(relay, "data", QStringLiteral("0201050d00c800"));
    setEntryText(relay, "name", QStringLiteral("Hall"));
    setEntryText(relay, "Icon", QStringLiteral("71"));
    // The same entry is written twice, so equal entries must come back as two cards.
    const QString path = writeIxoFile(QStringLiteral("start.ixo"), {relay, relay});
    QVERIFY(!path.isEmpty());

    config().loadFile(path);
    QCOMPARE(state().deviceList().size(), size_t(2));
    // The cards are there for the next frame, not a later one.
    CardList *list = config().cardPanel()->list();
    // Checked without waiting, unlike after a palette click: a card built an event loop turn later
    // would fail here.
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(1)->isBuilt());
    QVERIFY(list->item(1)->isVisible());
    QCOMPARE(list->item(1)->card()->content().name, QStringLiteral("Hall"));
}

void TestWindow::longFileShownAPageAtATime()
{
    DeviceList list;
    for (int i = 0; i < 1000; ++i) {
        DeviceEntry relay = DeviceEntry::object();
        setEntryText(relay, "data", QStringLiteral("0201050d00c800"));
        setEntryText(relay, "name", QStringLiteral("Relay %1").arg(i + 1));
        list.push_back(relay);
    }
    const QString path = writeIxoFile(QStringLiteral("long.ixo"), list);
    QVERIFY(!path.isEmpty());
    config().loadFile(path);
    QCOMPARE(state().deviceList().size(), size_t(1000));
    CardList *cards = config().cardPanel()->list();
    // count() is the number of cards on the current page, not the number of entries, so it is 100
    // while the list holds 1000.
    QCOMPARE(cards->count(), CardList::PageSize);
    QCOMPARE(cards->findChild<QLabel *>(QStringLiteral("pageText"))->text(),
             QStringLiteral("Entries 1 to 100 of 1000"));

    // Next goes through the screen: the page shows the entries after.
    QTest::mouseClick(cards->findChild<QPushButton *>(QStringLiteral("nextPage")), Qt::LeftButton);
    // firstShown() counts from 0, so the second page starts at 100.
    QTRY_COMPARE(cards->firstShown(), 100);
    // item() takes the position in the whole list, not on the page. Names were numbered from 1, so
    // entry 100 is "Relay 101".
    QTRY_COMPARE(cards->item(100)->accessibleName(), QStringLiteral("Relay 101, Relay"));
    QSignalSpy edits(&config(), &Config::editRequested);
    QTest::mouseClick(cards->item(105), Qt::LeftButton, {}, QPoint(5, 5));
    // The request must carry the position in the list, 105, and not 5, the card's place on this
    // page.
    QCOMPARE(edits.at(0).at(0).toInt(), 105);

    // The file's text went to the console as one line; the log keeps it cut.
    QString content;
    for (const LogLine &line : config().log().lines()) {
        if (line.text.startsWith(QStringLiteral("File content: "))) {
            content = line.text;
            break;
        }
    }
    // The 40 extra characters leave room for the note that tells how much was cut. If no such line
    // was logged, content is empty and passes here, but fails the next check.
    QVERIFY(content.size() <= LogBuffer::maxLineLength + 40);
    QVERIFY(content.endsWith(QStringLiteral(" more characters)")));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"

