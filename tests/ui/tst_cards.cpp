/*
 * Checks the configuration cards, the list that holds them and its scrolling panel by driving real
 * widgets and comparing what they show and signal. Test entries come from one helper, which fills
 * in JSON fields around a hex data string. Card tests turn such an entry into a card directly,
 * while list tests pass a whole device list to sync() and then look items up by position. Clicks,
 * long presses and key presses travel from a card or item to the list's signals, which spies
 * record together with the position. Later tests cover building cards on demand, redrawing only
 * what changed, focus rings and paging.
 */
#include "model/deviceentry.h"
#include "ui/cards.h"
#include "ui/cardtext.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds the entry through setEntryText, so even the numeric fields are stored as text. No "idc"
// is set, which is why the expected card texts in this test begin with a bare "id:". Min, Max and
// Unit are the same for every entry, so two entries made here differ only by the three arguments.
DeviceEntry entry(const QString &data, const QString &name = QStringLiteral("Dev"),
                  const QString &icon = QStringLiteral("4"))
{
    DeviceEntry e = DeviceEntry::object();
    setEntryText(e, "data", data);
    setEntryText(e, "name", name);
    setEntryText(e, "Icon", icon);
    setEntryText(e, "Min", QStringLiteral("0"));
    setEntryText(e, "Max", QStringLiteral("100"));
    setEntryText(e, "Unit", QStringLiteral("V"));
    return e;
}

// The size handed to cards and to sync(). It is independent of the test window's own size, so a
// test can resize its window without changing the size the cards are given.
const QSize screen(1000, 800);

} // namespace

// QtTest runs the private slots in the order of declaration. A slot whose name ends in _data fills
// the table for the slot without that ending, which then runs once per row, so the two names must
// stay in step.
class TestCards : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void labels_data();
    void labels();
    void idAfterUpload();
    void badEntriesNeverCrash_data();
    void badEntriesNeverCrash();
    void emptyCardStillReachable();
    void editHooks();
    void tapAndLongPress();
    void syncRedrawsOnlyChangedCards();
    void removalShiftsPositions();
    void cardsBuiltWhenTheyComeIntoView();
    void cardsInViewReadyForTheNextFrame();
    void focusRings_data();
    void focusRings();
    void longListShownAPageAtATime();
    void pageChangeKeepsPositionsOfEqualEntries();
};

// Each row gives the data, the value texts in display order and two flags for the header widgets
// and the invalid mark. The flags are independent: "short relay" has both the header and the mark,
// while "short fan" has the mark alone.
void TestCards::labels_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("texts");  // the card's value texts, "|"-separated
    QTest::addColumn<bool>("header");    // name button and icon shown
    QTest::addColumn<bool>("invalid");

    // Hex pairs reappear in the texts as decimal numbers: 05 becomes Pin Output:5 and 0d becomes
    // Input:13. The sixth pair is the LED, where c8 (200) reads as none. The last pair picks the
    // level, 00 giving Active_HIGH and 01 in the next row giving Active_LOW.
    QTest::newRow("relay ESP8266") << QStringLiteral("0201050d00c800")
                                   << QStringLiteral("id:|name:Relay|HIGH OR LOW:Active_HIGH|Pin Output:5|"
                                                     "PULL:Active_LOW|LED:none|Input:13|S||P:Push")
                                   << true << false;
    // Covers the special values of the same layout: d2 as the output pin reads as Serial, c8 as
    // the input reads as none, and 0c in the fifth pair gives P:Switch where 00 gave P:Push.
    QTest::newRow("relay serial, low, led, switch")
        << QStringLiteral("0201d2c80c0501")
        << QStringLiteral("id:|name:Relay|HIGH OR LOW:Active_LOW|Pin Output:Serial|PULL:Active_LOW|LED:5|"
                          "Input:none|S||P:Switch")
        << true << false;
    // Apart from the leading code, this differs from the first relay row only in the second pair,
    // 00 instead of 01, and that turns PULL into Active_HIGH.
    QTest::newRow("rgb") << QStringLiteral("0300050d00c800")
                         << QStringLiteral("id:|name:RGB|HIGH OR LOW:Active_HIGH|Pin Output:5|PULL:Active_HIGH|"
                                           "LED:none|Input:13|S||P:Push")
                         << true << false;
    // The seventh pair, which holds the level in the relay rows, is absent. The card must read it
    // as 00, hence Active_HIGH, and must not show the invalid mark.
    QTest::newRow("dimmer 6 bytes: level counts as 0")
        << QStringLiteral("0401050d00c8")
        << QStringLiteral("id:|name:Dimmer|HIGH OR LOW:Active_HIGH|Pin Output:5|PULL:Active_LOW|LED:none|"
                          "Input:13|S||P:Push")
        << true << false;
    // The fifth pair selects the sensor type in this row and the next two: 0b is 11 and gives
    // DHT11, 16 is 22 and gives DHT22, 15 is 21 and gives DHT21.
    QTest::newRow("dht") << QStringLiteral("0001050d0b1100") << QStringLiteral("id:|name:Dht|Pin Output:5|type:DHT11")
                         << true << false;
    QTest::newRow("dht22") << QStringLiteral("0001050d160500")
                           << QStringLiteral("id:|name:Dht|Pin Output:5|type:DHT22") << true << false;
    QTest::newRow("dht21") << QStringLiteral("0001050d150500")
                           << QStringLiteral("id:|name:Dht|Pin Output:5|type:DHT21") << true << false;
    QTest::newRow("contact") << QStringLiteral("0101050d001100")
                             << QStringLiteral("id:|name:Contact|Pin Output:5|PULL:Active_LOW") << true << false;
    QTest::newRow("remote ir") << QStringLiteral("05010c0d001100")
                               << QStringLiteral("id:|name:Remote|Pin Output:12|type:ir") << true << false;
    QTest::newRow("remote rf") << QStringLiteral("05010c2a001100")
                               << QStringLiteral("id:|name:Remote|Pin Output:12|type:rf") << true << false;
    QTest::newRow("latching") << QStringLiteral("06100500020e0c")
                              << QStringLiteral("id:|name:latching|Out 1:16|Out 2:5|HIGH OR LOW:Active_HIGH|"
                                                "IN 1:2|IN 2:14|Stop:12")
                              << true << false;
    QTest::newRow("ir hub") << QStringLiteral("0701020dc81100")
                            << QStringLiteral("Transmitter Pin:2|Receiver Pin:13") << true << false;
    // Here c8 is shown as the plain number 200. The word none, used for the same value on a
    // relay's input or LED, does not apply to this card.
    QTest::newRow("ir hub no receiver") << QStringLiteral("070102c8001100")
                                        << QStringLiteral("Transmitter Pin:2|Receiver Pin:200") << true << false;
    QTest::newRow("wifi led") << QStringLiteral("0901020d001100")
                              << QStringLiteral("id:|name:Wifi Led|Pin Output:2|Led State:ON When Wifi Connected|"
                                                "loop state:false|LED WIFI FAIL Blink:false")
                              << false << false;
    QTest::newRow("wifi led off, loop, blink")
        << QStringLiteral("09000201010500")
        << QStringLiteral("id:|name:Wifi Led|Pin Output:2|Led State:Off When Wifi Connected|loop state:true|"
                          "LED WIFI FAIL Blink:true")
        << false << false;
    QTest::newRow("pairing button") << QStringLiteral("0a01000d001100")
                                    << QStringLiteral("id:|name:pairing button|Pin Output:0|PULL:Active_LOW")
                                    << false << false;
    // The fifth pair is the kind and decides which texts follow the pin: 00 gives R0 and R1, 01
    // gives Reverse, 02 gives R0 alone. The row with 0c expects only the id and name, still
    // without the invalid mark.
    QTest::newRow("analog kind 0") << QStringLiteral("0b01110d001100")
                                   << QStringLiteral("id:|name:Analog Sensor|Analog Pin:17|R0:1|R1:13") << true
                                   << false;
    QTest::newRow("analog kind 1") << QStringLiteral("0b00110d011100")
                                   << QStringLiteral("id:|name:Analog Sensor|Analog Pin:17|Reverse:false") << true
                                   << false;
    QTest::newRow("analog kind 2") << QStringLiteral("0b011104021100")
                                   << QStringLiteral("id:|name:Analog Sensor|Analog Pin:17|R0:2000") << true << false;
    QTest::newRow("analog other kind") << QStringLiteral("0b0111040c1100")
                                       << QStringLiteral("id:|name:Analog Sensor") << true << false;
    QTest::newRow("stop input") << QStringLiteral("0c010203040000")
                                << QStringLiteral("Input:2|Pull Up Or Down:1|GPio:3|GPio:4") << false << false;
    QTest::newRow("fan") << QStringLiteral("0d010d0d001100")
                         << QStringLiteral("Out 1:1|Out 2:13|Out 3:13|HIGH OR LOW:Active_HIGH|analog control:17")
                         << false << false;
    // With 37 (55) in the sixth pair the analog control reads none, whereas 11 in the row above
    // reads as pin 17. The last pair is 01 here and switches the level to Active_LOW.
    QTest::newRow("fan no analog") << QStringLiteral("0d010d0d003701")
                                   << QStringLiteral("Out 1:1|Out 2:13|Out 3:13|HIGH OR LOW:Active_LOW|"
                                                     "analog control:none")
                                   << false << false;
    QTest::newRow("serial sensor") << QStringLiteral("1001100d001100") << QStringLiteral("id:|name:Serial Sensor")
                                   << true << false;
    QTest::newRow("ds18b20") << QStringLiteral("1101040d001100")
                             << QStringLiteral("id:|name:DS18b20|Input:4|Count:1") << true << false;
    // A card without texts joins to an empty string, which compares equal to the null QString
    // given here. Neither this code nor the unknown one counts as invalid data, so no mark is
    // expected.
    QTest::newRow("three inputs: empty card") << QStringLiteral("0e010203000000") << QString() << false << false;
    QTest::newRow("unknown code: empty card") << QStringLiteral("ff") << QString() << false << false;
    // Three bytes are too few for a relay. The texts that can still be given are shown, the level
    // falls back to Active_HIGH, the LED and input texts are left out, and the mark appears.
    QTest::newRow("short relay") << QStringLiteral("020105")
                                 << QStringLiteral("id:|name:Relay|HIGH OR LOW:Active_HIGH|Pin Output:5|"
                                                   "PULL:Active_LOW")
                                 << true << true;
    QTest::newRow("short fan") << QStringLiteral("0d0102")
                               << QStringLiteral("Out 1:1|Out 2:2") << false << true;
    // With no readable code there is no type name or pin to show, so only the id text remains. The
    // name button and icon must still be there, which keeps such an entry recognisable.
    QTest::newRow("not hex") << QStringLiteral("zz") << QStringLiteral("id:") << true << true;
    QTest::newRow("empty data") << QString() << QStringLiteral("id:") << true << true;
}

// Builds one card per row without showing it and inspects its children by object name. Joining the
// texts with "|" makes a single comparison cover their content, number and order, and a failure
// prints the whole card.
void TestCards::labels()
{
    QFETCH(QString, data);
    QFETCH(QString, texts);
    QFETCH(bool, header);
    QFETCH(bool, invalid);

    Configcard card(entry(data, QStringLiteral("Switch"), QStringLiteral("71")), {}, screen);
    QCOMPARE(card.texts().join(u'|'), texts);
    QCOMPARE(card.findChild<QPushButton *>(QStringLiteral("nameButton")) != nullptr, header);
    QCOMPARE(card.findChild<IconView *>(QStringLiteral("icon")) != nullptr, header);
    QCOMPARE(card.findChild<QLabel *>(QStringLiteral("invalidMark")) != nullptr, invalid);
    // A failed comparison leaves the test function at once, so past the two checks above the
    // button and icon are known to exist and can be used without a null check. The icon text "71"
    // must arrive as the number 71.
    if (header) {
        QCOMPARE(card.findChild<QPushButton *>(QStringLiteral("nameButton"))->text(), QStringLiteral("Switch"));
        QCOMPARE(card.findChild<IconView *>(QStringLiteral("icon"))->index(), 71);
    }

    // Every text in the card's style; the invalid-data mark in red.
    const TextStyle &style = IXOFont::black12();
    const auto values = card.findChildren<QLabel *>(QStringLiteral("value"));
    // The list holds plain QWidget pointers because the name button is not a QLabel but must use
    // the same font as the labels. The colour check further down covers the labels only.
    QList<QWidget *> styled(values.begin(), values.end());
    if (header)
        styled << card.findChild<QPushButton *>(QStringLiteral("nameButton"));
    for (const QWidget *text : std::as_const(styled)) {
        QCOMPARE(text->font().family(), style.font().family());
        QCOMPARE(text->font().pixelSize(), style.pixelSize);
    }
    for (const QLabel *value : values)
        QCOMPARE(value->palette().color(QPalette::WindowText), ColorManager::color(style.colour));
    if (const QLabel *mark = card.findChild<QLabel *>(QStringLiteral("invalidMark")))
        QCOMPARE(mark->palette().color(QPalette::WindowText), ColorManager::color(ColorManager::denger));
}

// The id text is taken from the "idc" field: once that holds "3", the first text changes from
// "id:" to "id:3".
void TestCards::idAfterUpload()
{
    DeviceEntry e = entry(QStringLiteral("0201050d00c800"));
    setEntryText(e, "idc", QStringLiteral("3"));
    Configcard card(e, {}, screen);
    QCOMPARE(card.texts().value(0), QStringLiteral("id:3"));
}

// Every row is well-formed JSON whose content is wrong for an entry: a field of the wrong type, an
// unusable icon, or a top level that is no object at all.
void TestCards::badEntriesNeverCrash_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("data a number") << QByteArray(R"({"data":12,"name":"x","Icon":"4"})");
    QTest::newRow("name an array") << QByteArray(R"({"data":"0201050d00c800","name":[1],"Icon":"4"})");
    QTest::newRow("icon out of range") << QByteArray(R"({"data":"0201050d00c800","name":"x","Icon":"84"})");
    QTest::newRow("icon not a number") << QByteArray(R"({"data":"0201050d00c800","name":"x","Icon":"bulb"})");
    QTest::newRow("not an object") << QByteArray(R"("text")");
    QTest::newRow("null") << QByteArray("null");
}

// Surviving construction and display is the main check. The window is really exposed, so painting
// the card is exercised along with parsing the entry. The card is a child of the window and is
// deleted with it.
void TestCards::badEntriesNeverCrash()
{
    QFETCH(QByteArray, json);
    const Result<nlohmann::ordered_json> parsed = parseJson(json);
    // Guards the dereference below and confirms that the row gets past the JSON parser, so that it
    // is the card which has to cope with the bad content.
    QVERIFY(parsed);
    QWidget window;
    auto *card = new Configcard(*parsed, {}, screen, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (auto *icon = card->findChild<IconView *>(QStringLiteral("icon"))) {
        // Both unusable icon texts, one out of range and one not a number, must end as index -1
        // with a null pixmap.
        if (json.contains("\"84\"") || json.contains("bulb")) {
            QCOMPARE(icon->index(), -1);
            QVERIFY(icon->pixmap().isNull());
        }
    }
}

// An entry without texts must still take up space, accept focus by Tab and by click, and report
// taps. Otherwise the user could neither open nor remove it.
void TestCards::emptyCardStillReachable()
{
    QWidget window;
    auto *list = new CardList(&window);
    list->sync({entry(QStringLiteral("0e010203000000"))}, screen);
    window.resize(600, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CardItem *item = list->item(0);
    QVERIFY(item->card()->texts().isEmpty());
    QVERIFY(item->height() > 0);
    QCOMPARE(item->focusPolicy(), Qt::StrongFocus);
    QSignalSpy taps(list, &CardList::tapped);
    QTest::mouseClick(item, Qt::LeftButton);
    QCOMPARE(taps.count(), 1);
}

// Clicks on the name button and icon must ask for an edit of that one field, giving the entry's
// position and the field's key. The second of two entries is used, so a position stuck at 0 would
// be noticed.
void TestCards::editHooks()
{
    QWidget window;
    auto *list = new CardList(&window);
    list->sync({entry(QStringLiteral("0101050d001100")), entry(QStringLiteral("0201050d00c800"))}, screen);
    window.resize(1000, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy edits(list, &CardList::editRequested);
    QSignalSpy taps(list, &CardList::tapped);
    QSignalSpy longPresses(list, &CardList::longPressed);
    QTest::mouseClick(list->item(1)->card()->findChild<QPushButton *>(QStringLiteral("nameButton")), Qt::LeftButton);
    QTest::mouseClick(list->item(1)->card()->findChild<IconView *>(QStringLiteral("icon")), Qt::LeftButton);
    QCOMPARE(edits.count(), 2);
    QCOMPARE(edits.at(0), (QVariantList{1, QStringLiteral("name")}));
    QCOMPARE(edits.at(1), (QVariantList{1, QStringLiteral("Icon")}));
    QCOMPARE(taps.count(), 0); // the buttons do not also open the pin editor
    // Nor the remove dialog, once a long press would have passed.
    QTest::qWait(CardItem::longPressMs + 200);
    QCOMPARE(longPresses.count(), 0);
}

// A short press must signal a tap and a held press a long press, without one causing the other.
// Return and Delete must lead to the same two signals.
void TestCards::tapAndLongPress()
{
    QWidget window;
    auto *list = new CardList(&window);
    list->sync({entry(QStringLiteral("0101050d001100")), entry(QStringLiteral("0201050d00c800"))}, screen);
    window.resize(1000, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy taps(list, &CardList::tapped);
    QSignalSpy presses(list, &CardList::longPressed);
    CardItem *second = list->item(1);

    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(taps.count(), 1);
    QCOMPARE(taps.at(0).at(0).toInt(), 1);

    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(5, 5));
    // The button is still down here, so the long press has to be signalled while holding, not on
    // release. The wait ends as soon as the signal arrives; 5000 ms is only the upper limit.
    QVERIFY(presses.wait(5000));
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(presses.count(), 1);
    QCOMPARE(presses.at(0).at(0).toInt(), 1);
    QCOMPARE(taps.count(), 1); // a long press is not also a tap

    // The keyboard reaches both actions.
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Return);
    QCOMPARE(taps.count(), 2);
    QTest::keyClick(second, Qt::Key_Delete);
    QCOMPARE(presses.count(), 2);
}

// Follows lastRedrawn() through four sync() calls with different input: 32 for a new list, 0 for
// the same list again, 1 after one entry's data changed, and 0 when only the screen size changed.
// The list itself is never shown, yet card() must deliver the cards asked for.
void TestCards::syncRedrawsOnlyChangedCards()
{
    CardList list;
    DeviceList devices;
    for (int i = 0; i < 32; ++i)
        devices.push_back(entry(QStringLiteral("0201050d00c800"), QStringLiteral("Switch %1").arg(i)));
    list.sync(devices, screen);
    QCOMPARE(list.count(), 32);
    QCOMPARE(list.lastRedrawn(), 32);
    list.sync(devices, screen);
    QCOMPARE(list.lastRedrawn(), 0);
    // Only the last pair changes, from 00 to 01, so entry 7 moves from Active_HIGH to Active_LOW
    // while its name stays the same. The item's accessible name must still be right after the
    // redraw.
    setEntryText(devices[7], "data", QStringLiteral("0201050d00c801"));
    list.sync(devices, screen);
    QCOMPARE(list.lastRedrawn(), 1);
    QCOMPARE(list.item(7)->card()->texts().value(2), QStringLiteral("HIGH OR LOW:Active_LOW"));
    QCOMPARE(list.item(7)->accessibleName(), QStringLiteral("Switch 7, Relay"));
    // A new window size resizes the cards without building them again.
    list.sync(devices, QSize(1400, 1000));
    QCOMPARE(list.lastRedrawn(), 0);
    QCOMPARE(list.item(3)->card()->height(), 100);
    QCOMPARE(list.item(3)->card()->findChild<IconView *>(QStringLiteral("icon"))->sizeHint(), QSize(200, 40));
}

// After B is removed from A, B, C, entry C moves from position 2 to position 1. The item must
// report the new position, since a stale one would make a tap act on the wrong entry.
void TestCards::removalShiftsPositions()
{
    CardList list;
    DeviceList devices = {entry(QStringLiteral("0101050d001100"), QStringLiteral("A")),
                          entry(QStringLiteral("0201050d00c800"), QStringLiteral("B")),
                          entry(QStringLiteral("0001050d0b1100"), QStringLiteral("C"))};
    list.sync(devices, screen);
    devices.erase(devices.begin() + 1);
    list.sync(devices, screen);
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.item(1)->position(), 1);
    QCOMPARE(list.item(1)->card()->content().name, QStringLiteral("C"));
    QSignalSpy taps(&list, &CardList::tapped);
    // Emits the item's own signal instead of simulating a click, which tests just the forwarding
    // from item to list and needs no visible window.
    Q_EMIT list.item(1)->tapped(list.item(1)->position());
    QCOMPARE(taps.at(0).at(0).toInt(), 1);
}

// The list is filled before the panel is shown, and 32 entries are more than the panel can
// display. Items in view must get their cards, while the last one stays unbuilt until it is
// scrolled to.
void TestCards::cardsBuiltWhenTheyComeIntoView()
{
    CardPanel panel;
    panel.resize(1000, 800);
    DeviceList devices;
    for (int i = 0; i < 32; ++i)
        devices.push_back(entry(QStringLiteral("0201050d00c800"), QStringLiteral("Switch %1").arg(i)));
    panel.list()->sync(devices, screen);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    CardList *list = panel.list();
    QTRY_VERIFY(list->item(0)->isBuilt());
    // isBuilt() has to be asked before card() is called on this item, because card() also hands
    // out cards for items that were never on screen.
    QVERIFY(!list->item(31)->isBuilt());
    // Unbuilt items keep their card's height, so the list scrolls as if all
    // were there, and they already tell assistive technology what they show.
    QCOMPARE(list->item(31)->height(), list->item(0)->height());
    QCOMPARE(list->item(31)->accessibleName(), QStringLiteral("Switch 31, Relay"));
    QVERIFY(list->item(31)->accessibleDescription().contains(QStringLiteral("Pin Output:5")));

    // Scrolling alone must cause the card to be built. The check is retried while events are
    // processed, so the building may happen a little after the scroll.
    panel.ensureWidgetVisible(list->item(31));
    QTRY_VERIFY(list->item(31)->isBuilt());
    QCOMPARE(list->item(31)->card()->texts().value(3), QStringLiteral("Pin Output:5"));
}

void TestCards::cardsInViewReadyForTheNextFrame()
{
    // A list given to a panel already on screen (a file opened at start):
    // the cards the window can show are built, shown and laid out before
    // control returns to the event loop, so the next frame shows them.
    CardPanel panel;
    panel.resize(1000, 800);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    DeviceList devices;
    for (int i = 0; i < 32; ++i)
        devices.push_back(entry(QStringLiteral("0201050d00c800"), QStringLiteral("Switch %1").arg(i)));
    CardList *list = panel.list();
    // No events are processed between this call and the checks below, so whatever they find was
    // done inside sync() itself. A wait added here would hide work that had been postponed.
    list->sync(devices, screen);

    QList<QRect> placed;
    int firstHidden = 0;
    // Walks down the list until an item starts below the viewport. An item that is only partly
    // visible at the lower edge therefore counts as in view and must be built too.
    while (firstHidden < list->count() && list->item(firstHidden)->geometry().top() < panel.viewport()->height()) {
        CardItem *item = list->item(firstHidden);
        QVERIFY2(item->isBuilt(), qPrintable(QString::number(firstHidden)));
        QVERIFY(item->isVisible());
        QVERIFY(item->card()->isVisible());
        QCOMPARE(item->card()->geometry().height(), item->card()->height());
        placed << item->geometry();
        ++firstHidden;
    }
    // Keeps the loop from passing without having checked anything, for example if the first item
    // were placed outside the viewport. The check on item 31 sets the opposite limit: building
    // everything at once is not accepted.
    QVERIFY2(firstHidden >= 5, qPrintable(QString::number(firstHidden)));
    QVERIFY(!list->item(31)->isBuilt());
    for (int i = 1; i < placed.size(); ++i)
        QVERIFY(placed[i].top() > placed[i - 1].bottom());
    QCOMPARE(list->height(), list->sizeHint().height());

    // Nothing moves once Qt's own pending work is done.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (int i = 0; i < placed.size(); ++i)
        QCOMPARE(list->item(i)->geometry(), placed[i]);
}

void TestCards::focusRings_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QPoint>("edge");        // a point of the ring, from the left middle
    QTest::addColumn<QRgb>("withoutFocus");  // what is there without the ring
    QTest::newRow("card item") << QStringLiteral("cardItem") << QPoint(0, 0) << ColorManager::backgroundColor;
    // The 0 stands for no expected colour: focusRings() then skips the exact comparison and only
    // requires that the point is not in the accent colour before the focus arrives.
    QTest::newRow("name button") << QStringLiteral("nameButton") << QPoint(0, 0) << 0u;
}

// Compares the same pixel of the widget without and with focus. Checking it first without focus
// shows that the accent colour comes from the focus and was not there all along.
void TestCards::focusRings()
{
    // The keyboard focus shows as a ring in the accent colour.
    QFETCH(QString, widget);
    QFETCH(QPoint, edge);
    QFETCH(QRgb, withoutFocus);
    QWidget window;
    auto *list = new CardList(&window);
    list->sync({entry(QStringLiteral("0201050d00c800"), QStringLiteral("Hall"))}, screen);
    auto *elsewhere = new QPushButton(QStringLiteral("elsewhere"), &window);
    elsewhere->move(0, 180);
    window.resize(1000, 220);
    window.show();
    // Being exposed is not enough here, since a widget reports focus only while its window is
    // active. The extra button takes the focus first, so the target certainly starts without it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus();
    QTRY_VERIFY(elsewhere->hasFocus());
    QWidget *target = widget == QLatin1String("cardItem") ? static_cast<QWidget *>(list->item(0))
                                                          : list->findChild<QPushButton *>(widget);
    QVERIFY(target);
    // One pixel in from the left edge at half height; a target 100 pixels high is sampled at (1,
    // 50).
    const QPoint at = QPoint(1, target->height() / 2) + edge;
    const QColor accent = ColorManager::color(ColorManager::IxoTextColor);

    const QColor before = target->grab().toImage().pixelColor(at);
    QVERIFY2(before != accent, qPrintable(before.name()));
    if (withoutFocus)
        QCOMPARE(before, ColorManager::color(withoutFocus));
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QCOMPARE(target->grab().toImage().pixelColor(at), accent);
}


// Goes through 250 entries in pages of 100, 100 and 50, then shrinks the list. Positions in items
// and signals count from 0 over the whole list, while the text on the bar counts from 1, so the
// page starting at 100 reads "Entries 101 to 200".
void TestCards::longListShownAPageAtATime()
{
    CardPanel panel;
    panel.resize(1000, 800);
    CardList *list = panel.list();
    DeviceList devices;
    for (int i = 0; i < 250; ++i)
        devices.push_back(entry(QStringLiteral("0201050d00c800"), QStringLiteral("Switch %1").arg(i)));
    // As the screen does: a page change draws the list again.
    connect(list, &CardList::pageChanged, &panel, [&] { list->sync(devices, screen); });
    list->sync(devices, screen);
    panel.show();
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));

    auto *bar = list->findChild<QWidget *>(QStringLiteral("pageBar"));
    auto *text = list->findChild<QLabel *>(QStringLiteral("pageText"));
    auto *previous = list->findChild<QPushButton *>(QStringLiteral("previousPage"));
    auto *next = list->findChild<QPushButton *>(QStringLiteral("nextPage"));
    QVERIFY(bar && text && previous && next);
    QVERIFY(bar->isVisible());
    QCOMPARE(list->count(), CardList::PageSize);
    QCOMPARE(text->text(), QStringLiteral("Entries 1 to 100 of 250"));
    QVERIFY(!previous->isEnabled());
    QVERIFY(next->isEnabled());
    QCOMPARE(next->accessibleName(), QStringLiteral("Next entries"));

    // Scrolls to the end first, because a value of 0 after the page change would mean nothing if
    // the panel had been at the top already.
    panel.verticalScrollBar()->setValue(panel.verticalScrollBar()->maximum());
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(list->firstShown(), 100);
    QCOMPARE(panel.verticalScrollBar()->value(), 0); // the new page starts at its top
    QCOMPARE(text->text(), QStringLiteral("Entries 101 to 200 of 250"));
    // item() takes a position in the whole list, not within the page, and gives null for an entry
    // on another page. Callers therefore have to allow for null once a list has several pages.
    QVERIFY(!list->item(99));
    QCOMPARE(list->item(100)->position(), 100);
    QCOMPARE(list->item(100)->card()->content().name, QStringLiteral("Switch 100"));
    QSignalSpy taps(list, &CardList::tapped);
    QTest::mouseClick(list->item(100), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(taps.at(0).at(0).toInt(), 100);

    // The last page: Next gives out and the keyboard focus stays on the bar.
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Space);
    QCOMPARE(list->count(), 50);
    QCOMPARE(text->text(), QStringLiteral("Entries 201 to 250 of 250"));
    QVERIFY(!next->isEnabled());
    QVERIFY(previous->hasFocus());

    // Entries removed under the last page: the page that still holds some.
    devices.resize(120);
    list->sync(devices, screen);
    QCOMPARE(text->text(), QStringLiteral("Entries 101 to 120 of 120"));
    QCOMPARE(list->item(119)->card()->content().name, QStringLiteral("Switch 119"));
    QTest::mouseClick(previous, Qt::LeftButton);
    QCOMPARE(list->firstShown(), 0);

    // A list that fits on one page has no bar, as before.
    devices.resize(CardList::PageSize);
    list->sync(devices, screen);
    QVERIFY(!bar->isVisible());
    QCOMPARE(list->count(), CardList::PageSize);
    QCOMPARE(list->item(99)->position(), 99);
}

// Items on the new page are reused, and with equal content no card is redrawn. The position still
// has to be updated, so that an edit on the reused card reports 100 and not the 0 it had before.
void TestCards::pageChangeKeepsPositionsOfEqualEntries()
{
    // Equal entries on two pages: the item keeps its card, which must still
    // name the entry it shows now.
    CardPanel panel;
    panel.resize(1000, 800);
    CardList *list = panel.list();
    const DeviceList devices(150, entry(QStringLiteral("0201050d00c800"), QStringLiteral("Same")));
    list->sync(devices, screen);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    Configcard *card = list->item(0)->card();
    // showPage() takes the position of the page's first entry, not a page number. Nothing is
    // connected to the page change in this test, so sync() is called by hand afterwards.
    list->showPage(100);
    list->sync(devices, screen);
    QCOMPARE(list->lastRedrawn(), 0);
    QCOMPARE(list->item(100)->card(), card);
    QSignalSpy edits(list, &CardList::editRequested);
    QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("nameButton")), Qt::LeftButton);
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.at(0), (QVariantList{100, QStringLiteral("name")}));
}

// Supplies main() with the application object that widgets need and runs the test class. The moc
// output is included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestCards)
#include "tst_cards.moc"
