#include "ui/accessibility.h"

#include "ui/cards.h"
#include "ui/dialogs.h"
#include "ui/drawer.h"
#include "ui/icons.h"
#include "ui/popupmenu.h"
#include "ui/porttile.h"
#include "ui/porttilegrid.h"
#include "ui/routes.h"
#include "ui/selectors.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QMenu>

namespace {

// The menus open over `opener`: popup windows whose parent it is. Qt lists
// no popup under any window, so the control that opened one lists it.
QList<QWidget *> openPopups(const QWidget *opener)
{
    QList<QWidget *> popups;
    const auto children = opener->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->windowType() == Qt::Popup && child->isVisible())
            popups.append(child);
    }
    return popups;
}

// A control whose open menus are its children, after its own widgets.
class OpenerAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return QAccessibleWidget::childCount() + int(openPopups(widget()).size()); }

    QAccessibleInterface *child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        return QAccessible::queryAccessibleInterface(openPopups(widget()).value(index - own));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0 || !child)
            return own;
        const int popup = int(openPopups(widget()).indexOf(qobject_cast<QWidget *>(child->object())));
        return popup < 0 ? -1 : QAccessibleWidget::childCount() + popup;
    }
};

// The port drop-down and the selectors: the name says what is chosen, the
// value is the current choice; pressing opens the menu of choices. The value
// is also the control's read-only text: AT-SPI readers read a drop-down's
// value from its text (Qt's bridge there passes no text(Value) on).
class DropDownAccessible : public OpenerAccessible, public QAccessibleTextInterface
{
public:
    explicit DropDownAccessible(QAbstractButton *button)
        : OpenerAccessible(button, QAccessible::ComboBox)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return OpenerAccessible::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return value();
        return OpenerAccessible::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = OpenerAccessible::state();
        state.expandable = true;
        state.expanded = !openPopups(widget()).isEmpty();
        state.collapsed = !state.expanded;
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), showMenuAction()} + OpenerAccessible::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (!widget()->isEnabled())
            return;
        // The same path as a tap: the button's click opens the menu.
        if (action == pressAction() || action == showMenuAction())
            static_cast<QAbstractButton *>(widget())->click();
        else
            OpenerAccessible::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction() || action == showMenuAction())
            return {QStringLiteral("Space")};
        return OpenerAccessible::keyBindingsForAction(action);
    }

    // --- the value as read-only text, without cursor or selection ---------
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = value();
        if (endOffset < 0 || endOffset > shown.size())
            endOffset = int(shown.size());
        startOffset = qBound(0, startOffset, endOffset);
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(value().size()); }
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString value() const { return static_cast<QAbstractButton *>(widget())->text(); }
};

// A card's icon: a button that opens the icon menu; an icon that takes no
// focus is only a picture.
class IconAccessible : public OpenerAccessible
{
public:
    explicit IconAccessible(IconView *icon)
        : OpenerAccessible(icon, QAccessible::Button)
    {
    }

    QAccessible::Role role() const override
    {
        return pressable() ? QAccessible::Button : QAccessible::Graphic;
    }

    QStringList actionNames() const override
    {
        if (!pressable())
            return OpenerAccessible::actionNames();
        return QStringList{pressAction()} + OpenerAccessible::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction() && pressable() && widget()->isEnabled())
            static_cast<IconView *>(widget())->click();
        else
            OpenerAccessible::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction() && pressable())
            return {QStringLiteral("Space")};
        return OpenerAccessible::keyBindingsForAction(action);
    }

private:
    bool pressable() const { return widget()->focusPolicy() != Qt::NoFocus; }
};

// A popup menu belongs to the control that opened it (its parent widget).
class PopupAccessible : public QAccessibleWidget
{
public:
    explicit PopupAccessible(QWidget *popup)
        : QAccessibleWidget(popup, QAccessible::PopupMenu)
    {
    }

    QAccessibleInterface *parent() const override
    {
        if (QWidget *opener = widget()->parentWidget())
            return QAccessible::queryAccessibleInterface(opener);
        return QAccessibleWidget::parent();
    }
};

// One entry of the device list. Press does what a tap does (the pin
// editor), "Remove" what a long press does (the remove dialog).
class CardAccessible : public QAccessibleWidget
{
public:
    explicit CardAccessible(CardItem *card)
        : QAccessibleWidget(card, QAccessible::ListItem)
    {
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), removeActionName()} + QAccessibleWidget::actionNames();
    }

    QString localizedActionDescription(const QString &action) const override
    {
        if (action == pressAction())
            return QStringLiteral("Edits the device's pins");
        if (action == removeActionName())
            return QStringLiteral("Asks whether to remove the device");
        return QAccessibleWidget::localizedActionDescription(action);
    }

    void doAction(const QString &action) override
    {
        auto *card = static_cast<CardItem *>(widget());
        if (!card->isEnabled())
            return;
        if (action == pressAction())
            card->openEditor();
        else if (action == removeActionName())
            card->askToRemove();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction())
            return {QStringLiteral("Space")};
        if (action == removeActionName())
            return {QStringLiteral("Delete")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

// The device list: the cards shown as its items, in list order, then the
// bar that moves between the pages of a long list while it is shown. The
// bar sits above the cards on screen; were it the first child, a reader
// would count the cards from 2.
class CardListAccessible : public QAccessibleWidget
{
public:
    explicit CardListAccessible(CardList *list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }

    int childCount() const override { return int(parts().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> all = parts();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(parts().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }

private:
    QList<QWidget *> parts() const
    {
        const auto *list = static_cast<const CardList *>(widget());
        QList<QWidget *> parts;
        for (int i = 0; i < list->count(); ++i)
            parts << list->item(list->firstShown() + i);
        if (list->pageBar()->isVisibleTo(list))
            parts << list->pageBar();
        return parts;
    }
};

// One port of the production line: an item of the tiles' list whose name
// is the port (and the name given to it) and whose description is all the
// tile says. Its words are no children of their own, so a reader says them
// once; while it is being renamed, the name's field is its child.
class PortTileAccessible : public QAccessibleWidget
{
public:
    explicit PortTileAccessible(PortTile *tile)
        : QAccessibleWidget(tile, QAccessible::ListItem)
    {
    }

    int childCount() const override { return renaming() ? 1 : 0; }

    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && renaming() ? QAccessible::queryAccessibleInterface(tile()->renameEdit()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return renaming() && child && child->object() == tile()->renameEdit() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{renameActionName()} + QAccessibleWidget::actionNames();
    }

    QString localizedActionDescription(const QString &action) const override
    {
        if (action == renameActionName())
            return QStringLiteral("Gives the port a name, such as its slot on the jig");
        return QAccessibleWidget::localizedActionDescription(action);
    }

    void doAction(const QString &action) override
    {
        if (action == renameActionName())
            tile()->startRename();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == renameActionName())
            return {QStringLiteral("F2")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    PortTile *tile() const { return static_cast<PortTile *>(widget()); }
    bool renaming() const { return tile()->renameEdit()->isVisible(); }
};

// A route is modal: a dialog, or an alert for the message dialogs.
class RouteAccessible : public QAccessibleWidget
{
public:
    explicit RouteAccessible(Route *route)
        : QAccessibleWidget(route, route->options().role)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = true;
        return state;
    }
};

// The busy dialog's spinner: a progress bar without a known end.
class SpinnerAccessible : public QAccessibleWidget
{
public:
    explicit SpinnerAccessible(Spinner *spinner)
        : QAccessibleWidget(spinner, QAccessible::ProgressBar)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = true;
        return state;
    }
};

QAccessibleInterface *windowInterfaces(const QString &className, QObject *object)
{
    // Each name is the class's own, so a widget of another class with the
    // same base is never taken for it.
    if (className == u"CardItem")
        return new CardAccessible(static_cast<CardItem *>(object));
    if (className == u"CardList")
        return new CardListAccessible(static_cast<CardList *>(object));
    if (className == u"PortDropDown" || className == u"SelectorBox")
        return new DropDownAccessible(static_cast<QAbstractButton *>(object));
    if (className == u"IconView")
        return new IconAccessible(static_cast<IconView *>(object));
    if (className == u"PopupMenu")
        return new PopupAccessible(static_cast<QWidget *>(object));
    if (className == u"Route")
        return new RouteAccessible(static_cast<Route *>(object));
    if (className == u"PortTile")
        return new PortTileAccessible(static_cast<PortTile *>(object));
    if (className == u"PortTileGrid")
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::List);
    if (className == u"Spinner")
        return new SpinnerAccessible(static_cast<Spinner *>(object));
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(&windowInterfaces);
        return true;
    }();
    Q_UNUSED(installed);
}

QString removeActionName()
{
    return QStringLiteral("Remove");
}

QString renameActionName()
{
    return QStringLiteral("Rename");
}
