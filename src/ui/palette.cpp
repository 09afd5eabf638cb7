/*
 * Builds a scrolling list with one row for each catalogue entry and passes the chosen row's JSON
 * text to a callback. Click, key and add button all end in PaletteRow::choose, the one place that
 * calls it. The callback is handed down from the panel through the list to the rows, each of which
 * keeps its own copy.
 */
#include "ui/palette.h"

#include "model/catalogue.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

PaletteRow::PaletteRow(const CatalogueRow &row, std::function<void(const QString &)> onChoose, QWidget *parent)
    : QFrame(parent)
    , m_json(paletteRowJson(row))
    , m_onChoose(std::move(onChoose))
{
    setObjectName(QStringLiteral("paletteRow"));
    setFixedHeight(rowHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(row.name);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 2, 0);
    auto *name = new QLabel(row.name);
    name->setObjectName(QStringLiteral("rowName"));
    IXOFont::black14().apply(name);
    name->setWordWrap(true);
    layout->addWidget(name, 1);

    auto *add = new QToolButton;
    add->setObjectName(QStringLiteral("addButton"));
    add->setIcon(assetIcon(QStringLiteral(":/assets/ui/add-box.png")));
    add->setIconSize(QSize(24, 24));
    add->setAutoRaise(true);
    add->setFocusPolicy(Qt::StrongFocus);
    add->setAccessibleName(row.name);
    add->setToolTip(QStringLiteral("Add"));
    // The button takes its own mouse events, so a click on it does not also reach the row's
    // release handler and choose twice.
    connect(add, &QToolButton::clicked, this, &PaletteRow::choose);
    layout->addWidget(add);
}

void PaletteRow::choose()
{
    // Calling an empty std::function throws, so a row without a callback does nothing.
    if (m_onChoose)
        m_onChoose(m_json);
}

void PaletteRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row is no choice, so dragging away cancels the press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        choose();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void PaletteRow::keyPressEvent(QKeyEvent *event)
{
    // Key events arrive already accepted, so returning is enough to stop this one from going on to
    // the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        choose();
        return;
    }
    QFrame::keyPressEvent(event);
}

QWidget *deviceboxs(std::function<void(const QString &)> onChoose, QWidget *parent)
{
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("deviceboxs"));
    // The transparent border takes the same 2 px as the focus border, so the row's content does
    // not shift when focus comes or goes. Set on the list, the style reaches the rows through
    // their object name.
    list->setStyleSheet(QStringLiteral("QFrame#paletteRow { background: %1; border: 2px solid transparent; }"
                                       "QFrame#paletteRow:focus { border: 2px solid %2; }")
                            .arg(cssColour(ColorManager::backgroundColor), cssColour(ColorManager::IxoTextColor)));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (const CatalogueRow &row : catalogue())
        layout->addWidget(new PaletteRow(row, onChoose));
    // Takes up the spare height, so the rows stay together at the top.
    layout->addStretch(1);
    return list;
}

PalettePanel::PalettePanel(std::function<void(const QString &)> onChoose, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("palettePanel"));
    setAccessibleName(QStringLiteral("Device palette"));
    // Lets the box follow the panel's width, which matters because the horizontal scroll bar is
    // off.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_box = new QWidget;
    m_box->setObjectName(QStringLiteral("paletteBox"));
    m_box->setStyleSheet(QStringLiteral("QWidget#paletteBox { background: #BDBDBD; }"));
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(deviceboxs(std::move(onChoose)));
    // Called once the box has its layout, as QScrollArea requires for the content to show.
    setWidget(m_box);
}

void PalettePanel::setWindowHeight(int height)
{
    // A minimum, not a fixed height: a window of 700 gives 1400, and a list that needs more can
    // still grow. Until the first call the box has no such minimum.
    m_box->setMinimumHeight(2 * height);
}
