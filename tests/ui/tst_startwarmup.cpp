// The start warm-up runs beside the program's own start: made before the
// QApplication, then told when it exists. This test starts the same way
// (see main() below).
#include "ui/startwarmup.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QLibraryInfo>
#include <QtTest>

#include <cstdio>
#include <string>

// Where the warm-up opens the session bus (Unix desktops, see
// src/ui/CMakeLists.txt).
#ifdef IXO_HAVE_QTDBUS
#define IXO_TEST_SESSION_BUS
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#endif

class TestStartWarmUp : public QObject
{
    Q_OBJECT
public:
    explicit TestStartWarmUp(StartWarmUp &warmUp) : m_warmUp(warmUp) {}

private Q_SLOTS:
    void mainThreadStaysQtsMainThread();
    void sessionBusFor_data();
    void sessionBusFor();
    void themeFontsResolveOnTheMainThread();
    void databasesAreFilled();
    void loadsNoImagePlugin();

private:
    StartWarmUp &m_warmUp;
};

namespace {

// What Qt said while the QApplication was made.
QStringList startMessages;

void recordStartMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    startMessages.append(message);
}

} // namespace

// A worker that used Qt first would have become Qt's main thread: Qt then
// warns that the QApplication was made elsewhere, and its quit() can fail.
void TestStartWarmUp::mainThreadStaysQtsMainThread()
{
    for (const QString &message : std::as_const(startMessages))
        QVERIFY2(!message.contains(QLatin1String("main() thread")), qPrintable(message));
}

void TestStartWarmUp::sessionBusFor_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("open");

    const QString program = QStringLiteral("ixo-config");
    QTest::newRow("default platform") << QStringList{program} << QString() << true;
    QTest::newRow("xcb") << QStringList{program} << QStringLiteral("xcb") << true;
    QTest::newRow("xcb with an option") << QStringList{program} << QStringLiteral("xcb:nograb") << true;
    QTest::newRow("wayland, then xcb") << QStringList{program} << QStringLiteral("wayland;xcb") << true;
    QTest::newRow("wayland-egl") << QStringList{program} << QStringLiteral("wayland-egl") << true;
    QTest::newRow("offscreen") << QStringList{program} << QStringLiteral("offscreen") << false;
    QTest::newRow("minimal") << QStringList{program} << QStringLiteral("minimal") << false;
    QTest::newRow("eglfs") << QStringList{program} << QStringLiteral("eglfs") << false;
    QTest::newRow("offscreen, then xcb") << QStringList{program} << QStringLiteral("offscreen;xcb") << false;
    QTest::newRow("argument over variable")
        << QStringList{program, QStringLiteral("-platform"), QStringLiteral("offscreen")} << QStringLiteral("xcb")
        << false;
    QTest::newRow("double-dash argument")
        << QStringList{program, QStringLiteral("--platform"), QStringLiteral("xcb")} << QStringLiteral("offscreen")
        << true;
    QTest::newRow("argument without a name")
        << QStringList{program, QStringLiteral("-platform")} << QStringLiteral("offscreen") << false;
    QTest::newRow("a file argument")
        << QStringList{program, QStringLiteral("list.ixo")} << QStringLiteral("offscreen") << false;
}

void TestStartWarmUp::sessionBusFor()
{
#ifndef IXO_TEST_SESSION_BUS
    QSKIP("This build does not open the session bus");
#endif
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    QFETCH(bool, open);
    const auto expected = open ? StartWarmUp::SessionBus::Open : StartWarmUp::SessionBus::Skip;
    QCOMPARE(StartWarmUp::sessionBusFor(arguments, variable), expected);
}

// The window resolves its text styles without waiting for the warm-up to
// end: its loadThemeFonts() waits only for the fonts to be added, and no
// font cache holds a fallback in their place.
void TestStartWarmUp::themeFontsResolveOnTheMainThread()
{
    QVERIFY(loadThemeFonts());
    QCOMPARE(QFontInfo(IXOFont::black14().font()).family(), QStringLiteral("Acme"));
    QCOMPARE(QFontInfo(IXOFont::pagetitleb().font()).family(), QStringLiteral("ABeeZee"));
}

void TestStartWarmUp::databasesAreFilled()
{
    m_warmUp.wait();
    m_warmUp.wait(); // a second wait is harmless
    const QStringList families = QFontDatabase::families();
    QVERIFY(families.contains(QStringLiteral("Acme")));
    QVERIFY(families.contains(QStringLiteral("ABeeZee")));
}

// Asking Qt which image formats it reads loads every image plugin of the
// system (with their libraries: SVG, JPEG...), work the start has no use
// for: the window reads its PNG assets with the built-in reader.
void TestStartWarmUp::loadsNoImagePlugin()
{
#ifndef Q_OS_LINUX
    QSKIP("Reads the process's mappings from /proc");
#else
    m_warmUp.wait();
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(!mapped.isEmpty());
    QVERIFY2(!mapped.contains("/imageformats/"), "an image plugin was loaded");
    // Check that the check sees a loaded plugin where Qt has one.
    const bool pluginsInstalled = !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"))
                                       .entryList(QDir::Files)
                                       .isEmpty();
    QVERIFY(!QImageReader::supportedImageFormats().isEmpty());
    maps.seek(0);
    if (pluginsInstalled)
        QVERIFY(maps.readAll().contains("/imageformats/"));
#endif
}

#ifdef IXO_TEST_SESSION_BUS
namespace {

// A session bus that never answers: the kernel queues the connection and
// nothing is said, so the warm-up stays inside Qt's connect until the
// socket closes. Plain system calls: the test's main thread must not use
// Qt before the warm-up does.
class SilentBus
{
public:
    SilentBus()
    {
        char folder[] = "/tmp/ixo-bus-XXXXXX";
        if (!::mkdtemp(folder))
            return;
        m_folder = folder;
        m_path = m_folder + "/bus";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_socket, 4) != 0)
            close();
    }
    ~SilentBus() { close(); }

    std::string address() const { return "unix:path=" + m_path; }

    // True once a client is waiting to be taken.
    bool awaitClient(int timeoutMs) const
    {
        pollfd waiting{m_socket, POLLIN, 0};
        return m_socket >= 0 && ::poll(&waiting, 1, timeoutMs) == 1;
    }

    // The waiting client's connection is reset: its connect fails.
    void close()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        if (!m_folder.empty()) {
            ::unlink(m_path.c_str());
            ::rmdir(m_folder.c_str());
            m_folder.clear();
        }
    }

private:
    int m_socket = -1;
    std::string m_folder;
    std::string m_path;
};

} // namespace
#endif

int main(int argc, char *argv[])
{
    // The warm-up is made as the program makes it, with the session bus
    // opened; the QApplication is made while the warm-up thread is inside
    // the connect, the moment a worker could take Qt's main thread.
#ifdef IXO_TEST_SESSION_BUS
    SilentBus bus;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    StartWarmUp warmUp(StartWarmUp::SessionBus::Open);
    if (!bus.awaitClient(10000)) {
        std::fprintf(stderr, "FAIL: the warm-up did not connect to the session bus\n");
        return 1;
    }
#else
    StartWarmUp warmUp(StartWarmUp::SessionBus::Skip);
#endif
    const QtMessageHandler previous = qInstallMessageHandler(recordStartMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
#ifdef IXO_TEST_SESSION_BUS
    bus.close();
#endif
    warmUp.applicationStarted();
    TestStartWarmUp test(warmUp);
    const int result = QTest::qExec(&test, argc, argv);
    warmUp.wait();
    return result;
}

#include "tst_startwarmup.moc"
