// The window's working state starts with the window: the drawer's port list
// is read (on a worker) without waiting for the window to be shown or drawn.
#include "app/appservices.h"
#include "app/configstate.h"
#include "link/portwatcher.h"
#include "ui/config.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString ExtraPort = QStringLiteral("/dev/ixo-test-port");
} // namespace

class TestStateStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void listsThePortsWithoutBeingShown();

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

void TestStateStart::listsThePortsWithoutBeingShown()
{
    Config config(*m_services);
    QVERIFY(m_services->portWatcher.isStarted());
    QTRY_VERIFY(config.state().ports().contains(ExtraPort));
    QVERIFY(!config.isVisible());
}

QTEST_MAIN(TestStateStart)
#include "tst_statestart.moc"
