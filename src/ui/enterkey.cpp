#include "ui/enterkey.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

EnterActivatesButtons::EnterActivatesButtons(QWidget *root)
    : QObject(root)
    , m_root(root)
{
    // Key presses go to the focused widget; only the application sees them
    // all before the button does.
    qApp->installEventFilter(this);
}

EnterActivatesButtons::~EnterActivatesButtons()
{
    qApp->removeEventFilter(this);
}

bool EnterActivatesButtons::covers(const QWidget *widget) const
{
    if (qobject_cast<const QDialog *>(widget->window()))
        return false;
    // Popup menus are windows of their own, so the walk goes on past them.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == m_root)
            return true;
    }
    return false;
}

bool EnterActivatesButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Push and tool buttons only: Enter does not tick a check box.
    QAbstractButton *button = qobject_cast<QPushButton *>(watched);
    if (!button)
        button = qobject_cast<QToolButton *>(watched);
    if (!button || !button->isEnabled() || !m_root || !covers(button))
        return false;
    // Held down, Enter presses once, as Space does.
    if (!key->isAutoRepeat())
        button->click();
    return true;
}
