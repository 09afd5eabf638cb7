#include "ui/firstframe.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

// Watches the application's events for paints during start-up, then lets
// go, so the rest of the run pays nothing.
class FrameWatch : public QObject
{
public:
    FrameWatch(QApplication &application, bool quit) : QObject(&application), m_quit(quit)
    {
        application.installEventFilter(this);
        QTimer::singleShot(WatchMs, this, [this] {
            qApp->removeEventFilter(this);
            deleteLater();
        });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        if (watched->inherits("Configcard"))
            m_cards = true;
        if (!m_pending) {
            m_pending = true;
            // Painting and the flush to the window system finish within the
            // current pass; a zero timer runs after both.
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return false;
    }

private:
    static constexpr int WatchMs = 10000;

    void report()
    {
        m_pending = false;
        const qint64 now = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
        std::fprintf(stdout, "frame %lld%s\n", static_cast<long long>(now), m_cards ? " cards" : "");
        m_cards = false;
        std::fflush(stdout);
        if (m_quit)
            QCoreApplication::quit();
    }

    bool m_quit;
    bool m_pending = false;
    bool m_cards = false; // a device card was painted in this frame
};

} // namespace

void reportFirstFrameIfAsked(QApplication &application)
{
    const QByteArray value = qgetenv("IXO_REPORT_FIRST_FRAME");
    if (!value.isEmpty())
        new FrameWatch(application, value == "quit");
}
