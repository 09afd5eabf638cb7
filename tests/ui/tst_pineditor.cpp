#include "ui/pineditor.h"
#include "ui/popupmenu.h"
#include "ui/routes.h"
#include "ui/selectors.h"

#include "../support/statefixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

// The pin editor sheet over a real window, driven through its selectors and
// menus, writing back through the state's Callback.
class TestPinEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void opensRelayOnEsp32();
    void menuSitsBelowSelectorAndPicks();
    void serialOutputStoresAndShows();
    void fiveBytePayloadExtendedOnFirstPick();
    void sixBytePayloadIgnoresByteSix();
    void serialSensorShowsOnlyTitle();
    void undecodableDataGivesNoRows();
    void usedPinsAreMarked();
    void menuByKeyboard();
    void menuClosedWithoutPickChangesNothing();
    void escapeAndTapOutsideClose_data();
    void escapeAndTapOutsideClose();
    void dragDownCloses();

private:
    PinEditor *open(int position);
    void pick(SelectorBox *box, const QString &label);
    QString data(int position) const;

    QWidget *m_window = nullptr;
    RouteHost *m_host = nullptr;
    std::unique_ptr<StateFixture> m_fixture;
    ConfigState *m_state = nullptr;
};

namespace {

DeviceEntry makeEntry(const char *data, const char *name)
{
    DeviceEntry e = DeviceEntry::object();
    e["data"] = data;
    e["name"] = name;
    e["Icon"] = "71";
    return e;
}

} // namespace

void TestPinEditor::init()
{
    m_window = new QWidget;
    m_window->resize(600, 500);
    m_window->move(0, 0);
    m_host = new RouteHost(m_window);
    m_fixture = std::make_unique<StateFixture>();
    m_state = &m_fixture->state;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestPinEditor::cleanup()
{
    delete m_window;
    m_state = nullptr;
    m_fixture.reset();
}

PinEditor *TestPinEditor::open(int position)
{
    Route *route = editpin(*m_host, *m_state, position);
    return route ? qobject_cast<PinEditor *>(route->content()) : nullptr;
}

void TestPinEditor::pick(SelectorBox *box, const QString &label)
{
    QVERIFY(box);
    QTest::mouseClick(box, Qt::LeftButton);
    PopupMenu *menu = box->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    const int index = menu->texts().indexOf(label);
    QVERIFY2(index >= 0, qPrintable(menu->texts().join(u'|')));
    QTest::mouseClick(menu->item(index), Qt::LeftButton);
    QTRY_VERIFY(!box->menu());
}

QString TestPinEditor::data(int position) const
{
    return entryText(m_state->deviceList()[size_t(position)], "data").value_or(QString());
}

void TestPinEditor::opensRelayOnEsp32()
{
    m_fixture->answerAsDevice(u"ESP32"_s);
    m_fixture->append(makeEntry("0201050d00c801", "Switch"));
    PinEditor *editor = open(0);
    QVERIFY(editor);
    QCOMPARE(m_fixture->lines.value(0), u"ESP32"_s);
    QCOMPARE(editor->height(), m_host->height() / 2);
    QCOMPARE(editor->geometry().bottom(), m_host->rect().bottom());
    auto *title = editor->findChild<QLabel *>(u"title"_s);
    QVERIFY(title);
    QCOMPARE(title->text(), u"Add Device"_s);
    QCOMPARE(title->font().family(), u"ABeeZee"_s);

    QStringList names;
    QStringList values;
    for (SelectorBox *box : editor->selectorBoxes()) {
        names << box->accessibleName();
        values << box->text();
        QCOMPARE(box->width(), 200);
        QCOMPARE(box->accessibleDescription(), box->text());
    }
    QCOMPARE(names, (QStringList{u"HIGH OR LOW"_s, u"Pin Output"_s, u"Pull Up OR Down For Input"_s, u"Input"_s,
                                 u"Input type"_s, u"LED"_s}));
    QCOMPARE(values, (QStringList{u"Active_LOW"_s, u"5"_s, u"Active_LOW"_s, u"13"_s, u"Push"_s, u"none"_s}));
    // Opening writes nothing.
    QCOMPARE(data(0), u"0201050d00c801"_s);
}

void TestPinEditor::menuSitsBelowSelectorAndPicks()
{
    m_fixture->answerAsDevice(u"ESP32"_s);
    m_fixture->append(makeEntry("0201050d00c801", "Switch"));
    PinEditor *editor = open(0);
    QVERIFY(editor);
    SelectorBox *level = editor->selector(u"HIGH OR LOW"_s);
    QVERIFY(level);
    QTest::mouseClick(level, Qt::LeftButton);
    PopupMenu *menu = level->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), level->mapToGlobal(QPoint(0, 50)));
    QCOMPARE(menu->texts(), (QStringList{u"Active_LOW"_s, u"Active_HIGH"_s}));
    QCOMPARE(menu->item(0)->height(), 48);
    QCOMPARE(menu->item(1)->accessibleName(), u"Active_HIGH"_s);

    QSignalSpy changed(m_state, &ConfigState::changed);
    QTest::mouseClick(menu->item(1), Qt::LeftButton);
    QCOMPARE(data(0), u"0201050d00c800"_s);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(level->text(), u"Active_HIGH"_s);
    QCOMPARE(m_fixture->lines.last(), u"0201050d00c800"_s);

    pick(editor->selector(u"LED"_s), u"4"_s);
    QCOMPARE(data(0), u"0201050d000400"_s);
    QCOMPARE(editor->selector(u"LED"_s)->text(), u"4"_s);
    pick(editor->selector(u"Input"_s), u"none"_s);
    QCOMPARE(data(0), u"020105c8000400"_s);
    QCOMPARE(editor->selector(u"Input"_s)->text(), u"none"_s);
}

void TestPinEditor::serialOutputStoresAndShows()
{
    m_fixture->answerAsDevice(u"ESP8266"_s);
    m_fixture->append(makeEntry("0401050d00c800", "Dimmer"));
    m_fixture->append(makeEntry("0301050d00c800", "RGB"));
    PinEditor *editor = open(0);
    QVERIFY(editor);
    pick(editor->selector(u"Pin Output"_s), u"Serial"_s);
    QCOMPARE(data(0), u"0401d20d00c800"_s);
    QCOMPARE(editor->selector(u"Pin Output"_s)->text(), u"Serial"_s);
    m_host->closeTopmost();

    PinEditor *rgb = open(1);
    QVERIFY(rgb);
    QVERIFY(!rgb->selector(u"Pin Output"_s)->choices().contains(u"Serial"_s));
}

void TestPinEditor::fiveBytePayloadExtendedOnFirstPick()
{
    m_fixture->append(makeEntry("0201050d01", "Switch"));
    PinEditor *editor = open(0);
    QVERIFY(editor);
    QCOMPARE(editor->payload().size(), 7);
    QCOMPARE(data(0), u"0201050d01"_s);
    QCOMPARE(editor->selector(u"HIGH OR LOW"_s)->text(), u"Active_HIGH"_s);
    pick(editor->selector(u"Pin Output"_s), u"14"_s);
    QCOMPARE(data(0), u"02010e0d010000"_s);
}

void TestPinEditor::sixBytePayloadIgnoresByteSix()
{
    m_fixture->append(makeEntry("0201050d00c8", "Switch"));
    PinEditor *editor = open(0);
    QVERIFY(editor);
    QCOMPARE(editor->payload().size(), 6);
    QSignalSpy changed(m_state, &ConfigState::changed);
    pick(editor->selector(u"HIGH OR LOW"_s), u"Active_LOW"_s);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(data(0), u"0201050d00c8"_s);
    QCOMPARE(editor->selector(u"HIGH OR LOW"_s)->text(), u"Active_HIGH"_s);
    QCOMPARE(editor->payload().size(), 6);
    // Other rows still work and keep the payload at 6 bytes.
    pick(editor->selector(u"Input type"_s), u"Switch"_s);
    QCOMPARE(data(0), u"0201050d01c8"_s);
}

void TestPinEditor::serialSensorShowsOnlyTitle()
{
    m_fixture->append(makeEntry("1001100d001100", "Sensor"));
    PinEditor *editor = open(0);
    QVERIFY(editor);
    QVERIFY(editor->selectorBoxes().isEmpty());
    QVERIFY(editor->findChildren<SelectorBox *>().isEmpty());
    QCOMPARE(editor->findChild<QLabel *>(u"title"_s)->text(), u"Add Device"_s);
}

void TestPinEditor::undecodableDataGivesNoRows()
{
    m_fixture->append(makeEntry("02010", "Switch"));
    PinEditor *editor = open(0);
    QVERIFY(editor);
    QVERIFY(!editor->decoded());
    QVERIFY(editor->selectorBoxes().isEmpty());
    QCOMPARE(m_fixture->lines.size(), 2);
    QVERIFY(m_fixture->lines.at(1).contains(u"02010"_s));
    QCOMPARE(data(0), u"02010"_s);
}

void TestPinEditor::usedPinsAreMarked()
{
    m_fixture->append(makeEntry("0001050d0b1100", "DHT"));
    m_fixture->append(makeEntry("02010e0d00c800", "Switch"));
    PinEditor *editor = open(1);
    QVERIFY(editor);
    SelectorBox *output = editor->selector(u"Pin Output"_s);
    QVERIFY(output->labels().contains(u"5 (used by DHT)"_s));
    QVERIFY(output->labels().contains(u"14"_s)); // its own pin is not marked
    QVERIFY(editor->selector(u"Input"_s)->labels().contains(u"5 (used by DHT)"_s));
    // The marking changes nothing that is stored: the pick stores the pin.
    pick(output, u"5 (used by DHT)"_s);
    QCOMPARE(data(1), u"0201050d00c800"_s);
    QCOMPARE(output->text(), u"5"_s);
    QCOMPARE(editor->selector(u"HIGH OR LOW"_s)->labels(), (QStringList{u"Active_LOW"_s, u"Active_HIGH"_s}));
}

void TestPinEditor::menuByKeyboard()
{
    m_fixture->append(makeEntry("1103040d001100", "Temperature"));
    PinEditor *editor = open(0);
    QVERIFY(editor);
    SelectorBox *count = editor->selector(u"Count:"_s);
    count->setFocus();
    QTest::keyClick(count, Qt::Key_Return);
    PopupMenu *menu = count->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->item(0)->hasFocus());
    QTest::keyClick(menu->item(0), Qt::Key_Down);
    QTRY_VERIFY(menu->item(1)->hasFocus());
    QTest::keyClick(menu->item(1), Qt::Key_Down);
    QTest::keyClick(menu->item(2), Qt::Key_Return);
    QTRY_COMPARE(data(0), u"1103040d001100"_s); // "3" was already stored
    QCOMPARE(count->text(), u"3"_s);

    QTest::keyClick(count, Qt::Key_Space);
    menu = count->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->item(0)->hasFocus());
    QTest::keyClick(menu->item(0), Qt::Key_Return);
    QTRY_COMPARE(data(0), u"1101040d001100"_s);
}

void TestPinEditor::menuClosedWithoutPickChangesNothing()
{
    m_fixture->append(makeEntry("0201050d00c800", "Switch"));
    PinEditor *editor = open(0);
    SelectorBox *output = editor->selector(u"Pin Output"_s);
    QSignalSpy changed(m_state, &ConfigState::changed);
    QTest::mouseClick(output, Qt::LeftButton);
    QPointer<PopupMenu> menu = output->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->item(0)->hasFocus());
    QTest::keyClick(menu->item(0), Qt::Key_Escape);
    QTRY_VERIFY(!menu);
    QCOMPARE(changed.count(), 0);
    // The sheet stays open after the menu closed.
    QCOMPARE(m_host->count(), 1);
}

void TestPinEditor::escapeAndTapOutsideClose_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("tap outside") << false;
}

void TestPinEditor::escapeAndTapOutsideClose()
{
    QFETCH(bool, escape);
    m_fixture->append(makeEntry("0201050d00c800", "Switch"));
    PinEditor *editor = open(0);
    QVERIFY(editor);
    pick(editor->selector(u"Input type"_s), u"Switch"_s);
    QCOMPARE(data(0), u"0201050d01c800"_s);
    Route *route = m_host->topmost();
    QSignalSpy done(route, &Route::completed);
    QSignalSpy changed(m_state, &ConfigState::changed);
    if (escape)
        QTest::keyClick(m_window, Qt::Key_Escape);
    else
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(done.count(), 1);
    QCOMPARE(m_host->count(), 0);
    // Closing keeps the picks made and stores nothing more.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(data(0), u"0201050d01c800"_s);
}

void TestPinEditor::dragDownCloses()
{
    m_fixture->append(makeEntry("0201050d00c800", "Switch"));
    PinEditor *editor = open(0);
    QVERIFY(editor);
    Route *route = m_host->topmost();
    QSignalSpy done(route, &Route::completed);
    // Grab the sheet by its title and pull it most of the way down.
    auto *title = editor->findChild<QLabel *>(u"title"_s);
    const QPoint start = title->mapTo(route, title->rect().center());
    const QPoint end = start + QPoint(0, editor->height() * 2 / 3);
    QTest::mousePress(route, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(end), route->mapToGlobal(QPointF(end)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(route, &move);
    QTest::mouseRelease(route, Qt::LeftButton, {}, end);
    QCOMPARE(done.count(), 1);
    QCOMPARE(data(0), u"0201050d00c800"_s);
}

QTEST_MAIN(TestPinEditor)
#include "tst_pineditor.moc"
