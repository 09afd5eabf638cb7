#include "ui/config.h"

#include "app/appservices.h"
#include "app/configstate.h"
#include "ui/cards.h"
#include "ui/cardtext.h"
#include "ui/dialogs.h"
#include "ui/drawer.h"
#include "ui/enterkey.h"
#include "ui/feedbacktext.h"
#include "ui/icons.h"
#include "ui/logview.h"
#include "ui/note.h"
#include "ui/palette.h"
#include "ui/pineditor.h"
#include "ui/propertydialogs.h"
#include "ui/routes.h"
#include "ui/theme.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *appBarButton(const QString &name, const QString &icon, const QString &tip, const QString &accessible)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(assetIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolTip(tip);
    button->setAccessibleName(accessible);
    button->setFixedSize(48, 48);
    return button;
}

} // namespace

Config::Config(AppServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("config"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgba(0xFFF7F5F5));
    setPalette(background);

    m_log = new LogBuffer(services.console, this);
    m_state = std::make_unique<ConfigState>(services, *this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar: no title, no leading button, four buttons at the right end.
    m_appBar = new QWidget;
    m_appBar->setObjectName(QStringLiteral("appBar"));
    m_appBar->setFixedHeight(56);
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(4);
    bar->addStretch(1);
    auto *palette = ::appBarButton(QStringLiteral("paletteToggle"), QStringLiteral(":/assets/ui/add-circle-outline.png"),
                                   QString(), QStringLiteral("Device palette"));
    auto *save = ::appBarButton(QStringLiteral("save"), QStringLiteral(":/assets/ui/save.png"),
                                QStringLiteral("Save Ixo File"), QStringLiteral("Save Ixo File"));
    auto *load = ::appBarButton(QStringLiteral("load"), QStringLiteral(":/assets/ui/download.png"),
                                QStringLiteral("Load Ixo File"), QStringLiteral("Load Ixo File"));
    auto *serial = ::appBarButton(QStringLiteral("serialCom"), QStringLiteral(":/assets/ui/menu.png"),
                                  QStringLiteral("Serial Com"), QStringLiteral("Serial Com"));
    palette->setCheckable(true);
    for (QToolButton *button : {palette, save, load, serial})
        bar->addWidget(button);
    // The checked state leads: a click, Enter or Space, and a screen reader's
    // Toggle action (which only toggles the button) all show or hide the
    // palette; the rebuild sets the state's value back without a change.
    connect(palette, &QToolButton::toggled, this, [this](bool checked) {
        if (checked != m_state->paletteOpen())
            m_state->togglePalette();
    });
    connect(save, &QToolButton::clicked, this, [this] { m_state->save(); });
    connect(load, &QToolButton::clicked, this, [this] { m_state->pickFile(); });
    connect(serial, &QToolButton::clicked, this, &Config::openDrawer);
    // The production line: many devices with one template.
    auto *production = new QToolButton;
    production->setObjectName(QStringLiteral("production"));
    production->setText(QStringLiteral("Production"));
    production->setToolTip(QStringLiteral("Provision many devices with one template"));
    production->setAccessibleName(QStringLiteral("Production"));
    production->setAutoRaise(true);
    production->setFocusPolicy(Qt::StrongFocus);
    production->setFixedHeight(48);
    bar->addWidget(production);
    connect(production, &QToolButton::clicked, this, &Config::productionRequested);
    column->addWidget(m_appBar);

    // Body: palette panel (2 shares, only while open) and card panel (8).
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_palette = new PalettePanel([this](const QString &row) { m_state->callback(row); });
    m_palette->hide();
    body->addWidget(m_palette, 2);
    m_cards = timers();
    body->addWidget(m_cards, 8);
    column->addLayout(body, 1);

    CardList *list = m_cards->list();
    connect(list, &CardList::tapped, this, &Config::editRequested);
    connect(list, &CardList::longPressed, this, &Config::openRemoveDialogFor);
    connect(list, &CardList::pageChanged, this, &Config::queueRebuild);
    connect(list, &CardList::editRequested, this, [this](int position, const QString &what) {
        // The property dialogs refresh the screen themselves when they apply.
        Q_EMIT propertyRequested(position, what);
    });
    // The editors open over this screen's routes and apply through the state.
    connect(this, &Config::editRequested, this,
            [this](int position) { holdEntryEditor(editpin(*m_routes, *m_state, position)); });
    connect(this, &Config::propertyRequested, this, [this](int position, const QString &what) {
        // The icon menu opens from the card's icon, under which a screen
        // reader finds it.
        CardItem *item = m_cards->list()->item(position);
        QWidget *icon = item && item->isBuilt() ? item->card()->icon() : nullptr;
        holdEntryEditor(showImageMenu(*m_routes, *m_state, position, what, icon));
    });

    // Floating Upload button at the bottom right.
    m_upload = new QToolButton(this);
    m_upload->setObjectName(QStringLiteral("upload"));
    m_upload->setIcon(assetIcon(QStringLiteral(":/assets/ui/flame.png")));
    m_upload->setIconSize(QSize(24, 24));
    m_upload->setFixedSize(56, 56);
    m_upload->setToolTip(QStringLiteral("Upload"));
    m_upload->setAccessibleName(QStringLiteral("Upload"));
    m_upload->setFocusPolicy(Qt::StrongFocus);
    m_upload->setCursor(Qt::PointingHandCursor);
    m_upload->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid #D0D0D0;"
                                           " border-radius: 16px; }"
                                           "QToolButton:focus { border: 2px solid %1; }")
                                .arg(cssColour(ColorManager::IxoTextColor)));

    connect(m_upload, &QToolButton::clicked, this, [this] { m_state->upload(); });

    // The first screen tells how to start; the controls stay as they are.
    m_emptyHint = new QLabel(QStringLiteral("To start, open Serial Com (top right) to connect a device, and add "
                                            "devices from the palette (the first button of the bar)."),
                             this);
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    IXOFont::black14().apply(m_emptyHint);
    // The hint follows the card panel, which the palette makes narrower.
    m_cards->installEventFilter(this);

    m_routes = new RouteHost(this);
    m_note = new Note(this);
    new EnterActivatesButtons(this);

    setTabOrder(serial, m_palette);
    connect(m_state.get(), &ConfigState::changed, this, &Config::queueRebuild);
    connect(m_state.get(), &ConfigState::deviceListReplaced, this, &Config::closeEntryEditors);
    rebuild();
    m_state->init();
}

Config::~Config()
{
    m_state->dispose();
}

QToolButton *Config::appBarButton(const QString &objectName) const
{
    return m_appBar->findChild<QToolButton *>(objectName);
}

void Config::queueRebuild()
{
    // Several changes in one turn of the event loop draw once; a redraw
    // made sooner (loadFile) leaves the queued one nothing to do.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_rebuildQueued)
                rebuild();
        },
        Qt::QueuedConnection);
}

void Config::rebuild()
{
    m_rebuildQueued = false;
    const QSize screen = size();
    m_palette->setVisible(m_state->paletteOpen());
    m_palette->setWindowHeight(screen.height());
    if (QToolButton *toggle = appBarButton(QStringLiteral("paletteToggle")))
        toggle->setChecked(m_state->paletteOpen());
    m_cards->list()->sync(m_state->deviceList(), screen);
    m_cards->list()->markSharedPins(m_state->pinClashes(), m_state->deviceList());
    m_emptyHint->setVisible(m_state->deviceList().empty());
    if (m_drawer)
        m_drawer->refresh();
    placeOverlays();
}

void Config::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
    // Card sizes follow the window; only the sizes change, not the texts.
    queueRebuild();
}

bool Config::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cards && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void Config::placeOverlays()
{
    const QRect cards = m_cards->geometry();
    m_emptyHint->setGeometry(cards.left() + 16, cards.top() + 24, cards.width() - 32,
                             m_emptyHint->heightForWidth(cards.width() - 32));
    m_upload->move(width() - m_upload->width() - 16, height() - m_upload->height() - 16);
    m_upload->raise();
    m_routes->raise();
    // The note stays readable over a dialog opened after it.
    if (m_note->isVisible()) {
        m_note->place();
        m_note->raise();
    }
}

void Config::openDrawer()
{
    if (m_drawer)
        return;
    auto *drawer = new Drawer(*m_state, m_services.messages);
    m_drawer = drawer;
    connect(drawer, &Drawer::logRequested, this, &Config::openLog);
    Route::Options options;
    options.placement = Route::Placement::Left;
    options.accessibleName = QStringLiteral("Serial connection");
    m_routes->push(drawer, options);
}

void Config::openLog()
{
    openLogView(*m_routes, *m_log);
}

void Config::openRemoveDialogFor(int position)
{
    if (position < 0 || size_t(position) >= m_state->deviceList().size())
        return;
    const QString entry = cardLabel(describeCard(m_state->deviceList()[size_t(position)]));
    QPointer<Config> self(this);
    holdEntryEditor(openRemoveDialog(*m_routes, entry, [self, position] {
        if (self)
            self->m_state->changetimerremove(position);
    }));
}

void Config::holdEntryEditor(QWidget *editor)
{
    m_entryEditors.removeAll(nullptr);
    if (editor)
        m_entryEditors.append(editor);
}

void Config::closeEntryEditors()
{
    // A file dialog answered while an editor is open: the editor's position
    // now names another entry (or none), so it closes without applying.
    const QList<QPointer<QWidget>> editors = std::exchange(m_entryEditors, {});
    for (const QPointer<QWidget> &editor : editors) {
        if (auto *route = qobject_cast<Route *>(editor.data()))
            route->dismiss();
        else if (editor)
            editor->close();
    }
}

void Config::loadFile(const QString &path)
{
    m_state->loadFile(path);
    // Drawn now, not in a later turn of the event loop: a file opened at
    // start then shows in the window's first frame.
    if (m_rebuildQueued)
        rebuild();
}

void Config::showMessage(const QString &text)
{
    IXOAlertDialogempty(*m_routes, text);
}

void Config::fileDone(const FileOutcome &outcome)
{
    // A failure stays longer: its reason takes longer to read.
    const bool failed = outcome.kind != FileOutcome::Kind::Saved;
    m_note->showText(fileNoteText(outcome), failed ? Note::problemShownMs : Note::shownMs);
}

void Config::showDone()
{
    IXOAlertDialogdonewait(*m_routes);
}

void Config::openBusy(std::function<void()> closed)
{
    m_busy = openBusyDialog(*m_routes, std::move(closed));
}

void Config::closeBusy()
{
    if (m_busy)
        m_busy->dismiss();
}

void Config::showFileDialog(QFileDialog *dialog, std::function<void(const QString &)> done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::finished, this, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    // Not modal: the window stays usable while a file dialog is open; the
    // dialog keeps above it and closes with it. The answer comes back as an
    // event.
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

void Config::pickSavePath(const QString &suggestedName, const QString &filter,
                          std::function<void(const QString &)> done)
{
    auto *dialog = new QFileDialog(this, QStringLiteral("Save Ixo File"), suggestedName, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    showFileDialog(dialog, std::move(done));
}

void Config::pickOpenPath(const QString &filter, std::function<void(const QString &)> done)
{
    auto *dialog = new QFileDialog(this, QStringLiteral("Load Ixo File"), QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    showFileDialog(dialog, std::move(done));
}
