/*
 * Drives a stack of routes laid over a plain window and checks how they close, where they place
 * their content, how they dim the page and where keyboard focus goes. Each test pushes routes or
 * opens a ready-made dialog on the shared host, sends synthetic mouse or key events, then reads
 * the result from the completed signal, the host's count and its topmost route. Expected
 * coordinates follow from the 1000 by 800 window that init() builds afresh, so changing that size
 * means reworking the numbers in the tests.
 */
#include "ui/dialogs.h"
#include "ui/routes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// Qt Test runs the private slots as tests, with init() and cleanup() around each run. A test with
// a _data() partner runs once per row, so both rows of messageDialog get a fresh window.
class TestRoutes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void barrierTapClosesOnlyTopmost();
    void tapInsideKeepsRoute();
    void escapeClosesTopmost();
    void closeTopmostClosesExactlyThatRoute();
    void dismissMiddleRoute();
    void placements();
    void barrierDims();
    void keyboardStaysInTopmostRoute();
    void bottomSheetDragsDown();

    void messageDialog_data();
    void messageDialog();
    void doneDialog();
    void busyDialogClosedByTap();
    void busyDialogClosedByCode();
    void removeDialogButton();
    void removeDialogTapOutside();

private:
    QWidget *m_window = nullptr;
    // Child of m_window and deleted with it, so it is valid only between init() and cleanup().
    RouteHost *m_host = nullptr;
};

namespace {

// The fixed size leaves the route only the position to choose. Centred in the 1000 by 800 window,
// a 100 by 50 box starts at (450, 375), far from the corner points the tests click as barrier.
QWidget *box(int w, int h)
{
    auto *widget = new QWidget;
    widget->setFixedSize(w, h);
    return widget;
}

// Content that leaves its width to the route.
QWidget *sheetBox(int h)
{
    auto *widget = new QWidget;
    widget->setFixedHeight(h);
    return widget;
}

} // namespace

void TestRoutes::init()
{
    m_window = new QWidget;
    m_window->resize(1000, 800);
    // Created before the host, so it lies beneath it as part of the page.
    // keyboardStaysInTopmostRoute() finds it by its object name.
    auto *field = new QLineEdit(m_window);
    field->setObjectName(QStringLiteral("pageField"));
    m_host = new RouteHost(m_window);
    m_window->show();
    // Focus and visibility checks need a window that is really on screen. If this fails, Qt Test
    // skips the test body but still runs cleanup().
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestRoutes::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestRoutes::barrierTapClosesOnlyTopmost()
{
    Route *first = m_host->push(box(200, 100), {});
    Route *second = m_host->push(box(100, 50), {});
    QSignalSpy firstDone(first, &Route::completed);
    QSignalSpy secondDone(second, &Route::completed);
    QCOMPARE(m_host->count(), 2);
    QCOMPARE(m_host->topmost(), second);

    // Clicks are given in the route's own coordinates. The route covers the whole window, so (5,
    // 5) hits its barrier and not the centred content.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(secondDone.count(), 1);
    QCOMPARE(firstDone.count(), 0);
    QCOMPARE(m_host->count(), 1);
    QCOMPARE(m_host->topmost(), first);

    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(firstDone.count(), 1);
    QCOMPARE(m_host->count(), 0);
    QVERIFY(!m_host->isVisible());
}

void TestRoutes::tapInsideKeepsRoute()
{
    Route *route = m_host->push(box(200, 100), {});
    QSignalSpy done(route, &Route::completed);
    // The click is delivered to the route itself, not to the content widget, so the route has to
    // tell inside from outside by position.
    QTest::mouseClick(route, Qt::LeftButton, {}, route->content()->geometry().center());
    QCOMPARE(done.count(), 0);

    Route::Options fixed;
    fixed.barrierDismissible = false;
    Route *modal = m_host->push(box(50, 50), fixed);
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(m_host->topmost(), modal);
}

void TestRoutes::escapeClosesTopmost()
{
    Route *first = m_host->push(box(200, 100), {});
    Route *second = m_host->push(box(100, 50), {});
    QSignalSpy secondDone(second, &Route::completed);
    // The key goes to the window and not to a route, so closing must not depend on the topmost
    // route being the event's target.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(secondDone.count(), 1);
    QCOMPARE(m_host->topmost(), first);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(m_host->count(), 0);
    // With nothing open, Escape does nothing.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(m_host->count(), 0);
}

void TestRoutes::closeTopmostClosesExactlyThatRoute()
{
    Route *first = m_host->push(box(200, 100), {});
    Route *second = m_host->push(box(100, 50), {});
    QSignalSpy firstDone(first, &Route::completed);
    QSignalSpy secondDone(second, &Route::completed);
    QVERIFY(m_host->closeTopmost());
    QCOMPARE(secondDone.count(), 1);
    QCOMPARE(firstDone.count(), 0);
    QVERIFY(m_host->closeTopmost());
    QCOMPARE(firstDone.count(), 1);
    // On an empty stack closeTopmost() returns false, which lets callers tell that nothing was
    // closed.
    QVERIFY(!m_host->closeTopmost());
}

void TestRoutes::dismissMiddleRoute()
{
    Route *first = m_host->push(box(200, 100), {});
    Route *second = m_host->push(box(100, 50), {});
    Route *third = m_host->push(box(100, 50), {});
    QSignalSpy secondDone(second, &Route::completed);
    // The second call uses the same pointer, so a route must stay alive after its dismiss()
    // returns and cannot be deleted on the spot.
    second->dismiss();
    second->dismiss(); // a second dismiss is ignored
    QCOMPARE(secondDone.count(), 1);
    // routes() lists from bottom to top, and the remaining two keep their order.
    QCOMPARE(m_host->routes(), (QList<Route *>{first, third}));
}

void TestRoutes::placements()
{
    Route::Options left;
    left.placement = Route::Placement::Left;
    auto *drawerContent = new QWidget;
    drawerContent->setFixedWidth(304);
    Route *drawer = m_host->push(drawerContent, left);
    QCOMPARE(drawer->content()->geometry(), QRect(0, 0, 304, 800));

    Route::Options bottom;
    bottom.placement = Route::Placement::Bottom;
    Route *sheet = m_host->push(sheetBox(400), bottom);
    // A bottom sheet keeps its height and takes the full width: 800 - 400 puts its top at 400.
    QCOMPARE(sheet->content()->geometry(), QRect(0, 400, 1000, 400));

    Route *dialog = m_host->push(box(300, 200), {});
    QCOMPARE(dialog->content()->geometry().center(), QRect(0, 0, 1000, 800).center());

    m_window->resize(1200, 900);
    // The resize may reach the widgets later, hence the retrying compare. The sheet keeps its
    // height of 400, so its top moves to 900 - 400 = 500.
    QTRY_COMPARE(sheet->content()->geometry(), QRect(0, 500, 1200, 400));
    QCOMPARE(drawer->content()->height(), 900);
}

void TestRoutes::barrierDims()
{
    m_window->setStyleSheet(QStringLiteral("background: white;"));
    // This pixel is well outside the centred 100 by 100 box, so it shows the page through the
    // barrier alone.
    const QColor before = m_window->grab().toImage().pixelColor(900, 700);
    m_host->push(box(100, 100), {});
    const QColor dimmed = m_window->grab().toImage().pixelColor(900, 700);
    // Lightness runs from 0 to 255, so a white page must drop below 205 to pass.
    QVERIFY2(dimmed.lightness() < before.lightness() - 50,
             qPrintable(QStringLiteral("%1 -> %2").arg(before.name(), dimmed.name())));
    Route::Options clear;
    clear.barrier = 0x00000000;
    // The dimming route has to go first, or its barrier would still darken the pixel under the
    // clear one.
    m_host->closeTopmost();
    m_host->push(box(100, 100), clear);
    QCOMPARE(m_window->grab().toImage().pixelColor(900, 700), before);
}

void TestRoutes::keyboardStaysInTopmostRoute()
{
    auto *page = m_window->findChild<QLineEdit *>(QStringLiteral("pageField"));
    page->setFocus();
    QTRY_VERIFY(page->hasFocus());
    auto *content = new QWidget;
    auto *field = new QLineEdit(content);
    content->setFixedSize(200, 50);
    m_host->push(content, {});
    QTRY_VERIFY(field->hasFocus());
    page->setFocus(); // as Tab would move it out of the route
    QTRY_VERIFY(field->hasFocus());
    m_host->closeTopmost();
    // Closing the route hands focus back to the widget that had it before the push.
    QTRY_VERIFY(page->hasFocus());
}

void TestRoutes::bottomSheetDragsDown()
{
    Route::Options options;
    options.placement = Route::Placement::Bottom;
    options.dragToDismiss = true;
    Route *sheet = m_host->push(sheetBox(300), options);
    QSignalSpy done(sheet, &Route::completed);
    // A short drag snaps back.
    QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(500, 520));
    // A move event has no button of its own, hence NoButton; the held left button is passed
    // separately. The sheet's top is at 800 - 300 = 500, so this drags it by 20 of its 300 pixels.
    QMouseEvent shortMove(QEvent::MouseMove, QPointF(500, 540), sheet->mapToGlobal(QPointF(500, 540)),
                          Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(sheet, &shortMove);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(500, 540));
    QCOMPARE(done.count(), 0);
    // Read straight after the release without retrying, so the sheet must be back in place at
    // once.
    QCOMPARE(sheet->content()->y(), 500);
    // A long one closes the sheet.
    QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(500, 520));
    // A drag of 700 - 520 = 180 pixels, more than half the sheet's height. The closing distance
    // may therefore lie anywhere between 20 and 180 without failing this test.
    QMouseEvent longMove(QEvent::MouseMove, QPointF(500, 700), sheet->mapToGlobal(QPointF(500, 700)),
                         Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(sheet, &longMove);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(500, 700));
    QCOMPARE(done.count(), 1);
}

void TestRoutes::messageDialog_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("text") << QStringLiteral("Add At Least One Device");
    // An empty message must still give a complete dialog, with title label, rule and button.
    QTest::newRow("empty") << QString();
}

void TestRoutes::messageDialog()
{
    QFETCH(QString, message);
    Route *route = IXOAlertDialogempty(*m_host, message);
    auto *title = route->findChild<QLabel *>(QStringLiteral("title"));
    QVERIFY(title);
    QCOMPARE(title->text(), message);
    auto *rule = route->findChild<QFrame *>(QStringLiteral("rule"));
    // isVisible() is true only when the ancestors are shown too, so the dialog must be on screen
    // as soon as the call returns.
    QVERIFY(rule && rule->isVisible());
    QCOMPARE(rule->size(), QSize(850, 1));
    auto *ok = route->findChild<QPushButton *>(QStringLiteral("ok"));
    QVERIFY(ok && ok->isVisible());
    QCOMPARE(ok->text(), QStringLiteral("Ok"));
    QCOMPARE(ok->width(), 200);
    QSignalSpy done(route, &Route::completed);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(done.count(), 1);
    QCOMPARE(m_host->count(), 0);
}

void TestRoutes::doneDialog()
{
    Route *route = IXOAlertDialogdonewait(*m_host);
    auto *title = route->findChild<QLabel *>(QStringLiteral("title"));
    QCOMPARE(title->text(), QStringLiteral("Uploading Done!"));
    // QFont::family() gives the requested name, so this passes even where the font is not
    // installed.
    QCOMPARE(title->font().family(), QStringLiteral("Acme"));
    // The value is ARGB: opaque, with red 0, green 143 and blue 15.
    QCOMPARE(title->palette().color(QPalette::WindowText).rgba(), 0xFF008F0Fu);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(m_host->count(), 0);
}

void TestRoutes::busyDialogClosedByTap()
{
    int closed = 0;
    Route *route = openBusyDialog(*m_host, [&closed] { ++closed; });
    auto *spinner = route->findChild<Spinner *>();
    QVERIFY(spinner && spinner->isSpinning());
    // The barrier is fully transparent, yet the tap below must still close the dialog: being
    // invisible does not stop it from taking clicks.
    QCOMPARE(route->options().barrier, 0x00000000u);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(closed, 1);
    QCOMPARE(m_host->count(), 0);
    // A later close of the topmost finds nothing and calls nothing again.
    QVERIFY(!m_host->closeTopmost());
    QCOMPARE(closed, 1);
}

void TestRoutes::busyDialogClosedByCode()
{
    int closed = 0;
    openBusyDialog(*m_host, [&closed] { ++closed; });
    // Closing from code must run the same callback as a tap, and just once.
    QVERIFY(m_host->closeTopmost());
    QCOMPARE(closed, 1);
}

void TestRoutes::removeDialogButton()
{
    int removed = 0;
    // Starts at -1, which no count can be, so a callback that never ran is not mistaken for an
    // empty host.
    int countWhenRemoved = -1;
    Route *route = openRemoveDialog(*m_host, QStringLiteral("Hall, Relay"), [&] {
        ++removed;
        // Taken inside the callback, since a count read after the click could not show whether the
        // dialog closed before or after it.
        countWhenRemoved = m_host->count();
    });
    auto *button = route->findChild<QToolButton *>(QStringLiteral("removeButton"));
    QVERIFY(button);
    QCOMPARE(button->iconSize(), QSize(50, 50));
    // The button names the entry it removes, on screen and to a screen reader.
    QCOMPARE(button->accessibleName(), QStringLiteral("Remove Hall, Relay"));
    QCOMPARE(button->toolTip(), QStringLiteral("Remove Hall, Relay"));
    QCOMPARE(route->accessibleName(), QStringLiteral("Remove Hall, Relay"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(removed, 1);
    QCOMPARE(countWhenRemoved, 0); // the dialog is gone before the removal
}

void TestRoutes::removeDialogTapOutside()
{
    int removed = 0;
    Route *route = openRemoveDialog(*m_host, QStringLiteral("Hall, Relay"), [&removed] { ++removed; });
    QSignalSpy done(route, &Route::completed);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(done.count(), 1);
    // Dismissing by the barrier completes the route but must leave the entry alone; the callback
    // belongs to the button.
    QCOMPARE(removed, 0);
}

// Supplies main() with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestRoutes)
#include "tst_routes.moc"
