/*
 * Builds the panel for the serial connection once, in the Drawer constructor, and from then on
 * only writes values into its widgets. Clicks go straight to operations of ConfigState; the
 * handlers change no label themselves, and refresh() copies the resulting state back into the
 * widgets. The message text has a second path: its change signal updates the "in state:" label
 * without a full refresh(). PortDropDown makes a new popup menu at each opening, while
 * refreshMenu() refills one that is already open. Both classes hold the state by reference, so it
 * must outlive them.
 */
#include "ui/drawer.h"

#include "app/configstate.h"
#include "link/messages.h"
#include "link/porthint.h"
#include "ui/accessibility.h"
#include "ui/elidedlabel.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Vertical pixels between the numbered groups. The list layout has no spacing of its own, so a
// widget added without this gap sits directly under the one before it.
constexpr int itemGap = 50;

// The button comes back without a parent; the layout it is added to gives it one. `background`
// goes into the style sheet as it is, so it must be a valid CSS colour.
QPushButton *filledButton(const QString &text, const QString &background)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(IXOFont::black12().font());
    // The style sheet replaces the native frame, so the :focus rule is what shows keyboard users
    // where they are.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                         " padding: 8px 18px; }"
                                         "QPushButton:focus { border: 2px solid #212121; }")
                              .arg(background, cssColour(IXOFont::black12().colour)));
    return button;
}

// A row with equal space before, between and after its widgets.
QWidget *spreadEvenly(const QList<QWidget *> &widgets)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(0);
    // One stretch before the loop and one after each widget, all of factor 1, share the free width
    // equally. Two buttons with 90 free pixels get three gaps of 30; a single button ends up
    // centred.
    layout->addStretch(1);
    for (QWidget *widget : widgets) {
        layout->addWidget(widget);
        layout->addStretch(1);
    }
    return row;
}

// "Label:" on the left and a value on the right.
QWidget *infoRow(const QString &label, QWidget *value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    auto *name = new QLabel(label);
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addStretch(1);
    layout->addWidget(value, 0, Qt::AlignTop);
    // The caption is a separate widget, so the description is what ties it to the value for a
    // screen reader.
    value->setAccessibleDescription(label);
    return row;
}

} // namespace

PortDropDown::PortDropDown(ConfigState &state, QWidget *parent)
    : QPushButton(parent)
    , m_state(state)
{
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("portDropDown"));
    setAccessibleName(QStringLiteral("Serial port"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 14px; border: 1px solid #9E9E9E;"
                                 " border-radius: 10px; background: white; }"
                                 "QPushButton:focus { border: 2px solid %1; }")
                      .arg(cssColour(ColorManager::IxoTextColor)));
    // The menu is opened by open() and not handed to QPushButton::setMenu(), so the port list can
    // be read before the items are made.
    connect(this, &QPushButton::clicked, this, &PortDropDown::open);
}

void PortDropDown::setCurrent(const QString &name)
{
    // Drawer::refresh() calls this each time, changed or not. Returning early keeps a screen
    // reader from being told of a new value when there is none.
    if (name == text())
        return;
    setText(name);
    // Sent after setText(), so a reader that asks for the value on this event finds the new name.
    QAccessibleValueChangeEvent event(this, name);
    QAccessible::updateAccessibility(&event);
}

void PortDropDown::open()
{
    // The list is read again each time the drop-down opens.
    m_state.getPortsAndOpen();
    // The old menu is a child of this button and would otherwise stay until the button goes. On
    // the first opening the pointer is null, which delete accepts.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("portMenu"));
    m_menu->setAccessibleName(QStringLiteral("Serial ports"));
    m_menu->setMinimumWidth(width());
    fillMenu();
    // popup() returns at once, unlike exec(), so the event loop goes on and refreshMenu() can
    // change the list while it is open. The point is the button's lower left corner in screen
    // coordinates.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

// Each item shows the port with its adapter and carries the port name.
void PortDropDown::fillMenu()
{
    // Deletes the menu's own actions, and their connections with them. This must not happen while
    // one of them is still emitting triggered().
    m_menu->clear();
    for (const QString &name : std::as_const(m_state.ports())) {
        QAction *action = m_menu->addAction(m_state.portLabelOf(name));
        action->setData(name);
        // The name is captured by value because the port list may be read again before the item is
        // chosen.
        connect(action, &QAction::triggered, this, [this, name] {
            // A screen reader's Press triggers the item and leaves the menu
            // open; a tap or Enter has closed it already.
            if (m_menu)
                m_menu->close();
            // Comes after close() for a further reason: if choosing a port leads to refreshMenu(),
            // the menu is hidden by then and refreshMenu() returns before it could delete the
            // action that is running this handler.
            m_state.choosePort(name);
        });
    }
}

void PortDropDown::refreshMenu()
{
    // There is no menu before the first opening, and a closed one may stay out of date because
    // open() builds another.
    if (!m_menu || !m_menu->isVisible())
        return;
    QStringList shown;
    for (const QAction *action : m_menu->actions())
        shown << action->text();
    QStringList now;
    for (const QString &name : std::as_const(m_state.ports()))
        now << m_state.portLabelOf(name);
    // Labels are compared in order, so a port added, gone, moved or relabelled causes a refill. An
    // unchanged list is left alone, as refilling would lose the item the user has highlighted.
    if (shown != now)
        fillMenu();
}

Drawer::Drawer(ConfigState &state, ObservableText &messages, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("drawer"));
    // Assistive technology reads what the drawer is for.
    setAccessibleName(QStringLiteral("Serial connection"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the viewport; with the horizontal bar off, anything
    // wider would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("drawerContent"));
    // The object name limits the rule to this widget; a bare background rule would also reach its
    // children.
    content->setStyleSheet(QStringLiteral("QWidget#drawerContent { background: white; }"));
    scroll->setWidget(content);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 16);
    list->setSpacing(0);

    // 1. Header.
    auto *header = new QLabel(QStringLiteral("Connect With IXO Device"));
    header->setObjectName(QStringLiteral("drawerHeader"));
    header->setMinimumHeight(120);
    header->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    header->setContentsMargins(16, 16, 16, 16);
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, ColorManager::color(ColorManager::IxoTextColor));
    header->setPalette(headerPalette);
    IXOFont::white18().apply(header);
    list->addWidget(header);

    // 2. Port drop-down (no gap above it).
    m_ports = new PortDropDown(state);
    auto *portBox = new QWidget;
    auto *portLayout = new QHBoxLayout(portBox);
    portLayout->setContentsMargins(16, 16, 16, 0);
    portLayout->addWidget(m_ports);
    list->addWidget(portBox);
    // The PC's legacy on-board ports are left out unless asked for.
    m_showAllPorts = new QCheckBox(QStringLiteral("Show all ports"));
    m_showAllPorts->setObjectName(QStringLiteral("showAllPorts"));
    // toggled() also fires when refresh() sets the box to a different value, which writes the
    // state's own value back to it. Setting an equal value emits nothing, so the two do not call
    // each other endlessly.
    connect(m_showAllPorts, &QCheckBox::toggled, this, [this](bool all) { m_state.setShowAllPorts(all); });
    auto *showAllBox = new QWidget;
    auto *showAllLayout = new QHBoxLayout(showAllBox);
    showAllLayout->setContentsMargins(16, 6, 16, 0);
    showAllLayout->addWidget(m_showAllPorts);
    list->addWidget(showAllBox);
    list->addSpacing(itemGap);

    // 3. Connection buttons: Connect alone, or Disconnect and Refresh, each
    // pair spread evenly over its own row.
    m_connect = filledButton(QStringLiteral("Connect"), QStringLiteral("#4CAF50"));
    m_connect->setObjectName(QStringLiteral("connect"));
    m_disconnect = filledButton(QStringLiteral("Disconnect"), QStringLiteral("#F44336"));
    m_disconnect->setObjectName(QStringLiteral("disconnect"));
    m_refresh = filledButton(QStringLiteral("Refresh"), QStringLiteral("#FFEB3B"));
    m_refresh->setObjectName(QStringLiteral("refresh"));
    // Both rows are built here and stay in the layout; refresh() shows one of them according to
    // portOpen().
    m_closedButtons = spreadEvenly({m_connect});
    m_openButtons = spreadEvenly({m_disconnect, m_refresh});
    connect(m_connect, &QPushButton::clicked, this, [this] { m_state.connect(); });
    connect(m_disconnect, &QPushButton::clicked, this, [this] { m_state.close(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_state.refresh(); });
    list->addWidget(m_closedButtons);
    list->addWidget(m_openButtons);
    list->addSpacing(itemGap);

    // 4. Upload Firmware.
    m_firmware = filledButton(QStringLiteral("Upload Firmware"), cssColour(ColorManager::IxoTextColor));
    m_firmware->setObjectName(QStringLiteral("uploadFirmware"));
    connect(m_firmware, &QPushButton::clicked, this, [this] { m_state.uploadFirmware(); });
    auto *firmwareBox = new QWidget;
    auto *firmwareLayout = new QHBoxLayout(firmwareBox);
    firmwareLayout->setContentsMargins(16, 0, 16, 0);
    firmwareLayout->addWidget(m_firmware);
    list->addWidget(firmwareBox);
    list->addSpacing(itemGap);

    // 5. Port State.
    m_portState = new ElidedLabel(2);
    m_portState->setObjectName(QStringLiteral("portState"));
    // Of the drawer's 304 pixels the row's margins take 32, which leaves at most 272: 200 for the
    // value and 72 for its caption.
    m_portState->setFixedWidth(200);
    list->addWidget(infoRow(QStringLiteral("Port State:"), m_portState));
    // What to do when the port cannot serve, under the state it explains.
    m_portHint = new QLabel;
    m_portHint->setObjectName(QStringLiteral("portHint"));
    m_portHint->setAccessibleName(QStringLiteral("Port hint"));
    m_portHint->setTextFormat(Qt::PlainText);
    m_portHint->setWordWrap(true);
    m_portHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_portHint->setContentsMargins(16, 6, 16, 0);
    list->addWidget(m_portHint);
    list->addSpacing(itemGap);

    // 6. in state, with the flasher's progress under it while one runs.
    m_inState = new ElidedLabel(2);
    m_inState->setObjectName(QStringLiteral("inState"));
    m_inState->setFixedWidth(200);
    list->addWidget(infoRow(QStringLiteral("in state:"), m_inState));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("flashProgress"));
    m_progress->setAccessibleName(QStringLiteral("Flashing progress"));
    // The state reports progress as a percentage, and a negative value means that none is to be
    // shown; refresh() handles that case.
    m_progress->setRange(0, 100);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }")
                                  .arg(cssColour(ColorManager::IxoTextColor)));
    auto *progressBox = new QWidget;
    auto *progressLayout = new QHBoxLayout(progressBox);
    progressLayout->setContentsMargins(16, 6, 16, 0);
    progressLayout->addWidget(m_progress);
    list->addWidget(progressBox);
    // Shows a new message at once. messagesText() limits the characters first, then the label may
    // cut further to fit its two lines.
    connect(&m_messages, &ObservableText::valueChanged, this,
            [this](const QString &value) { m_inState->setText(messagesText(value)); });
    list->addSpacing(itemGap);

    // 7. and 8. The device's identity.
    m_mac = new QLabel;
    m_mac->setObjectName(QStringLiteral("mac"));
    m_mac->setTextFormat(Qt::PlainText); // the device's text, shown as sent
    m_mac->setTextInteractionFlags(Qt::TextSelectableByMouse);
    list->addWidget(infoRow(QStringLiteral("mac:"), m_mac));
    list->addSpacing(itemGap);
    m_deviceId = new QLabel;
    m_deviceId->setObjectName(QStringLiteral("deviceId"));
    m_deviceId->setTextFormat(Qt::PlainText);
    m_deviceId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    list->addWidget(infoRow(QStringLiteral("Device id:"), m_deviceId));
    list->addSpacing(itemGap);

    // The console lines, for a windowed program without a console.
    auto *log = new QPushButton(QStringLiteral("Show Log"));
    log->setObjectName(QStringLiteral("showLog"));
    log->setIcon(assetIcon(QStringLiteral(":/assets/ui/log.png")));
    log->setFlat(true);
    connect(log, &QPushButton::clicked, this, &Drawer::logRequested);
    auto *logBox = new QWidget;
    auto *logLayout = new QHBoxLayout(logBox);
    logLayout->setContentsMargins(16, 0, 16, 0);
    logLayout->addWidget(log);
    logLayout->addStretch(1);
    list->addWidget(logBox);
    // Takes the spare height of a tall window, so the rows keep their gaps and stay at the top.
    list->addStretch(1);

    setFixedWidth(304);
    // Must come last: it touches nearly every member widget, and the two button rows need their
    // parent before setVisible(), or they would appear as windows of their own.
    refresh();
}

// Copies the whole state into the widgets and keeps nothing from the call before, so it can be
// repeated at any time.
void Drawer::refresh()
{
    m_ports->setCurrent(m_state.portName());
    m_ports->refreshMenu();
    m_showAllPorts->setChecked(m_state.showAllPorts());
    // A connection button pressed from the keyboard hides itself; the focus
    // stays with the row that replaces it instead of moving on to "Upload
    // Firmware", where a second Enter would start the flasher.
    QWidget *focused = focusWidget();
    // Has to be worked out before the rows change, since hiding the focused button moves the
    // focus. Without a focused widget the pointer is null and both tests answer false.
    const bool focusInRow = m_closedButtons->isAncestorOf(focused) || m_openButtons->isAncestorOf(focused);
    m_closedButtons->setVisible(!m_state.portOpen());
    m_openButtons->setVisible(m_state.portOpen());
    // Runs after both setVisible() calls, when the button that takes the focus is already in the
    // visible row.
    if (focusInRow)
        (m_state.portOpen() ? m_disconnect : m_connect)->setFocus();
    m_portState->setText(m_state.portState());
    const QString hint = portHint(m_state.portProblem(), HintReader::Window);
    m_portHint->setText(hint);
    // A hidden label takes no room, so without a hint the next group moves up.
    m_portHint->setVisible(!hint.isEmpty());
    m_inState->setText(messagesText(m_messages.value()));
    m_progress->setVisible(m_state.flashProgress() >= 0);
    // QProgressBar ignores a value outside its range, so -1 would leave the last run's figure in
    // place. Clamping makes it 0, and the next run starts from an empty bar.
    m_progress->setValue(qMax(0, m_state.flashProgress()));
    m_mac->setText(m_state.mac());
    m_deviceId->setText(m_state.deviceId());
}
