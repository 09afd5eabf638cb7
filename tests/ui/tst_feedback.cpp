/*
 * Checks the messages a user gets from the window: the log view with its copy and save buttons,
 * the hint over an empty list, the passing note after saving or a failed load, and the marks on
 * cards whose pins clash. Each test works on a new app from init(), with a list that starts out
 * empty. Lines go in through the console and entries through ConfigState, and the results are read
 * from the widgets, from the clipboard or files, and for notes and marks also from the
 * accessibility interface. The temporary folder is shared by all tests, so files written by one
 * are still there for the next.
 */
#include "app/appservices.h"
#include "app/configstate.h"
#include "files/ixofile.h"
#include "model/catalogue.h"
#include "ui/cards.h"
#include "ui/config.h"
#include "ui/drawer.h"
#include "ui/logview.h"
#include "ui/note.h"
#include "ui/routes.h"
#include "ui/window.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

// What the window tells the user besides its own fixed texts: the log
// view, the first screen's hint, and what went wrong with a file or an
// upload. Through the real window, on the offscreen platform.
class TestFeedback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void logViewFitsTheWindow_data();
    void logViewFitsTheWindow();
    void logViewShowsTimes();
    void logViewCopies();
    void logViewSaves();
    void emptyListSaysHowToStart();
    void saveSaysWhereItSaved();
    void noteGoesByItself();
    void failedLoadSaysWhy_data();
    void failedLoadSaysWhy();
    void refusedUploadMarksSharedPins();

private:
    Config &config() { return *m_app->homePage()->config(); }
    ConfigState &state() { return config().state(); }
    Console &console() { return m_app->services().console; }
    // The name must be a row of the catalogue, since the result of the lookup is dereferenced
    // unchecked.
    void add(const QString &row) { state().callback(paletteRowJson(*catalogueRowByName(row))); }
    // Leaves two routes open, the drawer and the log over it. Null means that the button or the
    // view was not found.
    LogView *openLog();
    // The note as a screen reader finds it: its name and what it says.
    static QString noteHeard(Note *note);

    QTemporaryDir m_dir;
    // Rebuilt by init() for each test and for each data row, so log lines, notes and cards do not
    // carry over.
    std::unique_ptr<MyApp> m_app;
};

void TestFeedback::init()
{
    QVERIFY(m_dir.isValid());
    const QString ini = m_dir.filePath(u"settings.ini"_s);
    auto services = std::make_unique<AppServices>(loadSettings(ini, QProcessEnvironment()), Console::Echo::None);
    m_app = std::make_unique<MyApp>(std::move(services));
    m_app->setUpWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_app->homePage()));
}

void TestFeedback::cleanup()
{
    m_app.reset();
}

LogView *TestFeedback::openLog()
{
    config().openDrawer();
    auto *show = config().drawer()->findChild<QPushButton *>(u"showLog"_s);
    if (!show)
        return nullptr;
    QTest::mouseClick(show, Qt::LeftButton);
    // The click has put the log's route on top by now, so the search starts there and not in the
    // drawer below.
    return config().routes().topmost()->findChild<LogView *>();
}

void TestFeedback::logViewFitsTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("smallest window") << QSize(1000, 800);
    QTest::newRow("larger") << QSize(1400, 1000);
}

void TestFeedback::logViewFitsTheWindow()
{
    QFETCH(QSize, size);
    // A long line does not widen the view past the window.
    console().line(QString(400, u'x'));
    m_app->homePage()->resize(size);
    // The size has to be in effect before the log opens, or the rectangles below would be measured
    // against the old window.
    QTRY_COMPARE(m_app->homePage()->size(), size);
    LogView *view = openLog();
    QVERIFY(view);
    const QRect window = config().rect();
    // The view's own coordinates start at its corner, so it is mapped into Config's before the
    // comparison. The whole rectangle must fit, not just the corner.
    QTRY_VERIFY(window.contains(QRect(view->mapTo(&config(), QPoint(0, 0)), view->size())));
    for (const char *name : {"closeLog", "copyLog", "saveLog"}) {
        auto *button = view->findChild<QPushButton *>(QLatin1StringView(name));
        QVERIFY(button->isVisible());
        // The button's name is the message, to tell which of the three did not fit.
        QVERIFY2(window.contains(QRect(button->mapTo(&config(), QPoint(0, 0)), button->size())), name);
    }
    QTest::mouseClick(view->findChild<QPushButton *>(u"closeLog"_s), Qt::LeftButton);
    QTRY_COMPARE(config().routes().count(), 1); // the drawer stays
}

void TestFeedback::logViewShowsTimes()
{
    // One line is written before the view opens and one after, which covers both the lines it
    // starts with and those added while it is open.
    console().line(u"before the view"_s);
    LogView *view = openLog();
    QVERIFY(view);
    console().line(u"while it is open"_s);
    const QStringList lines = view->findChild<QPlainTextEdit *>(u"logText"_s)->toPlainText().split(u'\n');
    // Matches a time such as 12:34:56.789, two spaces and then the line's text, which is captured
    // for the comparisons below.
    static const QRegularExpression timed(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  (.*)$"_s);
    QStringList texts;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = timed.match(line);
        // Each line has to match, so an empty line at the end of the view would fail here too.
        QVERIFY2(match.hasMatch(), qPrintable(line));
        texts << match.captured(1);
    }
    QVERIFY(texts.contains(u"before the view"_s));
    QCOMPARE(texts.last(), u"while it is open"_s);
    // The console lines themselves stay plain.
    QCOMPARE(config().log().lines().last().text, u"while it is open"_s);
}

void TestFeedback::logViewCopies()
{
    console().line(u"first"_s);
    console().line(u"second"_s);
    LogView *view = openLog();
    QVERIFY(view);
    auto *status = view->findChild<QLabel *>(u"logStatus"_s);
    // Cleared first, so that the text read below must come from the click and not from an earlier
    // copy.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(view->findChild<QPushButton *>(u"copyLog"_s), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied, config().log().text());
    // The two spaces are the ones that follow the time. The full log ends each line with a
    // newline, the last one included.
    QVERIFY(copied.contains(u"  first\n"_s) && copied.endsWith(u"  second\n"_s));
    QCOMPARE(status->text(), u"All lines copied"_s);

    // A selection copies only itself.
    auto *text = view->findChild<QPlainTextEdit *>(u"logText"_s);
    // textCursor() hands out a copy, so the selection counts only after setTextCursor(). Going to
    // the end and then back to the start of the block with the anchor kept selects the last line.
    QTextCursor cursor = text->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    QTest::mouseClick(view->findChild<QPushButton *>(u"copyLog"_s), Qt::LeftButton);
    // shown() is the line with its time, as the view displays it. No newline follows, unlike in
    // the copy of the full log.
    QCOMPARE(QGuiApplication::clipboard()->text(), config().log().lines().last().shown());
}

void TestFeedback::logViewSaves()
{
    console().line(u"worth keeping"_s);
    LogView *view = openLog();
    QVERIFY(view);
    QTest::mouseClick(view->findChild<QPushButton *>(u"saveLog"_s), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    // The assignment is inside the condition, so the search is repeated until the dialog has been
    // created and is on screen.
    QTRY_VERIFY((dialog = view->findChild<QFileDialog *>()) && dialog->isVisible());
    // The dialog must not be modal, so that the rest of the window stays usable while it is open.
    QVERIFY(!QApplication::activeModalWidget());
    const QString path = m_dir.filePath(u"saved-log.txt"_s);
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
    // possible, and because the method is virtual, QFileDialog's own version still runs.
    static_cast<QDialog *>(dialog)->accept(); // as its Save button does
    QFile file(path);
    QTRY_VERIFY(file.exists());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file equals the log as it stands after saving, so saving may not add a line to the log.
    // The result goes to the status label instead.
    QCOMPARE(QString::fromUtf8(file.readAll()), config().log().text());
    auto *status = view->findChild<QLabel *>(u"logStatus"_s);
    QCOMPARE(status->text(), u"Log saved at: "_s + path);

    // A place that cannot be written says so and why.
    QVERIFY(view->saveTo(m_dir.filePath(u"no-such-folder/log.txt"_s)).contains(u"no-such-folder"_s));
}

void TestFeedback::emptyListSaysHowToStart()
{
    auto *hint = config().findChild<QLabel *>(u"emptyHint"_s);
    QVERIFY(hint);
    // Nothing has been added yet, so the hint must come up by itself.
    QTRY_VERIFY(hint->isVisible());
    QVERIFY(hint->text().contains(u"Serial Com"_s));
    QVERIFY(hint->text().contains(u"palette"_s));
    // It stands over the card panel, also beside the open palette.
    const auto within = [&] {
        // Worked out anew on each call, because opening the palette changes the card panel's place
        // and size. The hint's geometry is taken to be in Config's coordinates.
        const QRect cards(config().cardPanel()->mapTo(&config(), QPoint(0, 0)), config().cardPanel()->size());
        return cards.contains(hint->geometry());
    };
    QTRY_VERIFY(within());
    QTest::mouseClick(config().appBarButton(u"paletteToggle"_s), Qt::LeftButton);
    QTRY_VERIFY(within());

    add(u"Relay(Relay or Digital Out)"_s);
    QTRY_VERIFY(!hint->isVisible());
    // Removes the one entry there is. The hint has to return whenever the list becomes empty, not
    // just at the start.
    state().changetimerremove(0);
    QTRY_VERIFY(hint->isVisible());
}

QString TestFeedback::noteHeard(Note *note)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(note);
    // A hidden note gives an empty string, so a text left over in it does not count as heard.
    if (!node || node->state().invisible)
        return QString();
    // Name and description are joined with a colon, as in "Note: Saved to ..." followed by the
    // path.
    return node->text(QAccessible::Name) + u": "_s + node->text(QAccessible::Description);
}

void TestFeedback::saveSaysWhereItSaved()
{
    add(u"Relay(Relay or Digital Out)"_s);
    Note *note = config().note();
    // Hidden before saving, so that the note seen further down belongs to this save.
    QVERIFY(!note->isVisible());
    QTest::mouseClick(config().appBarButton(u"save"_s), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = config().findChild<QFileDialog *>()) && dialog->isVisible());
    const QString path = m_dir.filePath(u"bench-1.ixo"_s);
    dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept(); // as its Save button does
    QTRY_VERIFY(QFile::exists(path));
    // Log and note word the same event differently, "File saved at: " and "Saved to ", and both
    // give the full path.
    QCOMPARE(config().log().lines().last().text, u"File saved at: "_s + path);
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->text(), u"Saved to "_s + path);
    QCOMPARE(noteHeard(note), u"Note: Saved to "_s + path);
    // No dialog to close: the work goes on.
    QCOMPARE(config().routes().count(), 0);
    // At the bottom of the window, inside it, clear of the Upload button.
    const QRect window = config().rect();
    QVERIFY(window.contains(note->geometry()));
    // The lower edge must lie in the last quarter: in a window 800 high, below 600.
    QVERIFY(note->geometry().bottom() > window.height() * 3 / 4);
    QVERIFY(!note->geometry().intersects(config().findChild<QToolButton *>(u"upload"_s)->geometry()));
}

void TestFeedback::noteGoesByItself()
{
    Note *note = config().note();
    // A minute is far longer than the retried check below waits. If the first note's time still
    // ran after the second had replaced it, the note would stay and the test would fail.
    note->showText(u"first"_s, 60000);
    QVERIFY(note->isVisible());
    // A newer note replaces the one still shown, with its own time.
    note->showText(u"second"_s, 20);
    // Read straight after the call, before the 20 milliseconds can run out, as no events are
    // handled in between.
    QCOMPARE(note->text(), u"second"_s);
    QTRY_VERIFY(!note->isVisible());
}

void TestFeedback::failedLoadSaysWhy_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no such file
    // Just a piece of the message, which the note has to contain somewhere.
    QTest::addColumn<QString>("reason");
    // The three rows fail for different reasons, so a single general message for them all would
    // not pass.
    QTest::newRow("damaged") << QByteArray("AAAAAAAAAAAAAAAAAAAAAA==") << u"fileKey/fileIv"_s;
    QTest::newRow("cut") << QByteArray("AAAAAAAAAAAAAAAAAAAA") << u"damaged"_s;
    QTest::newRow("missing") << QByteArray() << u"bench-2.ixo"_s;
}

void TestFeedback::failedLoadSaysWhy()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(u"bench-2.ixo"_s);
    // The folder outlives the data rows, so the file of an earlier row could still be there. The
    // "missing" row needs it gone.
    QFile::remove(path);
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed at the end of this block, which writes out the buffered bytes before
        // loadFile() reads them.
        file.write(content);
    }
    // Gives the list something to lose, so that the count at the end can show that a failed load
    // leaves it alone.
    add(u"Relay(Relay or Digital Out)"_s);
    config().loadFile(path);
    const QString line = config().log().lines().last().text;
    // This prefix is 31 characters long with its final space. The mid(31) below cuts it off and
    // keeps the bare reason, so the two must change together.
    QVERIFY2(line.startsWith(u"Error reading or parsing file: "_s), qPrintable(line));
    Note *note = config().note();
    QTRY_VERIFY(note->isVisible());
    // The console's reason, beside the file it concerns.
    QCOMPARE(note->text(), u"Not loaded from "_s + path + u": "_s + line.mid(31));
    QVERIFY2(note->text().contains(reason), qPrintable(note->text()));
    QCOMPARE(noteHeard(note), u"Note: "_s + note->text());
    // The list is as it was and nothing stops the work.
    QCOMPARE(config().cardPanel()->list()->count(), 1);
    QCOMPARE(config().routes().count(), 0);
}

void TestFeedback::refusedUploadMarksSharedPins()
{
    // A DHT and a relay on pin 5 by default; the pairing button on pin 0.
    add(u"Dht(temperature and humidity)"_s);
    // Added in the middle on purpose: it uses another pin and must stay unmarked between the two
    // that clash.
    add(u"pairing button"_s);
    add(u"Relay(Relay or Digital Out)"_s);
    CardList *cards = config().cardPanel()->list();
    QTRY_COMPARE(cards->count(), 3);
    QTest::mouseClick(config().findChild<QToolButton *>(u"upload"_s), Qt::LeftButton);
    QTRY_COMPARE(config().routes().count(), 1);
    // The upload is refused with a message on a route of its own, which is the one route open.
    QVERIFY(config().routes().topmost()->accessibleName().contains(u"You Use Same Gpios(pin) Try Change!!"_s));

    // Marks count entries from 1 while item() counts from 0: the relay at position 2 is called
    // entry 3, and the DHT at position 0 entry 1. Each mark names the other card.
    const QString dhtMark = u"Shares pin 5 with entry 3 \"Switch\": give one of them another pin"_s;
    const QString relayMark = u"Shares pin 5 with entry 1 \"DHT\": give one of them another pin"_s;
    QTRY_COMPARE(cards->item(0)->mark(), dhtMark);
    QCOMPARE(cards->item(1)->mark(), QString());
    QCOMPARE(cards->item(2)->mark(), relayMark);
    // In words under the card, and first in what a screen reader hears of it.
    for (int position : {0, 2}) {
        CardItem *item = cards->item(position);
        auto *words = item->findChild<QLabel *>(u"mark"_s);
        QVERIFY(words && words->isVisible());
        QCOMPARE(words->text(), item->mark());
        // The words start no higher than the card's lower edge, so they cover nothing on it.
        QVERIFY(words->geometry().top() >= item->card()->geometry().bottom());
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
        // The mark is followed by a full stop and a space, which sets it apart from the rest of
        // the description.
        QVERIFY(node->text(QAccessible::Description).startsWith(item->mark() + u". "_s));
    }
    // A card without a clash has no mark label at all, not an empty one.
    QVERIFY(!cards->item(1)->findChild<QLabel *>(u"mark"_s));

    // The marks stay while the message is closed, and go at the next change.
    QTest::mouseClick(config().routes().topmost(), Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_COMPARE(config().routes().count(), 0);
    // Closing the message changes no entry, so the marks must still be there.
    QCOMPARE(cards->item(0)->mark(), dhtMark);
    // Renames the pairing button, which has no mark. DHT and relay still share pin 5, so the marks
    // go because the list changed and not because the clash was solved.
    state().applyName(1, u"Pair"_s);
    QTRY_COMPARE(cards->item(0)->mark(), QString());
    QCOMPARE(cards->item(2)->mark(), QString());
    QVERIFY(!cards->item(0)->findChild<QLabel *>(u"mark"_s));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(cards->item(0));
    // The description has to drop the mark along with the label, or a screen reader would go on
    // reading it out.
    QVERIFY(!node->text(QAccessible::Description).contains(u"Shares pin"_s));
}

QTEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
