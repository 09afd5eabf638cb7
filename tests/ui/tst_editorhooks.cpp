/*
 * Opens the editors from the cards of a real window and checks that a choice made in them reaches
 * both the stored entry and the card. init() adds a relay and an analog sensor, and the tests
 * address them by position, 0 and 1. Editors and dialogs are found as the topmost route, the icon
 * menu as the application's active popup. The stored entry is compared at once, while the card is
 * given time to follow.
 */
#include "app/appservices.h"
#include "app/configstate.h"
#include "model/catalogue.h"
#include "ui/cards.h"
#include "ui/config.h"
#include "ui/icons.h"
#include "ui/pineditor.h"
#include "ui/popupmenu.h"
#include "ui/routes.h"
#include "ui/selectors.h"
#include "ui/window.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The cards of the real window open the pin editor and the property editors,
// and what they store shows on the cards at once.
class TestEditorHooks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tapOpensPinEditor();
    void nameButtonOpensDialogOfItsType();
    void iconOpensIconMenu();

private:
    Config &config() { return *m_app->homePage()->config(); }
    ConfigState &state() { return config().state(); }
    CardList *cards() { return config().cardPanel()->list(); }

    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_app;
};

void TestEditorHooks::init()
{
    QVERIFY(m_dir.isValid());
    // An empty environment is passed in, so variables of the test machine cannot change the
    // settings.
    auto services = std::make_unique<AppServices>(
        loadSettings(m_dir.filePath(u"settings.ini"_s), QProcessEnvironment()), Console::Echo::None);
    m_app = std::make_unique<MyApp>(std::move(services));
    m_app->setUpWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_app->homePage()));
    // The order matters: the relay becomes entry 0 and the analog sensor entry 1.
    for (const QString &name : {u"Relay(Relay or Digital Out)"_s, u"Analog Sensor"_s}) {
        const std::optional<CatalogueRow> row = catalogueRowByName(name);
        // Checked before the optional is dereferenced, so a renamed catalogue row fails here with
        // a clear place.
        QVERIFY(row);
        state().callback(paletteRowJson(*row));
    }
    // The cards appear after the state has changed. The tests use item(0) and item(1) without
    // checking them, so both must be there first.
    QTRY_COMPARE(cards()->count(), 2);
}

void TestEditorHooks::cleanup()
{
    m_app.reset();
}

void TestEditorHooks::tapOpensPinEditor()
{
    // Clicks near the corner and not in the centre, the default, where a child widget with its own
    // action could take the click.
    QTest::mouseClick(cards()->item(0), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(config().routes().count(), 1);
    auto *editor = qobject_cast<PinEditor *>(config().routes().topmost()->content());
    QVERIFY(editor);
    QCOMPARE(editor->position(), 0);
    QCOMPARE(editor->height(), config().routes().height() / 2);

    SelectorBox *output = editor->selector(u"Pin Output"_s);
    QVERIFY(output);
    QTest::mouseClick(output, Qt::LeftButton);
    PopupMenu *menu = output->menu();
    QVERIFY(menu);
    // Found by its text, so the test does not depend on where pin 14 stands in the menu.
    QTest::mouseClick(menu->item(menu->texts().indexOf(u"14"_s)), Qt::LeftButton);
    QCOMPARE(entryText(state().deviceList()[0], "data").value_or(QString()), u"02010e0d00c800"_s);
    QTRY_VERIFY(cards()->item(0)->card()->texts().contains(u"Pin Output:14"_s));
}

void TestEditorHooks::nameButtonOpensDialogOfItsType()
{
    auto *relayName = cards()->item(0)->card()->findChild<QPushButton *>(u"nameButton"_s);
    QVERIFY(relayName);
    QTest::mouseClick(relayName, Qt::LeftButton);
    QCOMPARE(config().routes().count(), 1);
    QCOMPARE(config().routes().topmost()->content()->objectName(), u"nameDialog"_s);
    // Escape goes to the main window and closes the topmost route. The count must be back at 0 for
    // the second dialog to be the one route open below.
    QTest::keyClick(m_app->homePage(), Qt::Key_Escape);
    QCOMPARE(config().routes().count(), 0);

    auto *analogName = cards()->item(1)->card()->findChild<QPushButton *>(u"nameButton"_s);
    QVERIFY(analogName);
    QTest::mouseClick(analogName, Qt::LeftButton);
    QCOMPARE(config().routes().count(), 1);
    QWidget *dialog = config().routes().topmost()->content();
    QCOMPARE(dialog->objectName(), u"analogDialog"_s);
    auto *kind = dialog->findChild<SelectorBox *>();
    QTest::mouseClick(kind, Qt::LeftButton);
    // The entry's data is rewritten by this choice alone, with no button to confirm it.
    QTest::mouseClick(kind->menu()->item(1), Qt::LeftButton); // "percentage"
    QCOMPARE(entryText(state().deviceList()[1], "data").value_or(QString()), u"0b00110d011100"_s);
    QTRY_VERIFY(cards()->item(1)->card()->texts().contains(u"Reverse:false"_s));
}

void TestEditorHooks::iconOpensIconMenu()
{
    auto *icon = cards()->item(0)->card()->findChild<IconView *>(u"icon"_s);
    QVERIFY(icon);
    QTest::mouseClick(icon, Qt::LeftButton);
    // The cast gives null when there is no popup or one of another type, and the next check
    // catches both.
    auto *menu = qobject_cast<PopupMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // With 84 icons the last index is 83, which is the one clicked below to cover the end of the
    // range.
    QCOMPARE(menu->count(), 84);
    QTest::mouseClick(menu->item(83), Qt::LeftButton);
    QCOMPARE(entryText(state().deviceList()[0], "Icon").value_or(QString()), u"83"_s);
    // Looks the icon view up again on each try and does not reuse the pointer from above, which
    // would dangle if the card had been rebuilt after the change.
    QTRY_COMPARE(cards()->item(0)->card()->findChild<IconView *>(u"icon"_s)->index(), 83);
}

QTEST_MAIN(TestEditorHooks)
#include "tst_editorhooks.moc"
