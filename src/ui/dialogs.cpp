/*
 * Builds the small dialogs and the spinner shown over a RouteHost. Each dialog function makes a
 * widget, pushes it on the host with its options and returns the Route, through which the caller
 * can dismiss it later. The buttons close their dialog by dismissing that same route, so the
 * connections can only be made after the push. The Spinner in the busy dialog runs on its own
 * timer, and only between its show and hide events.
 */
#include "ui/dialogs.h"

#include "ui/accessibility.h"
#include "ui/icons.h"
#include "ui/routes.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The shared message dialog: title, a 1-pixel rule as wide as the window
// minus 150, and a centred "Ok" in a 200-pixel box.
Route *messageDialog(RouteHost &host, const QString &title, const TextStyle &titleStyle)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("messageDialog"));
    card->setStyleSheet(QStringLiteral("QFrame#messageDialog { background: white; border-radius: 25px; }"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);

    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("title"));
    // Shown as written: a server's answer may be an HTML page.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleStyle.apply(titleLabel);
    layout->addWidget(titleLabel);

    auto *rule = new QFrame;
    rule->setObjectName(QStringLiteral("rule"));
    // The width is worked out once, when the dialog opens: a host 800 wide gives 650. The lower
    // bound of 1 keeps the size positive on hosts of 150 or less.
    rule->setFixedSize(qMax(1, host.width() - 150), 1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(ColorManager::darkGrey)));
    layout->addWidget(rule, 0, Qt::AlignHCenter);

    auto *ok = new QPushButton(QStringLiteral("Ok"));
    ok->setObjectName(QStringLiteral("ok"));
    ok->setFixedWidth(200);
    ok->setFlat(true);
    ok->setCursor(Qt::PointingHandCursor);
    IXOFont::black14().apply(ok);
    layout->addWidget(ok, 0, Qt::AlignHCenter);

    Route::Options options;
    // An empty message would leave the dialog without a name for a screen reader, so a general
    // word stands in.
    options.accessibleName = title.isEmpty() ? QStringLiteral("Message") : title;
    options.role = QAccessible::AlertMessage;
    Route *route = host.push(card, options);
    // The route is the receiver, so the connection ends with it.
    QObject::connect(ok, &QPushButton::clicked, route, &Route::dismiss);
    ok->setDefault(true);
    ok->setFocus();
    return route;
}

} // namespace

Route *IXOAlertDialogempty(RouteHost &host, const QString &message)
{
    return messageDialog(host, message, IXOFont::red18());
}

Route *IXOAlertDialogdonewait(RouteHost &host)
{
    return messageDialog(host, QStringLiteral("Uploading Done!"), IXOFont::green14());
}

// The dialog has no button of its own; the caller keeps the returned route and dismisses it when
// the work ends, as Config::closeBusy does.
Route *openBusyDialog(RouteHost &host, std::function<void()> closed)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("busyDialog"));
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new Spinner;
    spinner->setAccessibleName(QStringLiteral("Uploading, please wait"));
    // The dialog's focus rests on the spinner, so a screen reader says what
    // the wait is for.
    spinner->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(spinner, 0, Qt::AlignCenter);

    Route::Options options;
    options.barrier = 0x00000000;
    options.accessibleName = QStringLiteral("Busy");
    Route *route = host.push(box, options);
    // Calling an empty std::function throws, so it is connected only when set. It hangs on the
    // route's completed signal, not on a particular caller.
    if (closed)
        QObject::connect(route, &Route::completed, route, std::move(closed));
    return route;
}

// The button is the whole dialog: one click confirms. The entry's text goes into the tooltip and
// both accessible names, so the user can tell what will be removed.
Route *openRemoveDialog(RouteHost &host, const QString &entry, std::function<void()> remove)
{
    const QString what = QStringLiteral("Remove ") + entry;
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("removeButton"));
    button->setIcon(assetIcon(QStringLiteral(":/assets/ui/remove-circle-outline.png")));
    button->setIconSize(QSize(50, 50));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolTip(what);
    button->setAccessibleName(what);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));

    Route::Options options;
    options.barrier = 0x00000000;
    options.accessibleName = what;
    Route *route = host.push(button, options);
    QObject::connect(button, &QToolButton::clicked, route, [route, remove = std::move(remove)] {
        // A second click on a route already dismissed must not run the callback again. Config
        // binds it to a list position, so after removing position 2 a repeat would take the entry
        // that moved up into its place.
        if (route->isDismissed())
            return;
        route->dismiss();
        // The callback is optional; without one the click just closes the dialog.
        if (remove)
            remove();
    });
    return route;
}

// The timer is a child of the widget and is deleted with it. It is only set up here; showEvent
// starts it.
Spinner::Spinner(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    installAccessibleInterfaces();
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(36, 36);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Wrapping at 360 steps causes no jump: at 6 degrees a step the arc has made 6 full turns,
        // and at 4 degrees a step the phase has made 4 full cycles.
        m_step = (m_step + 1) % 360;
        update();
    });
}

// Follows the timer, so it is true from the show event until the hide event.
bool Spinner::isSpinning() const
{
    return m_timer->isActive();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ColorManager::color(ColorManager::IxoTextColor), 4);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // The inset of 2 is half the pen's width of 4, which keeps the stroke's outer edge within the
    // 36-pixel square.
    const QRectF arc = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The arc turns and breathes, like the toolkit's indeterminate spinner.
    const int phase = (m_step * 4) % 360;
    // The arc's length in degrees swings between 30 and 270. Step 0 has phase 0 and cosine 1,
    // giving 30; step 45 has phase 180 and cosine -1, giving 30 + 240 = 270.
    const int span = 30 + int(240 * (0.5 - 0.5 * std::cos(phase * 3.14159265 / 180.0)));
    // drawArc counts in sixteenths of a degree, hence the factor 16, and positive angles run
    // counter-clockwise, so the negative start turns the arc clockwise. Step 10 starts at -60
    // degrees, passed as -960.
    painter.drawArc(arc, -m_step * 6 * 16, span * 16);
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

// Stopping the timer spares a hidden spinner its wake-ups every 16 ms. m_step is kept, so the next
// show goes on from the same position.
void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
