#pragma once

#include <QFrame>
#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The dark popup menu of the selectors and the icon menu: a translucent
// dark box (0xAC110502) listing its items top to bottom, 48 pixels each,
// scrolling when the window is too short for all of them. A tap outside or
// Escape closes it without a pick; picking an item closes it and emits
// picked() with the item's index. Its parent is the control that opened it,
// under which assistive technology finds it.
class PopupMenu : public QFrame
{
    Q_OBJECT
public:
    static constexpr QRgb Background = 0xAC110502;
    static constexpr int ItemHeight = 48;

    struct Item
    {
        QString text;          // shown in white14; may be empty
        QIcon icon;            // shown at the left
        QSize iconSize{24, 24};
        QString accessibleName; // defaults to the text
    };

    explicit PopupMenu(const QList<Item> &items, QWidget *parent = nullptr);

    int count() const { return int(m_buttons.size()); }
    QPushButton *item(int index) const { return m_buttons.value(index); }
    QStringList texts() const;

    // Opens the menu with its top left corner at `global`, kept inside the
    // screen and no taller than the room below it.
    void popupAt(QPoint global);
    // Picks the item at `index` as a tap on it would.
    void choose(int index);

    // The code icon drawn in white on every selector menu item.
    static QIcon codeIcon();

Q_SIGNALS:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveFocus(int current, int delta);

    QScrollArea *m_scroll;
    QList<QPushButton *> m_buttons;
    bool m_done = false;
};
