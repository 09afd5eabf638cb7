#include "ui/firstframe.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

// Watches the application's events until the first paint of a widget, then
// lets go, so the rest of the run pays nothing.
class FirstFrameWatch : public QObject
{
public:
    FirstFrameWatch(QApplication &application, bool quit) : QObject(&application), m_quit(quit) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_seen) {
            m_seen = true;
            qApp->removeEventFilter(this);
            // Painting and the flush to the window system finish within the
            // current pass; a zero timer runs after both.
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return false;
    }

private:
    void report()
    {
        const qint64 now = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
        std::fprintf(stdout, "first-frame %lld\n", static_cast<long long>(now));
        std::fflush(stdout);
        if (m_quit)
            QCoreApplication::quit();
        deleteLater();
    }

    bool m_quit;
    bool m_seen = false;
};

} // namespace

void reportFirstFrameIfAsked(QApplication &application)
{
    const QByteArray value = qgetenv("IXO_REPORT_FIRST_FRAME");
    if (value.isEmpty())
        return;
    application.installEventFilter(new FirstFrameWatch(application, value == "quit"));
}
