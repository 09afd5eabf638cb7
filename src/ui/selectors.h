#pragma once

#include "ui/popupmenu.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>

#include <functional>


// The selector of the pin editor and the property dialogs: a 200-pixel box
// with rounded corners showing the current value (black14) and an orange
// code icon. A tap (or Enter/Space) opens the dark popup menu 50 pixels
// below the box's top edge; picking an item emits picked() with the choice
// itself, whatever label the menu showed for it.
//
// For assistive technology the box is a drop-down named by what it selects
// (a row title, "Type") whose value is the current choice; its open menu
// is its child.
class SelectorBox : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int Width = 200;
    static constexpr int MenuOffset = 50;

    SelectorBox(const QString &name, const QString &current, QWidget *parent = nullptr);

    // The menu's choices, in order, and what the menu shows for each (the
    // choices themselves when `labels` is empty).
    void setChoices(const QStringList &choices, const QStringList &labels = {});
    QStringList choices() const { return m_choices; }
    QStringList labels() const { return m_labels; }

    void setCurrent(const QString &text);
    QString current() const { return text(); }

    // Opens the menu as a tap does and answers it (it deletes itself when
    // closed); the one already open when there is one.
    PopupMenu *openMenu();
    // The menu while it is open, nullptr otherwise.
    PopupMenu *menu() const { return m_menu && m_menu->isVisible() ? m_menu.data() : nullptr; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString &choice);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_choices;
    QStringList m_labels;
    QPointer<PopupMenu> m_menu;
};

// One row of the pin editor: the title at the left and a selector at the
// right showing `current` ("200" shows as "none"). A pick is translated
// ("none" -> "200", "Active_LOW" -> "1", ...) and handed to `onPick`.
// `labels`, when given, are the menu texts of the choices.
QWidget *selectors(const QString &title, const QString &current, const QStringList &choices,
                   std::function<void(const QString &)> onPick, const QStringList &labels = {});

// The analog kind selector: shows the kind text of `kind` ("0" "Voltage"...)
// and hands on the code of the picked option ("percentage" -> "1").
SelectorBox *selectorsx(const QString &kind, const QStringList &options,
                        std::function<void(const QString &)> onChange);

// The value kind selector: shows `current` and hands on the picked option.
SelectorBox *selectorsxxx(const QString &current, const QStringList &options,
                          std::function<void(const QString &)> onChange);
