/*
 * Shows the state of one port as a coloured card and as text for assistive technology. The public
 * calls change m_state and then run render(), which derives the labels, the progress bar and the
 * accessible texts from it; paintEvent() takes the fill and ring from the same state. A board goes
 * through startBoard(), any number of showProgress() calls and endBoard(), with showIdle() for the
 * time between boards. m_clock measures the running board and m_cue times the highlight after its
 * end. Renaming swaps the title for a line edit, whose keys and loss of focus come in through
 * eventFilter().
 */
#include "ui/porttile.h"

#include "app/portlabel.h"
#include "ui/accessibility.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

constexpr int tileRadius = 10;
// Ring widths in pixels, drawn inside the tile's edge. The cue is the widest so that it stands out
// from the focus ring it replaces.
constexpr int tileFocusRing = 3;
constexpr int tileCueRing = 5;

QLabel *tileLabel(const TextStyle &style, const QString &objectName)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    style.apply(label);
    // Names and reasons are shown letter for letter; text that looks like markup would otherwise
    // be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

PortTile::PortTile(const QString &port, QWidget *parent)
    : QFrame(parent)
{
    installAccessibleInterfaces();
    // Set before anything else reads the state, since render() at the end of the constructor takes
    // the title from the port.
    m_state.port = port;
    setObjectName(QStringLiteral("portTile"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(300, 190);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_cue.setSingleShot(true);
    // The ring depends on m_cue.isActive(), so when the timer runs out a repaint is enough to
    // remove it; no text changes.
    connect(&m_cue, &QTimer::timeout, this, [this] { update(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    m_title = tileLabel(IXOFont::tileTitle(), QStringLiteral("tileTitle"));
    m_rename = new QLineEdit(this);
    m_rename->setObjectName(QStringLiteral("tileRename"));
    m_rename->setFont(IXOFont::tileTitle().font());
    m_rename->setAccessibleName(QStringLiteral("Name of port ") + portShortName(port));
    m_rename->setPlaceholderText(QStringLiteral("a name, e.g. slot 1"));
    // Hidden explicitly, so that showing the tile doesn't show the edit along with it.
    m_rename->hide();
    m_rename->installEventFilter(this);
    m_portLabel = tileLabel(IXOFont::tileDetail(), QStringLiteral("tilePort"));
    m_elapsed = tileLabel(IXOFont::tileTitle(), QStringLiteral("tileElapsed"));
    top->addWidget(m_title);
    top->addWidget(m_rename, 1);
    top->addWidget(m_portLabel, 0, Qt::AlignBottom);
    top->addStretch(1);
    top->addWidget(m_elapsed);
    column->addLayout(top);

    m_step = tileLabel(IXOFont::tileStep(), QStringLiteral("tileStep"));
    column->addWidget(m_step);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("tileProgress"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(10);
    m_progress->setFocusPolicy(Qt::NoFocus);
    m_progress->hide();
    column->addWidget(m_progress);
    m_detail = tileLabel(IXOFont::tileDetail(), QStringLiteral("tileDetail"));
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    column->addStretch(1);
    m_device = tileLabel(IXOFont::tileDetail(), QStringLiteral("tileDevice"));
    column->addWidget(m_device);
    // The words stay out of the focus chain and of a click: the tile is one
    // control.
    for (QLabel *label : {m_title, m_portLabel, m_elapsed, m_step, m_detail, m_device})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must come last, as it writes to all the labels and to the progress bar created above.
    render();
}

// Sets the name without emitting renamed(), so a stored name can be put in without being stored
// again. A name of blanks alone counts as none, and the short port name returns as the title.
void PortTile::setName(const QString &name)
{
    m_state.name = name.trimmed();
    render();
}

// Leaves the end, the device id and the MAC alone, because lastBoardText() builds its line from
// what the last board left there.
void PortTile::showIdle(TileActivity activity, const QString &detail)
{
    m_state.activity = activity;
    m_state.detail = detail;
    // A negative percentage means there is none, and render() then hides the bar.
    m_state.flashPercent = -1;
    render();
}

// Clears everything the board before left, so that its id or end can't be taken for the new
// board's. This also leaves the Ended state, in which showProgress() ignores its calls.
void PortTile::startBoard()
{
    m_state.activity = TileActivity::Identifying;
    m_state.detail.clear();
    m_state.flashPercent = -1;
    m_state.deviceId.clear();
    m_state.mac.clear();
    m_state.end.reset();
    m_cue.stop();
    // The clock starts before the flag is set and before render(), which reads the elapsed time
    // through tick().
    m_clock.start();
    m_clockRuns = true;
    render();
}

void PortTile::showProgress(TileActivity activity, int flashPercent, const QString &detail, const QString &deviceId,
                            const QString &mac)
{
    if (m_state.activity == TileActivity::Ended)
        return; // the end stays until the next board
    m_state.activity = activity;
    m_state.flashPercent = flashPercent;
    m_state.detail = detail;
    // An empty id or MAC means not known yet, so it doesn't erase one that an earlier call
    // brought.
    if (!deviceId.isEmpty())
        m_state.deviceId = deviceId;
    if (!mac.isEmpty())
        m_state.mac = mac;
    render();
}

void PortTile::endBoard(const TileEnd &end, const QString &deviceId, const QString &mac)
{
    m_state.activity = TileActivity::Ended;
    m_state.detail.clear();
    m_state.flashPercent = -1;
    if (!deviceId.isEmpty())
        m_state.deviceId = deviceId;
    if (!mac.isEmpty())
        m_state.mac = mac;
    m_state.end = end;
    // From here on the time shown is the duration in the end, no longer the tile's own clock.
    m_clockRuns = false;
    m_cue.start(cueMs);
    render();
}

// The running clock goes before a stored end. While the port is idle this still gives the last
// board's duration; tick() is what hides it.
std::optional<qint64> PortTile::elapsedMs() const
{
    if (m_clockRuns)
        return m_clock.elapsed();
    if (m_state.end)
        return m_state.end->durationMs;
    return std::nullopt;
}

void PortTile::tick()
{
    // A port waiting for its next board shows no time: the last board's
    // would read as this one's.
    const std::optional<qint64> elapsed = elapsedMs();
    // Example: after a board of 42 seconds, a port waiting for the next has 42000 in `elapsed`,
    // but `board` is false and the label is emptied.
    const bool board = m_clockRuns || m_state.activity == TileActivity::Ended;
    m_elapsed->setText(elapsed && board ? elapsedText(*elapsed) : QString());
}

// Has three forms: an ended board gives its end, id and duration; an idle port gives its step and
// how the last board ended; a board at work gives its step and its id. The elapsed time of a
// running board is left out, so the description doesn't change with every second.
QString PortTile::spokenText() const
{
    const auto board = [this] {
        QStringList parts;
        if (!m_state.deviceId.isEmpty())
            parts << QStringLiteral("device ") + m_state.deviceId;
        if (!m_state.mac.isEmpty())
            parts << QStringLiteral("MAC ") + m_state.mac;
        return parts.join(QStringLiteral(", "));
    };
    if (m_state.activity == TileActivity::Ended && m_state.end) {
        QString text = endText(*m_state.end);
        // The part begins a new sentence, so its first letter is raised: "device 4C11B6" becomes
        // "Device 4C11B6".
        if (const QString device = board(); !device.isEmpty())
            text += QStringLiteral(". ") + device.left(1).toUpper() + device.mid(1);
        return text + QStringLiteral(". Took ") + elapsedText(m_state.end->durationMs);
    }
    QString text = stepText(m_state);
    if (m_state.activity == TileActivity::WaitingForBoard || m_state.activity == TileActivity::Absent
        || m_state.activity == TileActivity::Queued || m_state.activity == TileActivity::InUse) {
        if (m_state.end)
            text += QStringLiteral(". ") + lastBoardText().left(1).toUpper() + lastBoardText().mid(1);
        return text;
    }
    if (const QString device = board(); !device.isEmpty())
        text += QStringLiteral(". ") + device.left(1).toUpper() + device.mid(1);
    return text;
}

// While the port waits for the next board: how the one before ended,
// "last board 4C11B6: failed: port lost".
QString PortTile::lastBoardText() const
{
    if (!m_state.end)
        return {};
    QString text = QStringLiteral("last board");
    if (!m_state.deviceId.isEmpty())
        text += u' ' + m_state.deviceId;
    text += QStringLiteral(": ") + endHeadline(*m_state.end);
    if (!m_state.end->reason.isEmpty())
        text += QStringLiteral(": ") + m_state.end->reason;
    return text;
}

// A write error outranks the outcome, so even a Done board with one gets the failed fill.
// textColour() makes the same tests in the same order; change both together, or text and fill will
// disagree.
QRgb PortTile::fill() const
{
    if (m_state.activity != TileActivity::Ended || !m_state.end)
        return m_clockRuns ? ColorManager::busyFill : ColorManager::white;
    if (!m_state.end->writeError.isEmpty())
        return ColorManager::failedFill;
    switch (m_state.end->outcome) {
    case RecordOutcome::Done:
        return ColorManager::doneFill;
    case RecordOutcome::Skipped:
        return ColorManager::skippedFill;
    case RecordOutcome::Refused:
        return ColorManager::refusedFill;
    case RecordOutcome::Failed:
        return ColorManager::failedFill;
    }
    // Reached only by a value outside the cases above. Without a default label, compilers that
    // check enum switches can report an outcome added later.
    return ColorManager::white;
}

// Also colours the ring of the end's highlight in paintEvent().
QRgb PortTile::textColour() const
{
    if (m_state.activity != TileActivity::Ended || !m_state.end)
        return IXOFont::tileStep().colour;
    if (!m_state.end->writeError.isEmpty())
        return ColorManager::failedText;
    switch (m_state.end->outcome) {
    case RecordOutcome::Done:
        return ColorManager::doneText;
    case RecordOutcome::Skipped:
        return ColorManager::skippedText;
    case RecordOutcome::Refused:
        return ColorManager::refusedText;
    case RecordOutcome::Failed:
        return ColorManager::failedText;
    }
    return IXOFont::tileStep().colour;
}

// Rewrites everything from m_state, so it can be called at any time and any number of times. The
// line edit is left alone: progress that arrives during a rename doesn't disturb the typing.
void PortTile::render()
{
    const QString shortName = portShortName(m_state.port);
    m_title->setText(m_state.name.isEmpty() ? shortName : m_state.name);
    m_portLabel->setText(m_state.name.isEmpty() ? QString() : shortName);
    // The port label appears only beside a name of its own, since without one the title already
    // shows the port. It also stays hidden while the edit is open, even if progress renders the
    // tile meanwhile.
    m_portLabel->setVisible(!m_state.name.isEmpty() && !m_rename->isVisible());

    const bool ended = m_state.activity == TileActivity::Ended && m_state.end;
    // A step that is a sentence wraps in a smaller size; a word or two
    // stays large.
    const bool sentence = m_state.activity == TileActivity::Absent || m_state.activity == TileActivity::InUse
                          || m_state.activity == TileActivity::WaitingForClaim;
    m_step->setFont(sentence ? IXOFont::tileSentence().font() : IXOFont::tileStep().font());
    m_step->setWordWrap(sentence);
    m_step->setText(stepText(m_state));
    QPalette stepPalette = m_step->palette();
    stepPalette.setColor(QPalette::WindowText, ColorManager::color(textColour()));
    m_step->setPalette(stepPalette);
    m_detail->setPalette(stepPalette);

    // An ended board shows its own details here, an idle port the summary of the board before.
    // startBoard() clears the end, so a board at work leaves the line empty and hidden.
    QString detail;
    if (ended)
        detail = endDetail(*m_state.end);
    else if (m_state.end && m_state.activity != TileActivity::Identifying)
        detail = lastBoardText();
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());

    // A percentage of 0 shows an empty bar, while -1 shows no bar at all.
    const bool flashing = m_state.activity == TileActivity::Flashing && m_state.flashPercent >= 0;
    m_progress->setVisible(flashing);
    if (flashing)
        m_progress->setValue(m_state.flashPercent);

    QStringList device;
    if (!m_state.deviceId.isEmpty())
        device << m_state.deviceId;
    if (!m_state.mac.isEmpty())
        device << m_state.mac;
    // The id stays in the state after the port goes idle, but there it belongs to the last board
    // and appears in the detail line instead.
    const bool boardShown = m_clockRuns || ended;
    m_device->setText(boardShown ? device.join(QStringLiteral("  ·  ")) : QString());
    tick();

    setAccessibleName(m_state.name.isEmpty() ? shortName : shortName + QStringLiteral(", ") + m_state.name);
    setAccessibleDescription(spokenText());
    update();
}

void PortTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool ended = m_state.activity == TileActivity::Ended && m_state.end;
    // The end's highlight: a wide ring of its colour; the focus ring of the
    // window's orange; else a thin frame.
    int ring = 1;
    QColor ringColour = ColorManager::color(ColorManager::tileBorder);
    // The first condition that holds wins: the highlight hides the focus ring until m_cue runs
    // out, and the focus ring hides that of a running board.
    if (m_cue.isActive() && ended) {
        ring = tileCueRing;
        ringColour = ColorManager::color(textColour());
    } else if (hasFocus()) {
        ring = tileFocusRing;
        ringColour = ColorManager::color(ColorManager::IxoTextColor);
    } else if (m_clockRuns) {
        ring = 2;
        ringColour = ColorManager::color(ColorManager::IxoSplashColor);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorManager::color(fill()));
    painter.drawRoundedRect(rect(), tileRadius, tileRadius);
    // A pen is centred on its path, so the path moves in by half the width to keep the ring inside
    // the tile. For a ring of 5 the inset is 2.5 and the path's radius 7.5, which puts the outer
    // edge at 10, in line with the fill.
    const qreal inset = ring / 2.0;
    painter.setPen(QPen(ringColour, ring));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), tileRadius - inset,
                            tileRadius - inset);
}

void PortTile::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        startRename();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        Q_EMIT neighbourRequested(Qt::Key(event->key()));
        return;
    default:
        // Keys not used here go to the base class, which lets them travel on to the parent
        // widgets.
        QFrame::keyPressEvent(event);
    }
}

void PortTile::mouseDoubleClickEvent(QMouseEvent *)
{
    startRename();
}

void PortTile::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    // The focus ring is drawn by paintEvent(), so a change of focus needs a repaint.
    update();
}

void PortTile::focusOutEvent(QFocusEvent *event)
{
    QFrame::focusOutEvent(event);
    update();
}

void PortTile::startRename()
{
    // Takes the name from the state and not from the title, which may be the short port name; an
    // unnamed port starts with an empty edit and its placeholder.
    m_rename->setText(m_state.name);
    m_title->hide();
    m_portLabel->hide();
    // The edit must be shown before it is given the focus, as a hidden widget can't take it.
    m_rename->show();
    m_rename->setFocus(Qt::OtherFocusReason);
    m_rename->selectAll();
}

// Ends the edit once. Hiding a focused edit makes it lose the focus, which calls this again
// through eventFilter() with `keep` true; the visibility test stops that call, or a name dropped
// with Escape would be kept after all.
void PortTile::finishRename(bool keep, bool refocus)
{
    if (!m_rename->isVisible())
        return;
    // Hidden before render(), which shows the port label only when the edit is no longer visible.
    m_rename->hide();
    m_title->show();
    const QString name = m_rename->text().trimmed();
    // The comparison uses the trimmed text, so "slot 1 " typed over "slot 1" is no change and
    // emits nothing. An empty text is a valid change and removes the name.
    const bool changed = keep && name != m_state.name;
    if (changed)
        m_state.name = name;
    render();
    if (refocus)
        setFocus(Qt::OtherFocusReason);
    if (changed)
        Q_EMIT renamed(m_state.port, name);
}

bool PortTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rename) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                finishRename(key != Qt::Key_Escape, true);
                // The key stops here. Passed on, Return could reach the tile's keyPressEvent(),
                // which would open the edit again.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // A click elsewhere keeps the name, and the tile doesn't take the focus back from the
            // widget that was clicked. The event still goes on, so the edit handles its own loss
            // of focus.
            finishRename(true, false);
        }
    }
    return QFrame::eventFilter(watched, event);
}
