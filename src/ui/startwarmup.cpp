#include "ui/startwarmup.h"

#include "ui/theme.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QThread>

#ifdef IXO_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#ifdef IXO_HAVE_QTDBUS
#include <QDBusConnection>
#endif

StartWarmUp::StartWarmUp(SessionBus sessionBus)
{
    // Qt's main thread is the first one that uses Qt: make it this one
    // before a worker touches Qt.
    QThread::currentThread();
#ifdef IXO_HAVE_FONTCONFIG
    // fontconfig keeps one configuration per process and sets it up
    // thread-safely; Qt's calls later find it ready.
    m_fontConfiguration = std::thread([] { FcInit(); });
#endif
#ifdef IXO_HAVE_QTDBUS
    // Qt keeps one session bus connection per process; the accessibility
    // bridge later gets this one, or waits for it to be made.
    if (sessionBus == SessionBus::Open)
        m_sessionBus = std::thread([] { QDBusConnection::sessionBus(); });
#else
    Q_UNUSED(sessionBus);
#endif
}

StartWarmUp::~StartWarmUp()
{
    wait();
}

StartWarmUp::SessionBus StartWarmUp::sessionBusFor(const QStringList &arguments, const QString &platformVariable)
{
#ifdef IXO_HAVE_QTDBUS
    // Qt reads "-platform NAME" (or "--platform NAME") over
    // QT_QPA_PLATFORM; NAME may list fallbacks ("wayland;xcb") and carry
    // options ("xcb:option").
    QString platform = platformVariable;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-platform") || arguments.at(i) == QLatin1String("--platform"))
            platform = arguments.at(i + 1);
    }
    const QString first = platform.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
    if (first.isEmpty() || first.startsWith(QLatin1String("xcb"), Qt::CaseInsensitive)
        || first.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive))
        return SessionBus::Open;
#else
    Q_UNUSED(arguments);
    Q_UNUSED(platformVariable);
#endif
    return SessionBus::Skip;
}

void StartWarmUp::wait()
{
    for (std::thread *thread : {&m_fontConfiguration, &m_sessionBus, &m_databases}) {
        if (thread->joinable())
            thread->join();
    }
}

void StartWarmUp::applicationStarted()
{
    if (m_fontConfiguration.joinable())
        m_fontConfiguration.join();
    const QFont defaultFont = QGuiApplication::font();
    m_databases = std::thread([defaultFont] {
        // First, before any font is resolved anywhere: adding a font empties
        // the font caches of the adding thread only.
        loadThemeFonts();
        QFontDatabase::families();
        // Resolving the default font once stores its fallback families in
        // the shared database.
        QFontMetrics(defaultFont).height();
    });
}
