#include "../support/statefixture.h"
#include "app/outcometext.h"
#include "devsimclient.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Flashing through ConfigState, with a shell script standing in for the
// flasher and tools/devsim for the device it resets.
class TestConfigStateFlash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void noPortDoesNothing();
    void linesReachMessagesAndTheConsole();
    void identicalLinesNotifyOnce();
    void progressFollowsTheFlasher();
    void resetLineReconnects();
    void nearMissesDoNotReconnect();
    void missingFlasher();
    void oneFlasherPerPort();

private:
    // A device (answering), a flasher script with `body`, and a state on the
    // device's port, not connected yet.
    bool setUp(const QByteArray &body, const QString &flasher = {}, int resetWaitMs = quickTimings().resetWaitMs);
    QString scriptPath() const { return m_dir.filePath(u"flasher.sh"_s); }
    bool flashAndWait();

    QTemporaryDir m_dir;
    std::unique_ptr<DevSimClient> m_device;
    std::unique_ptr<StateFixture> m_fixture;
    ConfigState *m_state = nullptr;
};

bool TestConfigStateFlash::setUp(const QByteArray &body, const QString &flasher, int resetWaitMs)
{
    QFile file(scriptPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_device = std::make_unique<DevSimClient>();
    if (!m_device->start({u"--ct"_s, u"ESP32"_s, u"--key-text"_s, u"ID9-99:88"_s}))
        return false;
    Settings settings;
    settings.flasher = flasher.isEmpty() ? scriptPath() : flasher;
    SessionTimings timings = quickTimings();
    timings.resetWaitMs = resetWaitMs;
    m_fixture = std::make_unique<StateFixture>(settings, timings);
    m_state = &m_fixture->state;
    m_state->init();
    m_state->choosePort(m_device->portPath());
    return true;
}

void TestConfigStateFlash::cleanup()
{
    m_state = nullptr;
    m_fixture.reset();
    m_device.reset();
}

// Connects, runs Upload Firmware and waits for the flasher's end.
bool TestConfigStateFlash::flashAndWait()
{
    m_state->connect();
    if (!m_state->port()->isOpen())
        return false;
    QSignalSpy exited(&m_fixture->services.flasher, &FlasherRunner::exited);
    m_state->uploadFirmware();
    // The flasher gets the port; the drawer keeps Disconnect and Refresh.
    if (m_state->port()->isOpen() || !m_state->portOpen())
        return false;
    return exited.wait(20000);
}

void TestConfigStateFlash::noPortDoesNothing()
{
    QVERIFY(setUp("echo ran"));
    m_state->choosePort(QString());
    m_state->uploadFirmware();
    QCOMPARE(m_fixture->services.flasher.running(), 0);
    QTest::qWait(200);
    QVERIFY(m_fixture->lines.isEmpty());
    QCOMPARE(m_fixture->services.messages.value(), QString());
}

void TestConfigStateFlash::linesReachMessagesAndTheConsole()
{
    QVERIFY(setUp("echo \"port $1 $2\"; echo 'oops' >&2; printf 'last line'; exit 2"));
    QVERIFY(flashAndWait());
    QCOMPARE(m_fixture->services.messages.value(), u"last line"_s);
    QVERIFY(m_fixture->lines.contains(u"port -port "_s + m_device->portPath()));
    QVERIFY(m_fixture->lines.contains(u"Error: oops"_s));
    QVERIFY(m_fixture->lines.contains(u"last line"_s));
    QCOMPARE(m_fixture->lines.last(), u"Process exited with code 2"_s);
    // Nothing reconnects after an ordinary end.
    QVERIFY(!m_state->port()->isOpen());
}

void TestConfigStateFlash::identicalLinesNotifyOnce()
{
    QVERIFY(setUp("echo same; echo same; echo other; echo other"));
    QSignalSpy notified(&m_fixture->services.messages, &ObservableText::valueChanged);
    QVERIFY(flashAndWait());
    QCOMPARE(notified.count(), 2);
    QCOMPARE(notified[0][0].toString(), u"same"_s);
    QCOMPARE(notified[1][0].toString(), u"other"_s);
    QCOMPARE(m_fixture->lines.count(u"same"_s), 2); // the console gets every line
}

void TestConfigStateFlash::progressFollowsTheFlasher()
{
    QVERIFY(setUp("echo 'Writing at 0x00010000... (12 %)'\n"
                  "printf 'Writing at 0x000cf943 [===>  ] 84.8%% 1/2 bytes\\r'\n"
                  "printf '\\033[32m100%%\\033[0m\\n'\n"
                  "sleep 0.2"));
    QList<int> seen;
    QObject::connect(m_state, &ConfigState::changed, this, [&] {
        if (seen.isEmpty() || seen.last() != m_state->flashProgress())
            seen << m_state->flashProgress();
    });
    QCOMPARE(m_state->flashProgress(), -1);
    QVERIFY(flashAndWait());
    QCOMPARE(seen, (QList<int>{-1, 12, 84, 100, -1}));
    QCOMPARE(m_state->flashProgress(), -1);
}

void TestConfigStateFlash::resetLineReconnects()
{
    // Long enough a reset wait to see the flasher end before it.
    QVERIFY(setUp("echo 'Writing at 0x00010000... (100 %)'; echo 'Hard resetting via RTS pin...'", {}, 1500));
    QSignalSpy answered(m_state, &ConfigState::keyAnswered);
    QVERIFY(flashAndWait());
    // The reset chip is given time (four seconds; less here) before the
    // reconnect.
    QCOMPARE(m_fixture->services.messages.value(), u"Hard resetting via RTS pin..."_s);
    QVERIFY(!m_state->port()->isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->services.messages.value(), u"Ready For Config"_s, 15000);
    QVERIFY(m_fixture->lines.contains(u"Hard resetting via RTS pin"_s));
    QVERIFY(m_state->port()->isOpen());
    QCOMPARE(m_state->portState(), u"Connected to "_s + m_device->portPath());
    QTRY_VERIFY_WITH_TIMEOUT(answered.count() >= 1, 10000);
    QCOMPARE(m_state->deviceId(), u"ID9"_s);
    QCOMPARE(m_state->mac(), u"99:88"_s);
}

void TestConfigStateFlash::nearMissesDoNotReconnect()
{
    QVERIFY(setUp("echo 'Hard resetting via RTS pin.. '\n"
                  "echo 'Hard resetting via RTS pin..'\n"
                  "echo 'Hard resetting via RTS pin... '\n"
                  "echo ' Hard resetting via RTS pin...'\n"
                  "echo 'hard resetting via RTS pin...'\n"
                  "echo 'Hard resetting via RTS pin...' >&2\n"
                  "echo done"));
    QVERIFY(flashAndWait());
    QTest::qWait(4 * quickTimings().resetWaitMs);
    QCOMPARE(m_fixture->services.messages.value(), u"done"_s);
    QVERIFY(!m_fixture->lines.contains(u"Hard resetting via RTS pin"_s));
    QVERIFY(m_fixture->lines.contains(u"Error: Hard resetting via RTS pin..."_s));
    QVERIFY(!m_state->port()->isOpen());
}

void TestConfigStateFlash::missingFlasher()
{
    QVERIFY(setUp("true", m_dir.filePath(u"no-such-flasher"_s)));
    m_state->connect();
    m_state->uploadFirmware();
    QTRY_VERIFY(!m_fixture->lines.filter(QRegularExpression(u"^Error: .+"_s)).isEmpty());
    // The line says which program was looked for and which setting names it.
    const QString line = m_fixture->lines.filter(QRegularExpression(u"^Error: .+"_s)).first();
    QVERIFY2(line.contains(u"\""_s + m_dir.filePath(u"no-such-flasher"_s) + u"\""_s), qPrintable(line));
    QVERIFY2(line.contains(u"flasher (IXO_FLASHER) setting"_s), qPrintable(line));
    QVERIFY(!m_state->port()->isOpen()); // the port was released all the same
    QCOMPARE(m_fixture->services.flasher.running(), 0);
}

void TestConfigStateFlash::oneFlasherPerPort()
{
    // A flasher that notes its start, then holds the port until the test
    // lets it reset the device (or a minute has passed, should the test
    // fail before).
    const QString starts = m_dir.filePath(u"starts"_s);
    const QString go = m_dir.filePath(u"go"_s);
    QVERIFY(setUp("echo started >> '" + starts.toUtf8() + "'\n"
                  "i=0; while [ ! -f '" + go.toUtf8() + "' ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i+1)); done\n"
                  "echo 'Hard resetting via RTS pin...'"));
    const QString port = m_device->portPath();
    const auto startCount = [&] {
        QFile file(starts);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    m_state->connect();
    QTRY_VERIFY(m_state->keyReceived());
    m_state->uploadFirmware();
    QTRY_COMPARE(startCount(), 1);
    QCOMPARE(m_state->portState(), u"Flashing "_s + port);

    // A second flasher, Connect and Upload would each compete for the port.
    m_state->uploadFirmware();
    m_state->connect();
    m_state->upload();
    const QString busy = flashInProgressText(port);
    QCOMPARE(m_fixture->screen.messages, (QStringList{busy, busy, busy}));
    QVERIFY(!m_state->port()->isOpen());
    QVERIFY(!m_fixture->screen.busyOpen());

    // The reset, then the reconnect: everything as before.
    QFile(go).open(QIODevice::WriteOnly);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->services.messages.value(), u"Ready For Config"_s, 15000);
    QTRY_COMPARE(m_fixture->services.flasher.running(), 0);
    QCOMPARE(startCount(), 1); // a second run would have written its start too
    QCOMPARE(m_state->portState(), u"Connected to "_s + port);
    QVERIFY(m_state->port()->isOpen());
    m_state->uploadFirmware();
    QTRY_COMPARE(startCount(), 2);
    QCOMPARE(m_fixture->screen.messages.size(), 3);
}

QTEST_GUILESS_MAIN(TestConfigStateFlash)
#include "tst_configstate_flash.moc"
