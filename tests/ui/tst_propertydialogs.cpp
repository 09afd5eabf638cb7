#include "ui/popupmenu.h"
#include "ui/propertydialogs.h"
#include "ui/routes.h"
#include "ui/selectors.h"

#include "../support/statefixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

// The icon menu and the name, analog and serial-sensor dialogs over a real
// window, applying through the state's operations.
class TestPropertyDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void iconMenuListsAllImages();
    void iconMenuFirstAndLast_data();
    void iconMenuFirstAndLast();
    void iconMenuClosedWithoutChoice();
    void otherWhatOpensNothing();
    void nameDialogStoresEmptyName();
    void analogKindAppliesAtOnce();
    void analogNtcShowsNtc();
    void analogLimitsOpen_data();
    void analogLimitsOpen();
    void limitFieldsTakeDigitsOnly();
    void unitKeepsThreeCharacters();
    void sensorStepSlider();
    void sensorBadStepKeepsText();
    void sensorValueKindAppliesAtOnce();
    void deleteRemovesEntry_data();
    void deleteRemovesEntry();
    void closingChangesNothing_data();
    void closingChangesNothing();
    void undecodableDataOffersNameOnly();

private:
    Route *openDialog(int position);
    QLineEdit *field(const QString &name) const;
    QString text(int position, const char *key) const;

    QWidget *m_window = nullptr;
    RouteHost *m_host = nullptr;
    std::unique_ptr<StateFixture> m_fixture;
    ConfigState *m_state = nullptr;
};

namespace {

DeviceEntry makeEntry(const char *data, const char *name, const char *min = "0", const char *max = "100")
{
    DeviceEntry e = DeviceEntry::object();
    e["data"] = data;
    e["name"] = name;
    e["Icon"] = "63";
    e["Min"] = min;
    e["Max"] = max;
    e["Unit"] = "V";
    return e;
}

DeviceEntry makeSensor(const char *step)
{
    DeviceEntry e = makeEntry("1001100d001100", "Sensor");
    e["step"] = step;
    e["vari"] = "int";
    return e;
}

void pickOption(SelectorBox *box, const QString &option)
{
    QVERIFY(box);
    QTest::mouseClick(box, Qt::LeftButton);
    PopupMenu *menu = box->menu();
    QVERIFY(menu);
    const int index = menu->texts().indexOf(option);
    QVERIFY(index >= 0);
    QTest::mouseClick(menu->item(index), Qt::LeftButton);
}

} // namespace

void TestPropertyDialogs::init()
{
    m_window = new QWidget;
    m_window->resize(700, 600);
    m_window->move(0, 0);
    m_host = new RouteHost(m_window);
    m_fixture = std::make_unique<StateFixture>();
    m_state = &m_fixture->state;
    m_fixture->append(makeEntry("0201050d00c800", "Switch"));   // 0 relay
    m_fixture->append(makeEntry("0b01110d001100", "Voltage ")); // 1 analog, kind 0
    m_fixture->append(makeSensor("1"));                         // 2 serial sensor
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestPropertyDialogs::cleanup()
{
    delete m_window;
    m_state = nullptr;
    m_fixture.reset();
}

Route *TestPropertyDialogs::openDialog(int position)
{
    return qobject_cast<Route *>(showImageMenu(*m_host, *m_state, position, u"name"_s));
}

QLineEdit *TestPropertyDialogs::field(const QString &name) const
{
    Route *route = m_host->topmost();
    return route ? route->content()->findChild<QLineEdit *>(name) : nullptr;
}

QString TestPropertyDialogs::text(int position, const char *key) const
{
    return entryText(m_state->deviceList()[size_t(position)], key).value_or(u"<missing>"_s);
}

void TestPropertyDialogs::iconMenuListsAllImages()
{
    auto *menu = qobject_cast<PopupMenu *>(showImageMenu(*m_host, *m_state, 0, u"Icon"_s));
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), m_host->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(menu->count(), 84);
    for (int index = 0; index < 84; ++index) {
        QCOMPARE(menu->item(index)->accessibleName(), u"Icon %1"_s.arg(index));
        QCOMPARE(menu->item(index)->height(), 48);
        QVERIFY(!menu->item(index)->icon().isNull());
    }
    QCOMPARE(menu->item(0)->iconSize().width(), 27);
    QCOMPARE(menu->item(73)->iconSize().width(), 25);
    menu->close();
}

void TestPropertyDialogs::iconMenuFirstAndLast_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("first") << 0;
    QTest::newRow("last") << 83;
}

void TestPropertyDialogs::iconMenuFirstAndLast()
{
    QFETCH(int, index);
    auto *menu = qobject_cast<PopupMenu *>(showImageMenu(*m_host, *m_state, 1, u"Icon"_s));
    QVERIFY(menu);
    QSignalSpy changed(m_state, &ConfigState::changed);
    QTest::mouseClick(menu->item(index), Qt::LeftButton);
    QCOMPARE(text(1, "Icon"), QString::number(index));
    QCOMPARE(m_fixture->lines, QStringList{QString::number(index)});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(text(0, "Icon"), u"63"_s);
}

void TestPropertyDialogs::iconMenuClosedWithoutChoice()
{
    QPointer<PopupMenu> menu = qobject_cast<PopupMenu *>(showImageMenu(*m_host, *m_state, 0, u"Icon"_s));
    QVERIFY(menu);
    QTRY_VERIFY(menu->item(0)->hasFocus());
    QSignalSpy changed(m_state, &ConfigState::changed);
    QTest::keyClick(menu->item(0), Qt::Key_Escape);
    QTRY_VERIFY(!menu);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(text(0, "Icon"), u"63"_s);
}

void TestPropertyDialogs::otherWhatOpensNothing()
{
    QVERIFY(!showImageMenu(*m_host, *m_state, 0, u"Name"_s));
    QVERIFY(!showImageMenu(*m_host, *m_state, 3, u"name"_s));
    QVERIFY(!showImageMenu(*m_host, *m_state, -1, u"Icon"_s));
    QCOMPARE(m_host->count(), 0);
}

void TestPropertyDialogs::nameDialogStoresEmptyName()
{
    Route *route = openDialog(0);
    QVERIFY(route);
    QLineEdit *name = field(u"Name"_s);
    QVERIFY(name);
    QCOMPARE(name->text(), u"Switch"_s);
    QCOMPARE(name->accessibleName(), u"Name"_s);
    QCOMPARE(name->placeholderText(), u"Name"_s);
    QTRY_VERIFY(name->hasFocus());
    QVERIFY(!field(u"Min"_s)); // the name dialog has only the name
    name->clear();
    QSignalSpy done(route, &Route::completed);
    QTest::mouseClick(route->content()->findChild<QPushButton *>(u"ok"_s), Qt::LeftButton);
    QCOMPARE(done.count(), 1);
    QCOMPARE(text(0, "name"), QString());
    QCOMPARE(text(0, "data"), u"0201050d00c800"_s);
}

void TestPropertyDialogs::analogKindAppliesAtOnce()
{
    Route *route = openDialog(1);
    QVERIFY(route);
    SelectorBox *kind = route->content()->findChild<SelectorBox *>();
    QVERIFY(kind);
    QCOMPARE(kind->text(), u"Voltage"_s);
    QCOMPARE(kind->accessibleName(), u"Type"_s);
    QCOMPARE(kind->choices(), (QStringList{u"Voltage"_s, u"percentage"_s}));
    field(u"Name"_s)->setText(u"Tank"_s);
    field(u"Min"_s)->setText(u"5"_s);
    field(u"Max"_s)->setText(u"60"_s);

    pickOption(kind, u"percentage"_s);
    QCOMPARE(text(1, "data"), u"0b00110d011100"_s);
    QCOMPARE(text(1, "name"), u"Tank"_s);
    QCOMPARE(text(1, "Min"), u"5"_s);
    QCOMPARE(text(1, "Max"), u"60"_s);
    QCOMPARE(kind->text(), u"percentage"_s);
    QCOMPARE(m_host->topmost(), route); // still open

    pickOption(kind, u"Voltage"_s);
    QCOMPARE(text(1, "data"), u"0b01110d001100"_s);
    QCOMPARE(m_fixture->lines, (QStringList{u"0b00110d011100"_s, u"0b01110d001100"_s}));

    // "OK" applies once more with the kind now chosen, then closes.
    field(u"Max"_s)->setText(u"70"_s);
    QTest::mouseClick(route->content()->findChild<QPushButton *>(u"ok"_s), Qt::LeftButton);
    QCOMPARE(m_host->count(), 0);
    QCOMPARE(text(1, "Max"), u"70"_s);
    QCOMPARE(text(1, "data"), u"0b01110d001100"_s);
}

void TestPropertyDialogs::analogNtcShowsNtc()
{
    m_fixture->editList([](DeviceList &list) { list[1]["data"] = "0b011104021100"; });
    Route *route = openDialog(1);
    SelectorBox *kind = route->content()->findChild<SelectorBox *>();
    QCOMPARE(kind->text(), u"NTC"_s);
    QCOMPARE(kind->choices(), (QStringList{u"Voltage"_s, u"percentage"_s}));
    // OK keeps the kind it opened with.
    QTest::mouseClick(route->content()->findChild<QPushButton *>(u"ok"_s), Qt::LeftButton);
    QCOMPARE(text(1, "data"), u"0b011104021100"_s);
}

void TestPropertyDialogs::analogLimitsOpen_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("007") << u"007"_s << u"7"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("fraction") << u"2.5"_s << QString();
    QTest::newRow("letters") << u"ten"_s << QString();
}

void TestPropertyDialogs::analogLimitsOpen()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    m_fixture->editList([&stored](DeviceList &list) {
        setEntryText(list[1], "Min", stored);
        setEntryText(list[1], "Max", stored);
    });
    QVERIFY(openDialog(1));
    QCOMPARE(field(u"Min"_s)->text(), shown);
    QCOMPARE(field(u"Max"_s)->text(), shown);
    QCOMPARE(field(u"Max"_s)->placeholderText(), u"Max"_s);
}

void TestPropertyDialogs::limitFieldsTakeDigitsOnly()
{
    QVERIFY(openDialog(2));
    for (const QString &name : {u"Min"_s, u"Max"_s}) {
        QLineEdit *limit = field(name);
        QVERIFY(limit);
        QCOMPARE(limit->accessibleName(), name);
        limit->clear();
        QTest::keyClicks(limit, u"12a"_s);
        QCOMPARE(limit->text(), u"12"_s);
        QTest::keyClicks(limit, u"-3"_s);
        QCOMPARE(limit->text(), u"123"_s);
    }
}

void TestPropertyDialogs::unitKeepsThreeCharacters()
{
    Route *route = openDialog(2);
    QLineEdit *unit = field(u"Unit"_s);
    QVERIFY(unit);
    QCOMPARE(unit->text(), u"V"_s);
    unit->clear();
    QTest::keyClicks(unit, u"mbar"_s);
    QCOMPARE(unit->text(), u"mba"_s);
    unit->clear();
    QTest::keyClicks(unit, u"kWh"_s);
    QCOMPARE(unit->text(), u"kWh"_s);
    QTest::mouseClick(route->content()->findChild<QPushButton *>(u"ok"_s), Qt::LeftButton);
    QCOMPARE(text(2, "Unit"), u"kWh"_s);
}

void TestPropertyDialogs::sensorStepSlider()
{
    Route *route = openDialog(2);
    QVERIFY(route);
    auto *label = route->content()->findChild<QLabel *>(u"stepLabel"_s);
    auto *slider = route->content()->findChild<QSlider *>(u"stepSlider"_s);
    QVERIFY(label && slider);
    QCOMPARE(label->text(), u"step:1"_s);
    QCOMPARE(slider->value(), slider->maximum());
    QCOMPARE(slider->maximum() - slider->minimum(), 9);

    QSignalSpy changed(m_state, &ConfigState::changed);
    slider->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(slider, Qt::Key_Left);
    QCOMPARE(label->text(), u"step:0.5"_s);
    QCOMPARE(changed.count(), 0); // nothing stored before an apply
    QCOMPARE(text(2, "step"), u"1"_s);

    QTest::mouseClick(route->content()->findChild<QPushButton *>(u"ok"_s), Qt::LeftButton);
    QCOMPARE(text(2, "step"), u"0.5"_s);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_fixture->lines, QStringList{u"1001100d001100"_s});
}

void TestPropertyDialogs::sensorBadStepKeepsText()
{
    m_fixture->editList([](DeviceList &list) { list[2]["step"] = "fast"; });
    Route *route = openDialog(2);
    auto *label = route->content()->findChild<QLabel *>(u"stepLabel"_s);
    auto *slider = route->content()->findChild<QSlider *>(u"stepSlider"_s);
    QCOMPARE(label->text(), u"step:fast"_s);
    QCOMPARE(slider->value(), slider->maximum());
    // OK without touching the slider keeps the stored text.
    QTest::mouseClick(route->content()->findChild<QPushButton *>(u"ok"_s), Qt::LeftButton);
    QCOMPARE(text(2, "step"), u"fast"_s);

    route = openDialog(2);
    slider = route->content()->findChild<QSlider *>(u"stepSlider"_s);
    slider->setValue(3);
    QCOMPARE(route->content()->findChild<QLabel *>(u"stepLabel"_s)->text(), u"step:0.3"_s);
}

void TestPropertyDialogs::sensorValueKindAppliesAtOnce()
{
    Route *route = openDialog(2);
    SelectorBox *kind = route->content()->findChild<SelectorBox *>();
    QVERIFY(kind);
    QCOMPARE(kind->text(), u"int"_s);
    QCOMPARE(kind->choices(), (QStringList{u"int"_s, u"bool"_s, u"double"_s}));
    field(u"Name"_s)->setText(u"Door"_s);
    field(u"Unit"_s)->setText(u"%"_s);
    field(u"Min"_s)->setText(u"1"_s);
    field(u"Max"_s)->setText(u"2"_s);
    route->content()->findChild<QSlider *>(u"stepSlider"_s)->setValue(2);
    pickOption(kind, u"bool"_s);
    QCOMPARE(text(2, "vari"), u"bool"_s);
    QCOMPARE(text(2, "name"), u"Door"_s);
    QCOMPARE(text(2, "Unit"), u"%"_s);
    QCOMPARE(text(2, "Min"), u"1"_s);
    QCOMPARE(text(2, "Max"), u"2"_s);
    QCOMPARE(text(2, "step"), u"0.2"_s);
    QCOMPARE(text(2, "data"), u"1001100d001100"_s);
    QCOMPARE(kind->text(), u"bool"_s);
    QCOMPARE(m_host->topmost(), route);
}

void TestPropertyDialogs::deleteRemovesEntry_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("name dialog") << 0 << QStringList{u"Voltage "_s, u"Sensor"_s};
    QTest::newRow("analog dialog") << 1 << QStringList{u"Switch"_s, u"Sensor"_s};
    QTest::newRow("serial-sensor dialog") << 2 << QStringList{u"Switch"_s, u"Voltage "_s};
}

void TestPropertyDialogs::deleteRemovesEntry()
{
    QFETCH(int, position);
    QFETCH(QStringList, left);
    Route *route = openDialog(position);
    QVERIFY(route);
    auto *remove = route->content()->findChild<QToolButton *>(u"delete"_s);
    QVERIFY(remove);
    QCOMPARE(remove->accessibleName(), u"Delete"_s);
    QSignalSpy done(route, &Route::completed);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(done.count(), 1);
    QStringList names;
    for (const DeviceEntry &entry : m_state->deviceList())
        names << entryText(entry, "name").value_or(QString());
    QCOMPARE(names, left);
}

void TestPropertyDialogs::closingChangesNothing_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("escape");
    QTest::newRow("name dialog, tap outside") << 0 << false;
    QTest::newRow("name dialog, Escape") << 0 << true;
    QTest::newRow("analog dialog, Escape") << 1 << true;
    QTest::newRow("serial-sensor dialog, tap outside") << 2 << false;
}

void TestPropertyDialogs::closingChangesNothing()
{
    QFETCH(int, position);
    QFETCH(bool, escape);
    const DeviceList before = m_state->deviceList();
    Route *route = openDialog(position);
    QVERIFY(route);
    field(u"Name"_s)->setText(u"Changed"_s);
    QSignalSpy done(route, &Route::completed);
    if (escape)
        QTest::keyClick(field(u"Name"_s), Qt::Key_Escape);
    else
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(done.count(), 1);
    QVERIFY(m_state->deviceList() == before);
}

void TestPropertyDialogs::undecodableDataOffersNameOnly()
{
    m_fixture->editList([](DeviceList &list) { list[1]["data"] = "0b0111z"; });
    m_fixture->append(makeEntry("0b01", "Short analog"));
    for (int position : {1, 3}) {
        m_fixture->lines.clear();
        Route *route = openDialog(position);
        QVERIFY(route);
        QVERIFY(field(u"Name"_s));
        QVERIFY(!field(u"Min"_s));
        QVERIFY(!route->content()->findChild<SelectorBox *>());
        QCOMPARE(m_fixture->lines.size(), 1);
        QTest::mouseClick(route->content()->findChild<QPushButton *>(u"ok"_s), Qt::LeftButton);
    }
    QCOMPARE(text(1, "data"), u"0b0111z"_s);
    QCOMPARE(text(3, "data"), u"0b01"_s);
}

QTEST_MAIN(TestPropertyDialogs)
#include "tst_propertydialogs.moc"
