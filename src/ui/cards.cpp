#include "ui/cards.h"

#include "ui/accessibility.h"
#include "ui/feedbacktext.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel *valueLabel(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("value"));
    label->setTextFormat(Qt::PlainText); // texts of the loaded file among them
    return label;
}

// The cards paint their own rounded frames: under a style sheet every widget
// of every card would be styled through it, which more than doubled the
// time a card takes to build.
constexpr int itemRadius = 12;
constexpr int focusRing = 2; // the width of the keyboard focus ring
constexpr int cardRadius = 10;
constexpr int cardBorder = 1;
constexpr QRgb cardBorderColour = 0xFFE0E0E0;

// A rounded rectangle filled with `fill` and, when `borderWidth` > 0,
// outlined inside `rect` with `border`.
void paintRoundedFrame(QWidget *widget, const QRect &rect, qreal radius, const QColor &fill, int borderWidth,
                       const QColor &border)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    if (borderWidth > 0) {
        const qreal inset = borderWidth / 2.0;
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), radius - inset,
                                radius - inset);
    }
}

// The entry's name on a flat, rounded button; a focus ring when it has the
// keyboard focus.
class NameButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 2 * paddingX, metrics.height() + 2 * paddingY);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const int ring = hasFocus() ? focusRing : 0;
        paintRoundedFrame(this, rect(), radius, ColorManager::color(ColorManager::IxoSplashColor), ring,
                          ColorManager::color(ColorManager::IxoTextColor));
        QPainter painter(this);
        painter.setPen(ColorManager::color(IXOFont::black12().colour));
        painter.drawText(rect().adjusted(paddingX, 0, -paddingX, 0), Qt::AlignCenter | Qt::TextSingleLine,
                         text());
    }

private:
    static constexpr int paddingX = 12;
    static constexpr int paddingY = 6;
    static constexpr int radius = 4;
};

} // namespace

// --- Configcard ------------------------------------------------------------

Configcard::Configcard(const DeviceEntry &entry, std::function<void(const QString &)> onEdit, QSize screen,
                       QWidget *parent)
    : QFrame(parent)
    , m_content(describeCard(entry))
    , m_onEdit(std::move(onEdit))
{
    setObjectName(QStringLiteral("configcard"));
    build(screen);
}

QStringList Configcard::texts() const
{
    QStringList texts;
    const auto labels = findChildren<QLabel *>(QStringLiteral("value"));
    for (const QLabel *label : labels)
        texts.append(label->text());
    return texts;
}

void Configcard::build(QSize screen)
{
    if (m_content.layout == CardContent::Layout::Empty) {
        // No template: no frame and no content.
        setFixedHeight(0);
        return;
    }
    // The card's text style, inherited by all its texts.
    IXOFont::black12().apply(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10 + cardBorder, 4 + cardBorder, 10 + cardBorder, 4 + cardBorder);
    m_gaps.append(row);

    switch (m_content.layout) {
    case CardContent::Layout::General:
        row->addLayout(oldwidget(screen));
        break;
    case CardContent::Layout::IrHub:
        row->addLayout(header(screen));
        row->addLayout(section(m_content.section, screen));
        break;
    case CardContent::Layout::StopInput:
    case CardContent::Layout::Fan:
        row->addLayout(section(m_content.section, screen));
        break;
    case CardContent::Layout::Empty:
        break;
    }
    if (m_content.invalid) {
        auto *mark = new QLabel(invalidDataText());
        mark->setObjectName(QStringLiteral("invalidMark"));
        QPalette red = mark->palette();
        red.setColor(QPalette::WindowText, ColorManager::color(ColorManager::denger));
        mark->setPalette(red);
        row->addWidget(mark);
    }
    row->addStretch(1);
    resizeTo(screen);
}

void Configcard::paintEvent(QPaintEvent *)
{
    if (m_content.layout == CardContent::Layout::Empty)
        return;
    paintRoundedFrame(this, rect(), cardRadius, Qt::white, cardBorder, ColorManager::color(cardBorderColour));
}

void Configcard::resizeTo(QSize screen)
{
    if (m_content.layout == CardContent::Layout::Empty)
        return;
    // Sizes follow the window: a tenth of its height, icons a seventh of its
    // width by a 25th of its height, gaps a 50th of its width.
    setFixedHeight(qMax(40, screen.height() / 10));
    for (QBoxLayout *layout : std::as_const(m_gaps))
        layout->setSpacing(qMax(4, screen.width() / 50));
    if (m_icon)
        m_icon->setBox(QSize(qMax(1, screen.width() / 7), qMax(1, screen.height() / 25)));
}

QBoxLayout *Configcard::oldwidget(QSize screen)
{
    auto *row = new QHBoxLayout;
    m_gaps.append(row);

    auto *id = valueLabel(m_content.idText);
    id->setFixedWidth(40);
    row->addWidget(id);
    if (m_content.showHeader)
        row->addLayout(header(screen));
    if (!m_content.templateLabel.isEmpty())
        row->addWidget(valueLabel(m_content.templateLabel));
    row->addLayout(section(m_content.section, screen));
    return row;
}

QBoxLayout *Configcard::header(QSize screen)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);

    auto *name = new NameButton(m_content.name);
    name->setObjectName(QStringLiteral("nameButton"));
    name->setMinimumWidth(150);
    name->setCursor(Qt::PointingHandCursor);
    name->setAccessibleName(QStringLiteral("Name: ") + m_content.name);
    connect(name, &QPushButton::clicked, this, [this] {
        if (m_onEdit)
            m_onEdit(QStringLiteral("name"));
    });
    row->addWidget(name);

    auto *icon = new IconView(m_content.iconIndex);
    icon->setObjectName(QStringLiteral("icon"));
    m_icon = icon;
    icon->setFocusPolicy(Qt::StrongFocus);
    icon->setCursor(Qt::PointingHandCursor);
    icon->setAccessibleName(QStringLiteral("Icon"));
    icon->setAccessibleDescription(m_content.iconIndex >= 0 ? QString::number(m_content.iconIndex)
                                                            : QStringLiteral("none"));
    connect(icon, &IconView::clicked, this, [this] {
        if (m_onEdit)
            m_onEdit(QStringLiteral("Icon"));
    });
    row->addWidget(icon);
    return row;
}

QBoxLayout *Configcard::section(const CardSection &section, QSize screen)
{
    auto *row = new QHBoxLayout;
    m_gaps.append(row);
    for (const CardGroup &group : section.groups) {
        auto *columns = new QHBoxLayout;
        m_gaps.append(columns);
        for (const QStringList &column : group) {
            auto *columnLayout = new QVBoxLayout;
            columnLayout->setSpacing(2);
            columnLayout->addStretch(1);
            for (const QString &text : column)
                columnLayout->addWidget(valueLabel(text));
            columnLayout->addStretch(1);
            columns->addLayout(columnLayout);
        }
        row->addLayout(columns);
    }
    return row;
}

// --- CardItem --------------------------------------------------------------

CardItem::CardItem(int position, QWidget *parent)
    : QFrame(parent)
    , m_position(position)
    , m_longPress(new QTimer(this))
{
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("cardItem"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4 + focusRing, 3 + focusRing, 4 + focusRing, 3 + focusRing);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(longPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        m_longPressFired = true;
        askToRemove();
    });
}

void CardItem::openEditor()
{
    Q_EMIT tapped(m_position);
}

void CardItem::askToRemove()
{
    Q_EMIT longPressed(m_position);
}

bool CardItem::show(const DeviceEntry &entry, QSize screen)
{
    const QByteArray json = toCompactJson(entry);
    if (json == m_shown && !m_shown.isEmpty()) {
        // Same entry: a new window size only resizes the card.
        if (screen != m_screen) {
            m_screen = screen;
            if (m_card)
                m_card->resizeTo(screen);
            else
                reserveHeight();
        }
        return false;
    }
    m_shown = json;
    m_entry = entry;
    m_screen = screen;
    const CardContent content = describeCard(entry);
    setAccessibleName(cardLabel(content));
    QStringList texts;
    if (content.showId)
        texts.append(content.idText);
    if (!content.templateLabel.isEmpty())
        texts.append(content.templateLabel);
    for (const CardGroup &group : content.section.groups) {
        for (const QStringList &column : group)
            texts += column;
    }
    if (content.invalid)
        texts.append(invalidDataText());
    m_description = texts.join(QStringLiteral(", "));
    describe();
    setMinimumHeight(content.layout == CardContent::Layout::Empty ? 14 : 0); // still reachable
    if (m_card) {
        // A card on screen is drawn again at once.
        delete m_card;
        m_card = nullptr;
        build();
    } else {
        reserveHeight();
    }
    return true;
}

void CardItem::setMark(const QString &text)
{
    if (text == m_mark)
        return;
    m_mark = text;
    if (m_mark.isEmpty()) {
        delete m_markLabel;
        m_markLabel = nullptr;
    } else {
        if (!m_markLabel) {
            m_markLabel = new QLabel(this);
            m_markLabel->setObjectName(QStringLiteral("mark"));
            m_markLabel->setTextFormat(Qt::PlainText); // names from the loaded file among them
            m_markLabel->setWordWrap(true);
            TextStyle style = IXOFont::black14();
            style.colour = ColorManager::dengerText;
            style.apply(m_markLabel);
            layout()->addWidget(m_markLabel); // under the card
        }
        m_markLabel->setText(m_mark);
        m_markLabel->show();
    }
    describe();
    update();
}

void CardItem::describe()
{
    // The mark first, so a screen reader says it before the card's values.
    if (m_mark.isEmpty())
        setAccessibleDescription(m_description);
    else
        setAccessibleDescription(m_mark + QStringLiteral(". ") + m_description);
}

Configcard *CardItem::card()
{
    build();
    return m_card;
}

void CardItem::build()
{
    if (m_card || m_shown.isEmpty())
        return;
    // The position is read when the card is used: a page change can give
    // this item another entry without building the card again (an entry
    // equal to the one it showed).
    m_card = new Configcard(m_entry, [this](const QString &what) { Q_EMIT editRequested(m_position, what); },
                            m_screen, this);
    // Above the mark, when the card has one.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_card);
    m_card->show();
    setMinimumHeight(m_card->content().layout == CardContent::Layout::Empty ? 14 : 0);
}

void CardItem::reserveHeight()
{
    // Until it is first painted, an item keeps the height of its card so the
    // list scrolls as if every card were there.
    const QMargins margins = layout()->contentsMargins();
    const bool empty = describeCard(m_entry).layout == CardContent::Layout::Empty;
    setMinimumHeight(empty ? 14 : qMax(40, m_screen.height() / 10) + margins.top() + margins.bottom());
}

void CardItem::paintEvent(QPaintEvent *)
{
    // The focus ring wins over the mark's red outline; the mark's words stay.
    const bool outlined = hasFocus() || !m_mark.isEmpty();
    paintRoundedFrame(this, rect(), itemRadius, ColorManager::color(ColorManager::backgroundColor),
                      outlined ? focusRing : 0,
                      ColorManager::color(hasFocus() ? ColorManager::IxoTextColor : ColorManager::denger));
    // Cards are built when they first come into view, after this paint.
    if (!m_card)
        QMetaObject::invokeMethod(this, &CardItem::build, Qt::QueuedConnection);
}

void CardItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_longPressFired = false;
        m_longPress->start();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void CardItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const bool wasPending = m_longPress->isActive();
        m_longPress->stop();
        if (wasPending && !m_longPressFired && rect().contains(event->position().toPoint()))
            openEditor();
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void CardItem::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        openEditor();
        return;
    case Qt::Key_Menu:
    case Qt::Key_Delete:
        askToRemove();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void CardItem::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click does what a long press does.
    m_longPress->stop();
    m_longPressFired = true;
    askToRemove();
    event->accept();
}

// --- CardList and CardPanel --------------------------------------------------

CardList::CardList(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_pageBar(new QWidget(this))
    , m_pageText(new QLabel(m_pageBar))
    , m_previous(new QPushButton(QStringLiteral("Previous"), m_pageBar))
    , m_next(new QPushButton(QStringLiteral("Next"), m_pageBar))
{
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("cardList"));
    setAccessibleName(QStringLiteral("Device list"));
    m_layout->setContentsMargins(6, 5, 6, 80); // room under the last card for the Upload button
    m_layout->setSpacing(6);

    m_pageBar->setObjectName(QStringLiteral("pageBar"));
    m_pageText->setObjectName(QStringLiteral("pageText"));
    m_previous->setObjectName(QStringLiteral("previousPage"));
    m_next->setObjectName(QStringLiteral("nextPage"));
    m_previous->setAccessibleName(QStringLiteral("Previous entries"));
    m_next->setAccessibleName(QStringLiteral("Next entries"));
    IXOFont::black14().apply(m_pageText);
    auto *bar = new QHBoxLayout(m_pageBar);
    bar->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(m_pageText, 1);
    bar->addWidget(m_previous);
    bar->addWidget(m_next);
    connect(m_previous, &QPushButton::clicked, this, [this] { showPage(m_first - PageSize); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_first + PageSize); });
    m_pageBar->hide();
    m_layout->addWidget(m_pageBar);
    m_layout->addStretch(1);
}

void CardList::showPage(int first)
{
    const int last = m_total > 0 ? (m_total - 1) / PageSize * PageSize : 0;
    first = qBound(0, first / PageSize * PageSize, last);
    if (first == m_first)
        return;
    m_first = first;
    Q_EMIT pageChanged();
}

void CardList::updatePageBar()
{
    const bool paged = m_total > PageSize;
    m_pageBar->setVisible(paged);
    if (!paged)
        return;
    const int last = qMin(m_first + PageSize, m_total);
    m_pageText->setText(QStringLiteral("Entries %1 to %2 of %3").arg(m_first + 1).arg(last).arg(m_total));
    const bool previous = m_first > 0;
    const bool next = last < m_total;
    // The keyboard focus stays on the bar when the button it was on gives out.
    if (!previous && m_previous->hasFocus())
        m_next->setFocus();
    if (!next && m_next->hasFocus())
        m_previous->setFocus();
    m_previous->setEnabled(previous);
    m_next->setEnabled(next);
}

void CardList::sync(const DeviceList &list, QSize screen)
{
    m_lastRedrawn = 0;
    m_total = int(list.size());
    // A shorter list (an entry removed, another file loaded) keeps the page
    // that still holds entries.
    const int lastPage = m_total > 0 ? (m_total - 1) / PageSize * PageSize : 0;
    m_first = m_total > PageSize ? qBound(0, m_first, lastPage) : 0;
    const int shown = m_total > PageSize ? qMin(PageSize, m_total - m_first) : m_total;
    updatePageBar();

    while (m_items.size() > shown)
        delete m_items.takeLast();
    for (int i = 0; i < shown; ++i) {
        const int position = m_first + i;
        if (i >= m_items.size()) {
            auto *item = new CardItem(position, this);
            connect(item, &CardItem::tapped, this, &CardList::tapped);
            connect(item, &CardItem::longPressed, this, &CardList::longPressed);
            connect(item, &CardItem::editRequested, this, &CardList::editRequested);
            m_layout->insertWidget(i + 1, item); // under the page bar
            // Shown now: a layout shows the widgets added to a visible
            // parent only in a later turn of the event loop, after the
            // next frame.
            item->setVisible(true);
            m_items.append(item);
        }
        m_items[i]->setPosition(position);
        if (m_items[i]->show(list[std::size_t(position)], screen))
            ++m_lastRedrawn;
    }
    // The cards at the top, as many as the window can show at once.
    int top = m_layout->contentsMargins().top();
    if (m_pageBar->isVisibleTo(this))
        top += m_pageBar->sizeHint().height() + m_layout->spacing();
    for (CardItem *item : std::as_const(m_items)) {
        if (top >= screen.height())
            break;
        item->card(); // builds it
        top += qMax(item->minimumHeight(), item->sizeHint().height()) + m_layout->spacing();
    }
    // Laid out now too (the list, then the panel that sizes it), which Qt
    // would otherwise leave to a later turn of the event loop.
    if (isVisible())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void CardList::markSharedPins(const QList<SharedPin> &shared, const DeviceList &list)
{
    // Only the page shown has cards; item i holds the entry at m_first + i.
    QStringList marks(m_items.size());
    for (const SharedPin &pin : shared) {
        for (int position : pin.positions) {
            const qsizetype i = qsizetype(position) - m_first;
            if (i >= 0 && i < marks.size() && marks[i].isEmpty())
                marks[i] = sharedPinText(pin, list, position);
        }
    }
    CardItem *first = nullptr;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const bool newlyMarked = !marks[i].isEmpty() && m_items[i]->mark().isEmpty();
        m_items[i]->setMark(marks[i]);
        if (newlyMarked && !first)
            first = m_items[i];
    }
    if (!first)
        return;
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *panel = qobject_cast<QScrollArea *>(up)) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            panel->ensureWidgetVisible(first);
            break;
        }
    }
}

CardPanel::CardPanel(QWidget *parent)
    : QScrollArea(parent)
    , m_list(timersbox())
{
    setObjectName(QStringLiteral("cardPanel"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QStringLiteral("Devices"));
    setWidget(m_list);
    // Another page of a long list starts at its top.
    connect(m_list, &CardList::pageChanged, this, [this] { verticalScrollBar()->setValue(0); });
    // The window's background shows through the panel and the list.
    viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
}

CardList *timersbox(QWidget *parent)
{
    return new CardList(parent);
}

CardPanel *timers(QWidget *parent)
{
    return new CardPanel(parent);
}
