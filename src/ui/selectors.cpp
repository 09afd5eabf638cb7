/*
 * Paints a drop-down box as a custom button, opens a popup menu of its choices and reports the
 * pick as a signal. SelectorBox keeps two parallel lists, one to emit and one to show, and the
 * index of the picked item ties them together. A pick does not change the text in the box: it only
 * emits picked(), and a new value has to come in through setCurrent(). The free functions at the
 * end build such boxes and put the translation between stored codes and shown words around the
 * caller's callback.
 */
#include "ui/selectors.h"

#include "model/entryprops.h"
#include "model/pinform.h"
#include "ui/accessibility.h"
#include "ui/icons.h"
#include "ui/popupmenu.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

SelectorBox::SelectorBox(const QString &name, const QString &current, QWidget *parent)
    : QAbstractButton(parent)
{
    // Comes before setCurrent(), which already sends an accessibility event here when `current` is
    // not empty.
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("selector"));
    setAccessibleName(name);
    setCurrent(current);
    setFont(IXOFont::black14().font());
    setFixedSize(Width, 40);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setIcon(assetIcon(QStringLiteral(":/assets/ui/code.png")));
    setIconSize(QSize(30, 30));
    // clicked() covers the mouse and the Space key; Enter takes its own way through
    // keyPressEvent().
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

void SelectorBox::setChoices(const QStringList &choices, const QStringList &labels)
{
    m_choices = choices;
    // Labels count only when there is one per choice: three choices with two labels show the
    // choices themselves. Both lists thus keep the same length, which the index lookup in
    // openMenu() relies on.
    m_labels = labels.size() == choices.size() ? labels : choices;
}

void SelectorBox::setCurrent(const QString &text)
{
    // Compared before setText(), after which the old text is gone. Setting the same text again
    // sends no value change event.
    const bool changed = text != this->text();
    setText(text);
    // Screen readers announce the name and the value (the current choice);
    // the description carries the value too, for those that read only it.
    setAccessibleDescription(text);
    update();
    if (changed) {
        QAccessibleValueChangeEvent event(this, text);
        QAccessible::updateAccessibility(&event);
    }
}

PopupMenu *SelectorBox::openMenu()
{
    // A menu that closed is only waiting for its deletion.
    if (m_menu && m_menu->isVisible())
        return m_menu;
    QList<PopupMenu::Item> items;
    for (const QString &label : std::as_const(m_labels))
        items << PopupMenu::Item{label, PopupMenu::codeIcon(), QSize(24, 24), QString()};
    // Replaces a closed menu that still awaits its deletion. The QPointer turns null by itself
    // once the menu it holds is deleted.
    m_menu = new PopupMenu(items, this);
    m_menu->setAccessibleName(accessibleName());
    // The index is looked up in m_choices at the time of the pick, and setChoices() may have run
    // since the menu was filled, hence the range check.
    connect(m_menu, &PopupMenu::picked, this, [this](int index) {
        if (index >= 0 && index < m_choices.size())
            Q_EMIT picked(m_choices.at(index));
    });
    // The box is 40 pixels high, so an offset of 50 leaves a gap of 10 below it.
    m_menu->popupAt(mapToGlobal(QPoint(0, MenuOffset)));
    return m_menu;
}

QSize SelectorBox::sizeHint() const
{
    return {Width, 40};
}

void SelectorBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path; the half-pixel inset puts the line on whole pixels
    // instead of blurring it over two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor border = hasFocus() ? ColorManager::color(ColorManager::IxoTextColor) : QColor(0, 0, 0, 40);
    painter.setPen(QPen(border, hasFocus() ? 2 : 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 20, 20);

    const int iconSide = iconSize().width();
    const QRect iconRect(width() - iconSide - 10, (height() - iconSide) / 2, iconSide, iconSide);
    icon().paint(&painter, iconRect);

    // With a 30-pixel icon the text spans x = 18 to 154 and the icon starts at 200 - 30 - 10 =
    // 160, so elided text stays 6 pixels clear of it.
    const QRect textRect = rect().adjusted(18, 0, -(iconSide + 16), 0);
    painter.setPen(ColorManager::color(IXOFont::black14().colour));
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void SelectorBox::keyPressEvent(QKeyEvent *event)
{
    // Returning without the base class leaves the event accepted, so Enter does not also press the
    // default button of a surrounding dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openMenu();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The row is returned without a parent, and the caller has to place it; the label and the box
// belong to the row through its layout.
QWidget *selectors(const QString &title, const QString &current, const QStringList &choices,
                   std::function<void(const QString &)> onPick, const QStringList &labels)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("selectorRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 4, 20, 4);
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("rowTitle"));
    layout->addWidget(label);
    layout->addStretch(1);

    auto *box = new SelectorBox(title, displayValue(current));
    QStringList shown;
    for (const QString &choice : choices)
        shown << displayValue(choice);
    // The raw choices go in beside their display texts, so translatePick() below receives the
    // choice and not the label.
    box->setChoices(choices, labels.isEmpty() ? shown : labels);
    label->setBuddy(box);
    // The connection owns the callback and ends with the box. An empty callback is allowed and
    // ignores picks.
    QObject::connect(box, &SelectorBox::picked, box, [onPick = std::move(onPick)](const QString &choice) {
        if (onPick)
            onPick(translatePick(choice));
    });
    layout->addWidget(box);
    return row;
}

// Translates in both directions: code to text for the box, picked text back to code for
// `onChange`. `options` must therefore hold texts that analogKindCode() understands, not codes.
SelectorBox *selectorsx(const QString &kind, const QStringList &options,
                        std::function<void(const QString &)> onChange)
{
    auto *box = new SelectorBox(QStringLiteral("Type"), analogKindText(kind));
    box->setChoices(options);
    QObject::connect(box, &SelectorBox::picked, box, [onChange = std::move(onChange)](const QString &option) {
        if (onChange)
            onChange(analogKindCode(option));
    });
    return box;
}

SelectorBox *selectorsxxx(const QString &current, const QStringList &options,
                          std::function<void(const QString &)> onChange)
{
    auto *box = new SelectorBox(QStringLiteral("Type"), current);
    box->setChoices(options);
    QObject::connect(box, &SelectorBox::picked, box, [onChange = std::move(onChange)](const QString &option) {
        if (onChange)
            onChange(option);
    });
    return box;
}
