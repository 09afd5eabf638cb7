#pragma once

#include <QString>
#include <QStringList>

#include <thread>

// Work that the window's first frame would otherwise wait for, done on
// worker threads while the main thread starts Qt and builds the window:
//  1. from construction, before the QApplication: where Qt finds fonts
//     through fontconfig (Linux and other Unix desktops), fontconfig reads
//     the system's font configuration (dozens of XML files) while Qt
//     connects to the display;
//  2. from construction too, when asked: the connection to the desktop's
//     D-Bus session bus is opened. On X11 and Wayland Qt's accessibility
//     bridge needs it as the first widget is named or shown, and without a
//     session bus in the environment opening it means starting one
//     (tens of milliseconds, mostly spent waiting);
//  3. from applicationStarted(), right after the QApplication: the theme
//     fonts are added and Qt's font database is filled (the system's font
//     list, the fallbacks of the default font) while the main thread builds
//     the window.
// No image plugin is loaded: the window's images are read by the reader
// their suffix names (assetPixmap()), and asking Qt for every format it
// reads would load every image plugin of the system.
// Qt's font database and bus connections are shared by all threads and
// lock themselves: the window waits only for what is not ready yet. The
// theme fonts must be added before a thread resolves any font, so the
// window's own loadThemeFonts() call waits for the one made here. The
// constructor must run on the main thread, before any other thread uses
// Qt: Qt takes the first thread that uses it for the main one. wait() (and
// the destructor) waits for all threads; it must run before the
// QApplication goes.
class StartWarmUp
{
public:
    enum class SessionBus { Skip, Open };

    explicit StartWarmUp(SessionBus sessionBus);
    ~StartWarmUp();
    StartWarmUp(const StartWarmUp &) = delete;
    StartWarmUp &operator=(const StartWarmUp &) = delete;

    // Open when the platform Qt will load for these arguments and this
    // QT_QPA_PLATFORM value is a desktop one (X11 or Wayland, also Qt's
    // default), where the accessibility bridge uses the session bus; Skip
    // for the others (offscreen, minimal, framebuffers) and where this
    // build has no D-Bus support.
    static SessionBus sessionBusFor(const QStringList &arguments, const QString &platformVariable);

    void applicationStarted();
    void wait();

private:
    std::thread m_fontConfiguration;
    std::thread m_sessionBus;
    std::thread m_databases;
};
