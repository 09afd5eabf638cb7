#include "ui/startwarmup.h"

#include "ui/theme.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>

#ifdef IXO_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

StartWarmUp::StartWarmUp()
{
#ifdef IXO_HAVE_FONTCONFIG
    // fontconfig keeps one configuration per process and sets it up
    // thread-safely; Qt's calls later find it ready.
    m_fontConfiguration = std::thread([] { FcInit(); });
#endif
}

StartWarmUp::~StartWarmUp()
{
    wait();
}

void StartWarmUp::wait()
{
    if (m_fontConfiguration.joinable())
        m_fontConfiguration.join();
    if (m_databases.joinable())
        m_databases.join();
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
        QImageReader::supportedImageFormats();
    });
}
