#pragma once

#include <thread>

// Work that the window's first frame would otherwise wait for, done on
// worker threads while the main thread starts Qt and builds the window:
//  1. from construction, before the QApplication: where Qt finds fonts
//     through fontconfig (Linux and other Unix desktops), fontconfig reads
//     the system's font configuration (dozens of XML files) while Qt
//     connects to the display;
//  2. from applicationStarted(), right after the QApplication: the theme
//     fonts are added, Qt's font database is filled (the system's font
//     list, the fallbacks of the default font) and Qt's index of image
//     readers is read, while the main thread builds the window.
// Qt's font database and image reader index are shared by all threads and
// lock themselves: the window waits only for what is not ready yet. The
// theme fonts must be added before a thread resolves any font, so the
// window's own loadThemeFonts() call waits for the one made here.
// wait() (and the destructor) waits for both threads; it must run before
// the QApplication goes.
class StartWarmUp
{
public:
    StartWarmUp();
    ~StartWarmUp();
    StartWarmUp(const StartWarmUp &) = delete;
    StartWarmUp &operator=(const StartWarmUp &) = delete;

    void applicationStarted();
    void wait();

private:
    std::thread m_fontConfiguration;
    std::thread m_databases;
};
