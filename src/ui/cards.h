#pragma once

#include "model/deviceentry.h"
#include "model/pinclash.h"
#include "ui/cardtext.h"

#include <QFrame>
#include <QList>
#include <QScrollArea>

#include <functional>

class IconView;
class QBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// One card: draws what describeCard() says about one entry. Holds no state
// of its own beyond the widgets; the name button and the icon call `onEdit`
// with "name" or "Icon".
class Configcard : public QFrame
{
    Q_OBJECT
public:
    Configcard(const DeviceEntry &entry, std::function<void(const QString &)> onEdit, QSize screen,
               QWidget *parent = nullptr);

    const CardContent &content() const { return m_content; }
    // The icon that opens the icon menu; nullptr for a card without header.
    IconView *icon() const { return m_icon; }
    // Every value text of the card, left to right, top to bottom (the tests
    // and the accessibility tree read the labels themselves).
    QStringList texts() const;
    // Follows a new window size without building the card again.
    void resizeTo(QSize screen);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build(QSize screen);
    // The parts of a card, as layouts: container widgets for them would
    // add half again as many widgets to build per card.
    QBoxLayout *oldwidget(QSize screen);
    QBoxLayout *header(QSize screen);
    QBoxLayout *section(const CardSection &section, QSize screen);

    CardContent m_content;
    std::function<void(const QString &)> m_onEdit;
    QList<QBoxLayout *> m_gaps; // layouts whose spacing is the group gap
    IconView *m_icon = nullptr;
};

// A card in the list: the rounded frame around a Configcard. A tap (or Enter
// or Space) asks for the pin editor; a long press (or the Menu or Delete key)
// opens the remove dialog. A screen reader does the same through the card's
// Press and Remove actions.
class CardItem : public QFrame
{
    Q_OBJECT
public:
    CardItem(int position, QWidget *parent = nullptr);

    int position() const { return m_position; }
    // An item of a long list shows the entry at another position when the
    // page changes.
    void setPosition(int position) { m_position = position; }
    // The card, built now if it has not come into view yet.
    Configcard *card();
    bool isBuilt() const { return m_card != nullptr; }
    // Shows an entry: redraws the card when the entry changed (answers
    // whether it did) and resizes it when only the window size changed.
    // A card is built when it first comes into view.
    bool show(const DeviceEntry &entry, QSize screen);

    // Marks the card with `text` (why the upload refused it), in words
    // under the card and in its description; "" takes the mark away.
    void setMark(const QString &text);
    const QString &mark() const { return m_mark; }

    // What a tap does: asks for the pin editor (tapped()).
    void openEditor();
    // What a long press does: asks for the remove dialog (longPressed()).
    void askToRemove();

    static constexpr int longPressMs = 500;

Q_SIGNALS:
    void tapped(int position);
    void longPressed(int position);
    void editRequested(int position, const QString &what);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void reserveHeight();
    void describe();

    int m_position;
    QString m_description; // the card's texts, for screen readers
    QString m_mark;
    QLabel *m_markLabel = nullptr;
    QByteArray m_shown; // the entry's JSON as last drawn
    DeviceEntry m_entry;
    QSize m_screen;
    Configcard *m_card = nullptr;
    QTimer *m_longPress;
    bool m_longPressFired = false;
};

// The card list (`timersbox`): one CardItem per entry, in list order. sync()
// redraws only the cards whose entry changed, so a change to one entry does
// not rebuild the others.
//
// A list of more than PageSize entries (a loaded file may hold thousands)
// is shown a page at a time, under a bar that says which entries are shown
// and moves between pages: a card per entry would hold the window up for
// seconds while it builds and lays them out.
class CardList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PageSize = 100;

    explicit CardList(QWidget *parent = nullptr);

    // Shows `list` in a window of size `screen`. The cards the window can
    // show at once are built at once, so the frame that shows the list
    // shows them; the others when they first come into view.
    void sync(const DeviceList &list, QSize screen);
    // Marks the cards of the entries that share a main pin, and takes the
    // marks off the others; brings the first marked card into view.
    void markSharedPins(const QList<SharedPin> &shared, const DeviceList &list);
    // Cards on the list now (the page's, for a long list).
    int count() const { return int(m_items.size()); }
    // The card of the entry at `position`, when it is on the page shown.
    CardItem *item(int position) const { return m_items.value(position - m_first); }
    // The position of the first card shown.
    int firstShown() const { return m_first; }
    // Moves to the page that starts at `first`; pageChanged() asks for a
    // sync with the list.
    void showPage(int first);
    // The bar above the cards of a long list; hidden for a short one.
    QWidget *pageBar() const { return m_pageBar; }
    // Cards redrawn by the last sync(), for the tests of the cheap update.
    int lastRedrawn() const { return m_lastRedrawn; }

Q_SIGNALS:
    void tapped(int position);
    void longPressed(int position);
    void editRequested(int position, const QString &what);
    void pageChanged();

private:
    void updatePageBar();

    QVBoxLayout *m_layout;
    QWidget *m_pageBar;
    QLabel *m_pageText;
    QPushButton *m_previous;
    QPushButton *m_next;
    QList<CardItem *> m_items;
    int m_first = 0;
    int m_total = 0;
    int m_lastRedrawn = 0;
};

// The card panel (`timers`): a 5-pixel gap above the card list, scrolling.
class CardPanel : public QScrollArea
{
    Q_OBJECT
public:
    explicit CardPanel(QWidget *parent = nullptr);
    CardList *list() const { return m_list; }

private:
    CardList *m_list;
};

// The card list of the card panel.
CardList *timersbox(QWidget *parent = nullptr);
CardPanel *timers(QWidget *parent = nullptr);
