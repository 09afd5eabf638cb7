// When the window's working state starts (and the window gets its icon):
// after the window's first frame, so its port listing does not share the
// processor with that frame, and also when no frame is ever painted.
#include "app/appservices.h"
#include "app/configstate.h"
#include "ui/config.h"

#include <QEvent>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString ExtraPort = QStringLiteral("/dev/ixo-test-port");

// Records whether the port watcher had started (and so its listing) when
// the watched widget was first painted; with `swallow` its paints never reach it, as for a
// window that is never drawn.
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(Config &config, const PortWatcher &ports, bool swallow = false)
        : m_config(config), m_ports(ports), m_swallow(swallow)
    {
        config.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_config && event->type() == QEvent::Paint) {
            if (paints == 0) {
                listingAtFirstPaint = m_ports.isStarted();
                iconAtFirstPaint = !m_config.windowIcon().isNull();
            }
            ++paints;
            return m_swallow;
        }
        return false;
    }

    int paints = 0;
    bool listingAtFirstPaint = true;
    bool iconAtFirstPaint = false;

private:
    Config &m_config;
    const PortWatcher &m_ports;
    bool m_swallow;
};

} // namespace

class TestStateStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startsAfterTheFirstFrame();
    void startsWithoutAFrame();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppServices> m_services;
};

void TestStateStart::init()
{
    QVERIFY(m_dir.isValid());
    QProcessEnvironment env;
    env.insert(QStringLiteral("IXO_EXTRA_PORTS"), ExtraPort);
    m_services = std::make_unique<AppServices>(
        loadSettings(m_dir.filePath(QStringLiteral("settings.ini")), env), Console::Echo::None);
}

void TestStateStart::cleanup()
{
    m_services.reset();
}

void TestStateStart::startsAfterTheFirstFrame()
{
    Config config(*m_services);
    FirstPaintWatch watch(config, m_services->portWatcher);
    config.resize(1000, 800);
    config.show();
    QVERIFY(QTest::qWaitForWindowExposed(&config));
    QTRY_VERIFY(watch.paints > 0);
    QVERIFY(!watch.listingAtFirstPaint);
    QVERIFY(!watch.iconAtFirstPaint);
    QTRY_VERIFY(config.state().ports.contains(ExtraPort));
    QCOMPARE(config.windowIcon().availableSizes(), (QList<QSize>{QSize(48, 48), QSize(128, 128)}));
}

void TestStateStart::startsWithoutAFrame()
{
    Config config(*m_services);
    FirstPaintWatch watch(config, m_services->portWatcher, true);
    config.resize(1000, 800);
    config.show();
    QVERIFY(QTest::qWaitForWindowExposed(&config));
    QTRY_VERIFY(watch.paints > 0);
    QVERIFY(!m_services->portWatcher.isStarted());
    QTRY_VERIFY(config.state().ports.contains(ExtraPort));
    QVERIFY(!config.windowIcon().isNull());
}

QTEST_MAIN(TestStateStart)
#include "tst_statestart.moc"
