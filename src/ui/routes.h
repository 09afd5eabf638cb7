#pragma once

#include <QAccessible>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class RouteHost;

// One modal layer over the window: a barrier that covers the page and holds
// one content widget (a dialog, the drawer, a bottom sheet). A route lives
// from push() until it is dismissed, by its own code, by a tap on its barrier,
// by Escape or by RouteHost::closeTopmost(); completed() is emitted exactly
// once in every case, then the route and its content are deleted.
class Route : public QWidget
{
    Q_OBJECT
public:
    enum class Placement {
        Center, // a dialog, sized by its content, centred
        Left,   // the drawer: full height at the left edge, its content's width
        Bottom, // a bottom sheet: full width at the bottom edge, its content's height
    };

    struct Options
    {
        Placement placement = Placement::Center;
        // Barrier colour; the toolkit's usual modal barrier is black at 54 %.
        QRgb barrier = 0x8A000000;
        // A tap on the barrier (outside the content) dismisses the route.
        bool barrierDismissible = true;
        // A bottom sheet can be dragged down to dismiss it.
        bool dragToDismiss = false;
        // What the route is, for assistive technology ("Remove device", ...):
        // its name, and a dialog or an alert (the message dialogs).
        QString accessibleName;
        QAccessible::Role role = QAccessible::Dialog;
    };

    QWidget *content() const { return m_content; }
    const Options &options() const { return m_options; }
    bool isDismissed() const { return m_dismissed; }

    // Closes this route, and only this one, whatever its place in the stack.
    // Does nothing when it is already closing.
    void dismiss();

Q_SIGNALS:
    void completed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class RouteHost;
    Route(RouteHost *host, QWidget *content, const Options &options);
    void place();

    RouteHost *m_host;
    QPointer<QWidget> m_content;
    Options m_options;
    bool m_dismissed = false;
    bool m_pressOutside = false;
    int m_dragStartY = -1;
    int m_dragOffset = 0;
};

// The stack of routes over one window. It covers its parent widget and is
// hidden while the stack is empty, so the page underneath gets every event.
// While a route is open, the keyboard stays inside the topmost route (Tab
// cannot reach the page) and Escape dismisses the topmost route.
//
// Typical use, for a dialog that closes itself:
//
//     auto *box = new MyDialogContent;           // any widget
//     Route *route = host.push(box, {});         // centred, dimming barrier
//     connect(okButton, &QPushButton::clicked, route, &Route::dismiss);
//     connect(route, &Route::completed, owner, [] { /* after it is gone */ });
class RouteHost : public QWidget
{
    Q_OBJECT
public:
    explicit RouteHost(QWidget *window);
    ~RouteHost() override;

    // Shows `content` (taking ownership) in a new topmost route.
    Route *push(QWidget *content, const Route::Options &options);

    Route *topmost() const;
    int count() const { return int(m_routes.size()); }
    const QList<Route *> &routes() const { return m_routes; }

    // Dismisses exactly the topmost route; false when there is none.
    bool closeTopmost();

Q_SIGNALS:
    void routePushed(Route *route);
    void routeCompleted(Route *route);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class Route;
    void remove(Route *route);
    void focusTopmost();

    QList<Route *> m_routes;
    QPointer<QWidget> m_focusBefore;
};
