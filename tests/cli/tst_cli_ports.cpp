/*
 * Compares what ports prints with exact expected text while simulated serial adapters come and go.
 * Before each test row init() sets up a fresh set of devices, the test plugs in recorded adapters
 * by file name, and the program then lists them through run() or, for the watch, in a process that
 * stays alive. Standard output carries the list alone; the advice for an empty list is expected on
 * standard error.
 */
#include "clirunner.h"
#include "mockdevices.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// `ports` on udev data: adapters described in an umockdev test bed, which
// the ixo-config started here sees too (it inherits umockdev-wrapper's
// preload and the test bed's folder), plugged and unplugged while it
// watches.
class TestCliPorts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each data row too, so the rows of listing() and
    // noPortHint() do not see one another's devices.
    void init();
    void cleanup();
    void listing_data();
    void listing();
    void noPortHint_data();
    void noPortHint();
    void watchFollowsPlugging();

private:
    // MockDevices::plug() answers with an error text, empty on success. A failed QCOMPARE leaves
    // this helper only: the test counts as failed, but its caller runs on.
    void plug(const QString &file) { QCOMPARE(m_devices->plug(file), QString()); }
    // Takes the arguments by value because it appends to them. The settings path in the temporary
    // folder keeps the user's own extra ports out of the expected lists.
    CliRun run(QStringList arguments, const QProcessEnvironment &extra = {})
    {
        return runIxoConfig(arguments << u"--settings"_s << m_dir.filePath(u"settings.ini"_s), extra);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<MockDevices> m_devices;
};

void TestCliPorts::initTestCase()
{
    // A skip in initTestCase() skips the whole class, so init() is not reached without the
    // wrapper.
    if (!MockDevices::available())
        QSKIP("needs umockdev-wrapper around the test program (ctest runs it so)");
}

void TestCliPorts::init()
{
    m_devices = std::make_unique<MockDevices>();
}

void TestCliPorts::cleanup()
{
    // Removes the old devices before init() makes new ones. Without this, the assignment there
    // would build the new set while the old one still existed.
    m_devices.reset();
}

void TestCliPorts::listing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    // The columns are separated by tabs: name, adapter, USB id, and "board" for a likely board. A
    // "-" stands for a value that is missing or does not apply.
    QTest::newRow("likely boards first, legacy port hidden, extraPorts last")
        << QStringList{u"ports"_s}
        << QByteArray("ttyUSB0\tCP210x USB to UART\t10c4:ea60\tboard\n"
                      "ttyUSB1\tCH340 USB to serial\t1a86:7523\tboard\n"
                      "ttyACM0\tEG25-G\t2c7c:0125\t-\n"
                      "rfcomm7\t-\t-\t-\n");
    // --all adds just the ttyS0 line, after the USB ports and before the port from the settings.
    QTest::newRow("all") << QStringList{u"ports"_s, u"--all"_s}
                         << QByteArray("ttyUSB0\tCP210x USB to UART\t10c4:ea60\tboard\n"
                                       "ttyUSB1\tCH340 USB to serial\t1a86:7523\tboard\n"
                                       "ttyACM0\tEG25-G\t2c7c:0125\t-\n"
                                       "ttyS0\t-\t-\t-\n"
                                       "rfcomm7\t-\t-\t-\n");
    // Where the table prints "-" for a missing text, JSON has null. rfcomm7 comes from the
    // settings and not from a device, so its path is the name as given, without /dev/.
    QTest::newRow("json")
        << QStringList{u"ports"_s, u"--json"_s}
        << QByteArray(
               R"([{"name":"ttyUSB0","path":"/dev/ttyUSB0","adapter":"CP210x USB to UART","usbId":"10c4:ea60",)"
               R"("likelyBoard":true,"description":"CP2102N USB to UART Bridge Controller","manufacturer":"Silicon Labs",)"
               R"("serialNumber":"a4c1386fb2e0ed11","hidden":false,"fromSettings":false},)"
               R"({"name":"ttyUSB1","path":"/dev/ttyUSB1","adapter":"CH340 USB to serial","usbId":"1a86:7523",)"
               R"("likelyBoard":true,"description":"USB Serial","manufacturer":"1a86","serialNumber":null,)"
               R"("hidden":false,"fromSettings":false},)"
               R"({"name":"ttyACM0","path":"/dev/ttyACM0","adapter":"EG25-G","usbId":"2c7c:0125","likelyBoard":false,)"
               R"("description":"EG25-G","manufacturer":"Quectel","serialNumber":"0000","hidden":false,"fromSettings":false},)"
               R"({"name":"rfcomm7","path":"rfcomm7","adapter":null,"usbId":null,"likelyBoard":false,"description":null,)"
               R"("manufacturer":null,"serialNumber":null,"hidden":false,"fromSettings":true}])"
               "\n");
}

void TestCliPorts::listing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    // Plugged in roughly the reverse of the expected order, with ttyUSB0 last, so the order of the
    // output cannot simply be that of plugging.
    plug(u"legacy-ttys0.umockdev"_s);
    plug(u"modem-ttyacm0.umockdev"_s);
    plug(u"ch340.umockdev"_s);
    plug(u"cp2102.umockdev"_s);
    QProcessEnvironment extra;
    // No device stands behind rfcomm7; it is listed because the setting names it.
    extra.insert(u"IXO_EXTRA_PORTS"_s, u"rfcomm7"_s);
    const CliRun result = run(arguments, extra);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, out);
    // As soon as a port is listed, the hint that noPortHint() looks for must stay away.
    QCOMPARE(result.err, QByteArray());
}

void TestCliPorts::noPortHint_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    // The hint names the command line's own option, not the window's box.
    QTest::newRow("table") << QStringList{u"ports"_s} << QByteArray();
    // With --json the output stays a valid, empty list, so a reader can parse it even though the
    // hint is printed.
    QTest::newRow("json") << QStringList{u"ports"_s, u"--json"_s} << QByteArray("[]\n");
}

// Only an on-board port, which the list hides: standard error says why the
// list is empty and how to see it.
void TestCliPorts::noPortHint()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    plug(u"legacy-ttys0.umockdev"_s);
    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, out);
    const QString err = QString::fromUtf8(result.err);
    // Checks the beginning and the end of the hint apart; the text between the two is left open.
    QVERIFY2(err.startsWith(u"No serial port found. Check that the USB cable carries data (a charge-only cable"
                            " powers the board but shows no port) and that this system has the driver of the"
                            " board's USB bridge"_s),
             qPrintable(err));
    // The 1 is the single ttyS0 plugged in above.
    QVERIFY2(err.endsWith(u" 1 on-board port is hidden; add --all to list it.\n"_s), qPrintable(err));
    QVERIFY2(!err.contains(u"show all ports"_s), qPrintable(err));
}

void TestCliPorts::watchFollowsPlugging()
{
    // In place before the program starts, so it belongs to the first listing, which has no sign in
    // front; later changes are marked "+" or "-".
    plug(u"cp2102.umockdev"_s);
    QProcess watcher;
    watcher.setProcessEnvironment(cliEnvironment());
    watcher.start(ixoConfigProgram(), {u"ports"_s, u"--watch"_s, u"--timeout"_s, u"60"_s, u"--settings"_s,
                                       m_dir.filePath(u"settings.ini"_s)});
    QByteArray out;
    // Output can arrive in pieces, and QTRY_COMPARE calls this again and again, so the pieces are
    // collected. The comparison covers all of it, which makes a surplus line fail too.
    const auto readOut = [&] {
        out += watcher.readAllStandardOutput();
        return out;
    };
    // Waiting for the first listing matters: a second adapter plugged in too early could appear in
    // it and not as a "+" line.
    QTRY_COMPARE_WITH_TIMEOUT(readOut(), QByteArray("ttyUSB0\tCP210x USB to UART\t10c4:ea60\tboard\n"), 10000);

    // Forgets what was already compared, so the next wait sees the new change alone.
    out.clear();
    plug(u"ch340.umockdev"_s);
    QTRY_COMPARE_WITH_TIMEOUT(readOut(), QByteArray("+ ttyUSB1\tCH340 USB to serial\t1a86:7523\tboard\n"), 10000);

    out.clear();
    // The "-" line still carries the adapter's name and USB id, so the program has to remember
    // them from the time the device was there.
    m_devices->unplug(MockDevices::cp2102Tty(), MockDevices::cp2102Usb());
    QTRY_COMPARE_WITH_TIMEOUT(readOut(), QByteArray("- ttyUSB0\tCP210x USB to UART\t10c4:ea60\tboard\n"), 10000);

    // The watch would go on, so it is ended by force and its exit code is not looked at. Waiting
    // lets the process go before its QProcess is destroyed.
    watcher.kill();
    watcher.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(TestCliPorts)
#include "tst_cli_ports.moc"
