/*
 * Shows a list of buttons in a popup window and reports the index of the one picked. The
 * constructor builds the buttons inside a scroll area, and popupAt() fits the window to the
 * screen, shows it and focuses the first button. Clicks go straight to choose(), while key presses
 * pass through eventFilter(), which moves the focus, picks or closes. The menu deletes itself once
 * closed, so each opening needs a new object.
 */
#include "ui/popupmenu.h"

#include "ui/accessibility.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

PopupMenu::PopupMenu(const QList<Item> &items, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_scroll(new QScrollArea(this))
{
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("popupMenu"));
    // Lets the window beneath show through the half transparent fill and outside the rounded
    // corners that paintEvent() draws.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("popupList"));
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);

    const QString buttonStyle = QStringLiteral(
        "QPushButton { background: transparent; border: none; text-align: left; padding: 0 16px; %1 }"
        "QPushButton:hover, QPushButton:focus { background: rgba(255, 255, 255, 30); }")
        .arg(IXOFont::white14().styleSheet());
    for (int index = 0; index < items.size(); ++index) {
        const Item &item = items.at(index);
        auto *button = new QPushButton(item.icon, item.text);
        button->setObjectName(QStringLiteral("popupItem"));
        button->setIconSize(item.iconSize);
        button->setFixedHeight(ItemHeight);
        button->setMinimumWidth(112);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(buttonStyle);
        button->setAccessibleName(item.accessibleName.isEmpty() ? item.text : item.accessibleName);
        // The index is both the place in m_buttons and the number that picked() reports, so
        // buttons must be added in the order of the items.
        connect(button, &QPushButton::clicked, this, [this, index] { choose(index); });
        // The scroll area would take the arrow keys for itself.
        button->installEventFilter(this);
        layout->addWidget(button);
        m_buttons << button;
    }

    m_scroll->setWidget(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 90); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
}

QStringList PopupMenu::texts() const
{
    QStringList texts;
    for (const QPushButton *button : m_buttons)
        texts << button->text();
    return texts;
}

// Fits size and position before the window is shown. Example: with the screen's bottom at 1079,
// ten items (496 high with margins) and y at 1000, the room is 71 and the minimum 192, so y
// becomes 879 and the height 192; the rest scrolls.
void PopupMenu::popupAt(QPoint global)
{
    QWidget *list = m_scroll->widget();
    list->adjustSize();
    QSize size = list->sizeHint();
    // The scroll bar's width is reserved even if it stays hidden, so that it doesn't cut into the
    // items when it appears.
    size.rwidth() += m_scroll->verticalScrollBar()->sizeHint().width();
    QScreen *screen = QGuiApplication::screenAt(global);
    // A point outside every screen has no screen of its own; the primary one then sets the limits.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Never shorter than a few items: with little room below the anchor
        // the menu moves up rather than shrinking to nothing.
        const int room = area.bottom() - global.y() - 8;
        const int minimum = qMin(size.height(), ItemHeight * 4);
        if (room < minimum)
            global.setY(qMax(area.top(), area.bottom() - 8 - minimum));
        size.setHeight(qMin(size.height(), area.bottom() - global.y() - 8));
        size.setWidth(qMin(size.width(), area.width()));
        // The width is limited first, so a menu moved left from the right edge still starts inside
        // the screen.
        if (global.x() + size.width() > area.right())
            global.setX(qMax(area.left(), area.right() - size.width()));
    }
    resize(size);
    move(global);
    show();
    // Key handling hangs on the buttons, so one of them must have the focus before the arrow keys
    // work.
    if (!m_buttons.isEmpty())
        m_buttons.first()->setFocus(Qt::PopupFocusReason);
}

// m_done lets one pick through, so a second click or key before the object is gone emits nothing.
// close() only schedules the deletion, which is why emitting afterwards still works, and receivers
// find the menu already closed.
void PopupMenu::choose(int index)
{
    if (m_done || index < 0 || index >= m_buttons.size())
        return;
    m_done = true;
    close();
    Q_EMIT picked(index);
}

QIcon PopupMenu::codeIcon()
{
    return assetIcon(QStringLiteral(":/assets/ui/code-white.png"));
}

void PopupMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(Background));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

// Returning true ends the key press here, so neither the button nor the scroll area sees it. Other
// keys go on to the button, so Space still presses it and reaches choose() through clicked().
bool PopupMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const int index = m_buttons.indexOf(qobject_cast<QPushButton *>(watched));
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Down:
        moveFocus(index, 1);
        return true;
    case Qt::Key_Up:
        moveFocus(index, -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(index);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

void PopupMenu::moveFocus(int current, int delta)
{
    if (m_buttons.isEmpty())
        return;
    // Stops at both ends instead of wrapping: with three items, Down on index 2 gives 3, which is
    // bounded back to 2.
    const int next = qBound(0, current + delta, int(m_buttons.size()) - 1);
    m_buttons.at(next)->setFocus(Qt::TabFocusReason);
    m_scroll->ensureWidgetVisible(m_buttons.at(next), 0, 0);
}
