/*
 * Stacks modal layers over a window and keeps mouse and keyboard in the top one. RouteHost::push()
 * wraps a widget in a Route, shows it and moves the focus in; Route::dismiss() is the single way
 * out, whether a tap, a drag, Escape or a caller starts it, and it calls back into
 * RouteHost::remove(). The host filters events on the window for resizes, and on the whole
 * application for focus changes while at least one route is open.
 */
#include "ui/routes.h"

#include "ui/accessibility.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace {

bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

// The first widget of `content` (itself included) that takes focus by Tab.
QWidget *firstFocusable(QWidget *content)
{
    if (content->focusPolicy() & Qt::TabFocus)
        return content;
    const auto children = content->findChildren<QWidget *>();
    for (QWidget *child : children) {
        // isVisibleTo() asks whether the child would show along with `content`, so it also works
        // before the route is on screen.
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(content) && child->isEnabled())
            return child;
    }
    return content;
}

} // namespace

Route::Route(RouteHost *host, QWidget *content, const Options &options)
    : QWidget(host)
    , m_host(host)
    , m_content(content)
    , m_options(options)
{
    installAccessibleInterfaces();
    setAccessibleName(options.accessibleName);
    content->setParent(this);
    // Lets the route see the content's layout requests and place it again when its wanted size
    // changes.
    content->installEventFilter(this);
    setGeometry(host->rect());
    place();
    content->show();
}

void Route::dismiss()
{
    if (m_dismissed)
        return;
    // Set before anything else, so a slot or focus change that calls dismiss() again returns at
    // once and completed() is emitted once.
    m_dismissed = true;
    hide();
    // Off the stack before the signals, so their slots see the remaining routes and may push a new
    // one.
    m_host->remove(this);
    Q_EMIT completed();
    Q_EMIT m_host->routeCompleted(this);
    // Deferred because callers still run inside this object: mouseReleaseEvent() writes a member
    // after dismiss() returns.
    deleteLater();
}

void Route::place()
{
    if (!m_content)
        return;
    const QRect area = rect();
    QSize hint = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
    // Equal minimum and maximum mean a fixed size, which takes precedence over the size hint.
    if (m_content->minimumWidth() == m_content->maximumWidth())
        hint.setWidth(m_content->minimumWidth());
    if (m_content->minimumHeight() == m_content->maximumHeight())
        hint.setHeight(m_content->minimumHeight());
    switch (m_options.placement) {
    case Placement::Center: {
        // Leaves at least 24 pixels on each side: in a 400 x 300 area a 500 x 200 hint becomes 352
        // x 200. The lower bound keeps the size positive in a tiny window.
        const QSize size = hint.boundedTo(area.size() - QSize(48, 48)).expandedTo(QSize(1, 1));
        QRect box(QPoint(0, 0), size);
        box.moveCenter(area.center());
        m_content->setGeometry(box);
        break;
    }
    case Placement::Left:
        m_content->setGeometry(0, 0, qMin(hint.width(), area.width()), area.height());
        break;
    case Placement::Bottom: {
        const int height = qMin(hint.height(), area.height());
        // The drag offset slides the sheet below the edge: height 200 in an area of 600 after a
        // drag of 50 puts its top at 450.
        m_content->setGeometry(0, area.height() - height + m_dragOffset, area.width(), height);
        break;
    }
    }
}

void Route::paintEvent(QPaintEvent *)
{
    // A fully transparent barrier paints nothing but still takes the mouse.
    if (qAlpha(m_options.barrier) == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(m_options.barrier));
}

void Route::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    m_pressOutside = !m_content || !m_content->geometry().contains(point);
    if (!m_pressOutside && m_options.dragToDismiss && event->button() == Qt::LeftButton)
        m_dragStartY = point.y();
    // Accepted so the press does not travel on to the widgets underneath.
    event->accept();
}

void Route::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragStartY < 0)
        return;
    // Clamped at 0, so the sheet follows the pointer down but cannot be pulled above its resting
    // place.
    m_dragOffset = qMax(0, event->position().toPoint().y() - m_dragStartY);
    place();
}

void Route::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_dragStartY >= 0) {
        // More than a third of the height dismisses: for a sheet of 200 the limit is 66, so 67
        // closes it and 66 lets it snap back.
        const bool far = m_content && m_dragOffset > m_content->height() / 3;
        m_dragStartY = -1;
        m_dragOffset = 0;
        if (far) {
            dismiss();
            return;
        }
        place();
        return;
    }
    // A tap is a press and a release both outside the content.
    const bool outside = !m_content || !m_content->geometry().contains(point);
    if (m_pressOutside && outside && m_options.barrierDismissible && event->button() == Qt::LeftButton)
        dismiss();
    m_pressOutside = false;
}

bool Route::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::eventFilter(watched, event);
}

RouteHost::RouteHost(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("routeHost"));
    setGeometry(window->rect());
    hide();
    window->installEventFilter(this);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &RouteHost::closeTopmost);
}

RouteHost::~RouteHost()
{
    qApp->removeEventFilter(this);
}

Route *RouteHost::push(QWidget *content, const Route::Options &options)
{
    // Only the first route records the focus; a later push would overwrite the page's widget with
    // one inside a route.
    if (m_routes.isEmpty()) {
        m_focusBefore = QApplication::focusWidget();
        // Keeps the keyboard inside the topmost route while any is open.
        qApp->installEventFilter(this);
    }
    auto *route = new Route(this, content, options);
    m_routes.append(route);
    setGeometry(parentWidget()->rect());
    show();
    raise();
    route->show();
    route->raise();
    focusTopmost();
    Q_EMIT routePushed(route);
    return route;
}

Route *RouteHost::topmost() const
{
    return m_routes.isEmpty() ? nullptr : m_routes.last();
}

bool RouteHost::closeTopmost()
{
    Route *route = topmost();
    if (!route)
        return false;
    route->dismiss();
    return true;
}

void RouteHost::remove(Route *route)
{
    // The route may be anywhere in the stack; whichever is topmost afterwards gets the focus.
    m_routes.removeOne(route);
    if (!m_routes.isEmpty()) {
        focusTopmost();
        return;
    }
    // Removes only the application-wide filter. The one on the window stays, so the hidden host
    // keeps following its size.
    qApp->removeEventFilter(this);
    hide();
    // The pointer is null if that widget was deleted while routes were open.
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}

void RouteHost::focusTopmost()
{
    Route *route = topmost();
    if (route && route->content())
        firstFocusable(route->content())->setFocus(Qt::PopupFocusReason);
}

bool RouteHost::eventFilter(QObject *watched, QEvent *event)
{
    // With a route open this arrives through both filters; setting the same geometry twice does no
    // harm.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        for (Route *route : std::as_const(m_routes)) {
            route->setGeometry(rect());
            route->place();
        }
        return false;
    }
    if (event->type() == QEvent::FocusIn && !m_routes.isEmpty()) {
        // Focus that lands on the page under the routes goes back to the
        // topmost route; popup menus and other windows are left alone.
        auto *widget = qobject_cast<QWidget *>(watched);
        Route *route = topmost();
        // Focus in a lower route is sent back too, since only the topmost one counts as inside.
        if (widget && route && widget->window() == window() && !isInside(widget, route)) {
            // Queued so the focus is not moved in the middle of the current change. focusTopmost()
            // looks up the route when it runs, and does nothing if the stack has emptied by then.
            QMetaObject::invokeMethod(this, &RouteHost::focusTopmost, Qt::QueuedConnection);
        }
    }
    return false;
}
