#include "app/appservices.h"
#include "app/configstate.h"
#include "model/catalogue.h"
#include "ui/cards.h"
#include "ui/config.h"
#include "ui/drawer.h"
#include "ui/logview.h"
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

// What the window tells the user besides the spec's own texts: the log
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

private:
    Config &config() { return *m_app->homePage()->config(); }
    ConfigState &state() { return config().state(); }
    Console &console() { return m_app->services().console; }
    void add(const QString &row) { state().callback(paletteRowJson(*catalogueRowByName(row))); }
    LogView *openLog();

    QTemporaryDir m_dir;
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
    QTRY_COMPARE(m_app->homePage()->size(), size);
    LogView *view = openLog();
    QVERIFY(view);
    const QRect window = config().rect();
    QTRY_VERIFY(window.contains(QRect(view->mapTo(&config(), QPoint(0, 0)), view->size())));
    for (const char *name : {"closeLog", "copyLog", "saveLog"}) {
        auto *button = view->findChild<QPushButton *>(QLatin1StringView(name));
        QVERIFY(button->isVisible());
        QVERIFY2(window.contains(QRect(button->mapTo(&config(), QPoint(0, 0)), button->size())), name);
    }
    QTest::mouseClick(view->findChild<QPushButton *>(u"closeLog"_s), Qt::LeftButton);
    QTRY_COMPARE(config().routes().count(), 1); // the drawer stays
}

void TestFeedback::logViewShowsTimes()
{
    console().line(u"before the view"_s);
    LogView *view = openLog();
    QVERIFY(view);
    console().line(u"while it is open"_s);
    const QStringList lines = view->findChild<QPlainTextEdit *>(u"logText"_s)->toPlainText().split(u'\n');
    static const QRegularExpression timed(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  (.*)$"_s);
    QStringList texts;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = timed.match(line);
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
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(view->findChild<QPushButton *>(u"copyLog"_s), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied, config().log().text());
    QVERIFY(copied.contains(u"  first\n"_s) && copied.endsWith(u"  second\n"_s));
    QCOMPARE(status->text(), u"All lines copied"_s);

    // A selection copies only itself.
    auto *text = view->findChild<QPlainTextEdit *>(u"logText"_s);
    QTextCursor cursor = text->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    QTest::mouseClick(view->findChild<QPushButton *>(u"copyLog"_s), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), config().log().lines().last().shown());
}

void TestFeedback::logViewSaves()
{
    console().line(u"worth keeping"_s);
    LogView *view = openLog();
    QVERIFY(view);
    QTest::mouseClick(view->findChild<QPushButton *>(u"saveLog"_s), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = view->findChild<QFileDialog *>()) && dialog->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    const QString path = m_dir.filePath(u"saved-log.txt"_s);
    dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept(); // as its Save button does
    QFile file(path);
    QTRY_VERIFY(file.exists());
    QVERIFY(file.open(QIODevice::ReadOnly));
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
    QTRY_VERIFY(hint->isVisible());
    QVERIFY(hint->text().contains(u"Serial Com"_s));
    QVERIFY(hint->text().contains(u"palette"_s));
    // It stands over the card panel, also beside the open palette.
    const auto within = [&] {
        const QRect cards(config().cardPanel()->mapTo(&config(), QPoint(0, 0)), config().cardPanel()->size());
        return cards.contains(hint->geometry());
    };
    QTRY_VERIFY(within());
    QTest::mouseClick(config().appBarButton(u"paletteToggle"_s), Qt::LeftButton);
    QTRY_VERIFY(within());

    add(u"Relay(Relay or Digital Out)"_s);
    QTRY_VERIFY(!hint->isVisible());
    state().changetimerremove(0);
    QTRY_VERIFY(hint->isVisible());
}

QTEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
