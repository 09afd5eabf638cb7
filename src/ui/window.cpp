/*
 * Builds the main window and runs the program around it, from the command line to the exit code.
 * The window stacks two pages, the Config screen made at once and the production view made on
 * first use, and moves the keyboard focus with each switch. While boards are running, a close is
 * refused and becomes a question; confirming it stops the boards and closes again. MyApp owns both
 * the services and the window, which holds a reference to those services.
 */
#include "ui/window.h"

#include "app/appservices.h"
#include "ui/config.h"
#include "ui/firstframe.h"
#include "ui/icons.h"
#include "ui/productionview.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCommandLineParser>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

MyHomePage::MyHomePage(AppServices &services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
    , m_pages(new QStackedWidget)
    , m_config(new Config(services))
{
    setObjectName(QStringLiteral("myHomePage"));
    // The stack takes ownership of the page, as the window does of the stack below, so neither
    // needs deleting.
    m_pages->addWidget(m_config);
    setCentralWidget(m_pages);
    connect(m_config, &Config::productionRequested, this, &MyHomePage::showProduction);
}

ProductionView *MyHomePage::production()
{
    // The view stays in the stack once made, so leaving the page and coming back finds the same
    // view, and its signal is connected only once.
    if (!m_production) {
        m_production = new ProductionView(m_services);
        m_pages->addWidget(m_production);
        connect(m_production, &ProductionView::backRequested, this, &MyHomePage::showConfig);
    }
    return m_production;
}

void MyHomePage::showProduction()
{
    m_pages->setCurrentWidget(production());
    // production() has just set m_production, so it cannot be null here.
    m_production->templateEdit()->setFocus(Qt::OtherFocusReason);
}

void MyHomePage::showConfig()
{
    m_pages->setCurrentWidget(m_config);
    if (QWidget *button = m_config->appBarButton(QStringLiteral("production")))
        button->setFocus(Qt::OtherFocusReason);
}

void MyHomePage::closeEvent(QCloseEvent *event)
{
    // No view yet, or a view without a run, counts as zero boards and closes at once.
    const int boards = m_production && m_production->run() ? m_production->run()->running() : 0;
    if (boards == 0) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The question is answered later, so this close has to be refused now; the Stop button starts
    // a new one.
    event->ignore();
    askToStopBoards(boards);
}

// The default keeps the boards going: a close by mistake loses no work.
void MyHomePage::askToStopBoards(int boards)
{
    const QString name = QStringLiteral("stopBoardsQuestion");
    // The object name marks the open question: closing the window again meanwhile does not stack
    // up a second box.
    if (findChild<QMessageBox *>(name))
        return;
    const QString question = boards == 1
                                 ? QStringLiteral("1 board is still being provisioned. Stop it and close?")
                                 : QStringLiteral("%1 boards are still being provisioned. Stop them and close?").arg(boards);
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Boards still being provisioned"), question,
                                QMessageBox::NoButton, this);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(QStringLiteral("A board stopped now is recorded as failed, and the record says whether "
                                           "the server had already registered it."));
    QPushButton *keep = box->addButton(QStringLiteral("&Keep running"), QMessageBox::RejectRole);
    QPushButton *stop = box->addButton(QStringLiteral("&Stop and close"), QMessageBox::DestructiveRole);
    box->setDefaultButton(keep);
    // Escape, like Enter on the default button, ends in the harmless answer.
    box->setEscapeButton(keep);
    connect(box, &QMessageBox::buttonClicked, this, [this, stop](QAbstractButton *button) {
        if (button != stop || !m_production)
            return;
        // Each board's record is written (within the database's own
        // bounds) before this returns; the window then closes.
        m_production->stopNow();
        // Goes through closeEvent() again, which counts the boards afresh: the window closes only
        // when none is running.
        close();
    });
    // open() returns at once, unlike exec(), so closeEvent() can finish while the question is on
    // screen.
    box->open();
}

MyApp::MyApp(std::unique_ptr<AppServices> services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // English (United States) is the only locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Before the page is built, since its widgets ask for the fonts by name. If another thread is
    // already loading them, this waits for it.
    loadThemeFonts();
    // Uses the member, because the `services` parameter is empty after the move.
    m_page = std::make_unique<MyHomePage>(*m_services);
    m_page->setWindowTitle(QStringLiteral("IXO Config"));
    m_page->setWindowIcon(appIcon());
}

// Members go in reverse order, the page before the services it refers to. The destructor is
// defined here because the header only declares AppServices, and unique_ptr needs the full type to
// delete it.
MyApp::~MyApp() = default;

void MyApp::applyTheme(QApplication &application)
{
    // Set before the palette is read, as standardPalette() comes from the style in use. The
    // application takes ownership of the style object.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = application.style()->standardPalette();
    const QColor orange(0xFF, 0x98, 0x00); // the toolkit's orange primary
    palette.setColor(QPalette::Highlight, orange);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFFF7F5F5));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Link, ColorManager::color(ColorManager::IxoTextColor));
    application.setPalette(palette);
}

void MyApp::setUpWindow()
{
    MyHomePage *window = m_page.get();
    // Changing the flags hides a window that is already visible, so this comes before show().
    window->setWindowFlags(Qt::Window);
    window->setWindowState(window->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized
                                                     | Qt::WindowMinimized));
    window->setMinimumSize(1000, 800);
    // No size of its own: the platform's default, enlarged to the minimum.
    window->resize(window->sizeHint().expandedTo(QSize(1000, 800)));

    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    // screenAt() answers null when no screen contains the pointer. With no primary screen either,
    // the window is left where the platform puts it.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        QRect frame(QPoint(0, 0), window->size());
        frame.moveCenter(area.center());
        // Keeps the top left corner in view when the window is larger than the free area. For 1000
        // x 800 in an area of 1366 x 728 at the origin, centring gives (183, -36), and this moves
        // it to (183, 0).
        frame.moveTopLeft(QPoint(qMax(frame.left(), area.left()), qMax(frame.top(), area.top())));
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

int runWindow(QApplication &application, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("IXO Config: configure IXO smart-home devices."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("settings"), QStringLiteral("Settings file."), QStringLiteral("PATH")});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("An .ixo file to load at start."),
                                 QStringLiteral("[FILE]"));
    // parse() reports errors instead of ending the program as process() would. A second FILE is no
    // error to the parser, so errorText() is empty then and the message is supplied here.
    if (!parser.parse(arguments) || parser.positionalArguments().size() > 1) {
        const QString error = parser.errorText().isEmpty() ? QStringLiteral("Too many arguments")
                                                           : parser.errorText();
        std::fprintf(stderr, "%s\n%s", qPrintable(error), qPrintable(parser.helpText()));
        return 2;
    }

    reportFirstFrameIfAsked(application);
    // Before MyApp builds its widgets, so they start out with this style and palette.
    MyApp::applyTheme(application);
    auto services = std::make_unique<AppServices>(loadSettings(parser.value(QStringLiteral("settings"))),
                                                  Console::Echo::StandardOutput);
    const QStringList files = parser.positionalArguments();
    // Lives on the stack until exec() has returned, so the window and the services are gone before
    // the caller's QApplication.
    MyApp app(std::move(services));
    app.setUpWindow();
    if (!files.isEmpty()) {
        const QString file = files.first();
        Config *config = app.homePage()->config();
        // Runs once the event loop has started, so loading does not hold up setUpWindow(). With
        // `config` as the context object, the call is dropped if the screen is deleted first.
        QTimer::singleShot(0, config, [config, file] { config->loadFile(file); });
    }
    return application.exec();
}
