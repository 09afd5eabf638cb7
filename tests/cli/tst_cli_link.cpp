/*
 * Runs ports, identify, upload and flash against a simulated device or a port that does not exist,
 * and checks the exit code, the output and the advice given in the errors. run() adds a settings
 * path inside m_dir to the arguments; extra ports and the flasher are passed as environment
 * variables, the flasher being a shell script made by script(). Two tests start processes
 * themselves: identifyPermissionRefused() has to switch to another user, and identifyBusyPort()
 * needs a first program that keeps the port while a second one tries it.
 */
#include "../support/flasherscript.h"
#include "clirunner.h"

#include "devsimclient.h"

#include "link/portfacts.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// ports, identify and flash from the command line, with tools/devsim as the
// device and a shell script as the flasher.
class TestCliLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void portsListsExtraPorts();
    void identifyPrintsTheIdentity();
    void identifyWithoutAnswer();
    void missingPortNamesThePortsThere_data();
    void missingPortNamesThePortsThere();
    void identifyPermissionRefused_data();
    void identifyPermissionRefused();
    void identifyBusyPort();
    void usageErrors_data();
    void usageErrors();
    void flashReconnectsAndIdentifies_data();
    void flashReconnectsAndIdentifies();
    void flashFailures_data();
    void flashFailures();

private:
    CliRun run(QStringList arguments, const QProcessEnvironment &extra = {}, int timeoutMs = 60000)
    {
        return runIxoConfig(arguments << u"--settings"_s << m_dir.filePath(u"settings.ini"_s), extra, timeoutMs);
    }
    QString script(const QByteArray &body);

    QTemporaryDir m_dir;
    int m_scripts = 0;
};

QString TestCliLink::script(const QByteArray &body)
{
    // The counter goes up before the call, so the first script is number 1 and no two scripts of a
    // run share a number.
    return writeFlasherScript(m_dir, ++m_scripts, body);
}

void TestCliLink::portsListsExtraPorts()
{
    QProcessEnvironment extra;
    extra.insert(u"IXO_EXTRA_PORTS"_s, u"rfcomm7;/dev/ixo-virtual"_s);
    const CliRun result = run({u"ports"_s}, extra);
    QCOMPARE(result.exitCode, 0);
    // Trimmed first, or the newline at the end would add an empty last element and shift the two
    // lines compared below.
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    // The machine's own ports may come first and differ from one machine to the next, so only the
    // last two lines, the extra ports in the order given, are compared.
    QVERIFY(lines.size() >= 2);
    // Names the system does not know have no adapter and are no board.
    QCOMPARE(lines.mid(lines.size() - 2), (QList<QByteArray>{"rfcomm7\t-\t-\t-", "/dev/ixo-virtual\t-\t-\t-"}));
}

void TestCliLink::identifyPrintsTheIdentity()
{
    DevSimClient device;
    // The key text is split at the dash: ID123 becomes the deviceId and AA:BB:CC the mac. The key
    // member holds the whole text in hexadecimal, 14 bytes as 28 digits.
    QVERIFY(device.start({u"--ct"_s, u"ESP32"_s, u"--key-text"_s, u"ID123-AA:BB:CC"_s}));
    const CliRun result = run({u"identify"_s, u"--port"_s, device.portPath()});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, "{\"ct\":\"ESP32\",\"deviceId\":\"ID123\",\"mac\":\"AA:BB:CC\",\"key\":\""
                             + QByteArray("ID123-AA:BB:CC").toHex() + "\"}\n");
}

void TestCliLink::identifyWithoutAnswer()
{
    DevSimClient device;
    QVERIFY(device.start({u"--mode"_s, u"garbage"_s}));
    // The device sends data, but none that counts as an identity, so the command must give up
    // after the timeout. The value also shows that fractions of a second are accepted.
    const CliRun result = run({u"identify"_s, u"--port"_s, device.portPath(), u"--timeout"_s, u"1.5"_s});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QCOMPARE(result.err, "Device Not Connected!\n" + device.portPath().toUtf8()
                             + " opened, but no device answered. Check that the board is powered and not held in its"
                               " flashing mode (release BOOT, press RESET), then try again.\n");
}

void TestCliLink::missingPortNamesThePortsThere_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Only identify closes with the line about the device. The upload error ends with the list of
    // ports, where the extra port comes last.
    QTest::addColumn<QByteArray>("ending");
    QTest::newRow("identify") << QStringList{u"identify"_s} << QByteArray("Device Not Connected!\n");
    QTest::newRow("upload") << QStringList{u"upload"_s, u"list.json"_s} << QByteArray("rfcomm7.\n");
}

void TestCliLink::missingPortNamesThePortsThere()
{
    QFETCH(QStringList, arguments);
    QFile list(m_dir.filePath(u"list.json"_s));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(R"([{"data":"0201050d00c800","name":"Switch"}])");
    list.close();
    // Only the upload row has a second argument. Its bare file name is replaced by the full path,
    // because the program does not run inside m_dir.
    if (arguments.size() > 1)
        arguments[1] = list.fileName();
    QProcessEnvironment extra;
    extra.insert(u"IXO_EXTRA_PORTS"_s, u"rfcomm7"_s);
    const CliRun result = run(arguments << u"--port"_s << u"/dev/ixo-missing"_s, extra);
    QCOMPARE(result.exitCode, 2);
    // The text after the colon is the reason the port did not open, and it is left unchecked here.
    QVERIFY2(result.err.startsWith("Failed to open port /dev/ixo-missing: "), result.err.constData());
    // The ports there are, the one named by extraPorts among them.
    QVERIFY2(result.err.contains("\nThere is no port /dev/ixo-missing. Ports there are: "), result.err.constData());
    QVERIFY2(result.err.contains("rfcomm7."), result.err.constData());
    QFETCH(QByteArray, ending);
    QVERIFY2(result.err.endsWith(ending), result.err.constData());
}

void TestCliLink::identifyPermissionRefused_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("hint"); // after "You may not open PORT"
    QTest::newRow("group dialout")
        << QByteArray("dialout")
        << QByteArray(": it belongs to the group dialout. Run: sudo usermod -aG dialout $USER, then log out and in"
                      " again.");
    // Joining root is never the advice.
    QTest::newRow("group root")
        << QByteArray("root")
        << QByteArray(": it belongs to the group root, and joining root would give you the whole system. Ask the"
                      " administrator to give serial ports to the group dialout (a udev rule with GROUP=\"dialout\","
                      " MODE=\"0660\"), then join that group.");
}

// CI runs as root, which opens any port: the port is handed to the group
// and the program runs as nobody, outside that group.
void TestCliLink::identifyPermissionRefused()
{
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, hint);
    // Both changing the port's group and switching to another user below need root.
    if (geteuid() != 0)
        QSKIP("needs root to hand the port to the group");
    const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
    const ::group *owner = getgrnam(group.constData());
    if (setpriv.isEmpty() || !owner)
        QSKIP("needs setpriv (util-linux) and the group");
    DevSimClient device;
    QVERIFY(device.start({u"--mode"_s, u"silent"_s}));
    const QByteArray port = QFile::encodeName(device.portPath());
    QCOMPARE(chown(port.constData(), 0, owner->gr_gid), 0);
    // Owner and group may read and write, others nothing. The program runs as nobody without the
    // group, so it counts as one of the others and is refused.
    QCOMPARE(chmod(port.constData(), 0660), 0);
    // A settings file nobody may read, in a folder nobody may enter.
    QTemporaryDir open(u"/tmp/ixo-ports-XXXXXX"_s);
    // QTemporaryDir makes a folder for its owner alone. Here nobody is the name of a user, and
    // that user needs read and enter rights to get as far as the port.
    QVERIFY(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   | QFile::ReadOther | QFile::ExeOther));
    // Without --clear-groups the program would keep the supplementary groups of root, which might
    // include the port's group. The -- ends setpriv's own options.
    const QStringList asNobody{u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s, u"--"_s,
                               ixoConfigProgram()};
    const QStringList identify{u"identify"_s, u"--port"_s, device.portPath(), u"--timeout"_s, u"1"_s,
                               u"--settings"_s, open.filePath(u"settings.ini"_s)};
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.start(setpriv, asNobody + identify);
    QVERIFY(process.waitForFinished(30000));
    const QByteArray err = process.readAllStandardError();
    // setpriv exits with 126 or 127 when it cannot run the program or cannot find it. That says
    // nothing about the port, so the test is skipped instead of failed.
    if (process.exitCode() == 126 || process.exitCode() == 127)
        QSKIP(qPrintable(u"the build folder is closed to other users: "_s + QString::fromLocal8Bit(err)));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(err.contains(QByteArray("Failed to open port " + port + ": ")), err.constData());
    // The newlines on both sides pin the hint to a line of its own, directly before the closing
    // line about the device.
    QVERIFY2(err.contains(QByteArray("\nYou may not open " + port + hint + "\nDevice Not Connected!\n")), err.constData());
    QVERIFY2(!err.contains("usermod -aG root"), err.constData());
}

// Another program holds the port and its lock file: the hint names it.
void TestCliLink::identifyBusyPort()
{
    DevSimClient device;
    QVERIFY(device.start({u"--mode"_s, u"silent"_s}));
    QProcess holder;
    holder.setProcessEnvironment(cliEnvironment());
    // The silent device never answers, so with a timeout of 60 seconds this program keeps the port
    // for as long as the second one needs.
    holder.start(ixoConfigProgram(), {u"identify"_s, u"--port"_s, device.portPath(), u"--timeout"_s, u"60"_s,
                                      u"--settings"_s, m_dir.filePath(u"settings.ini"_s)});
    QVERIFY(holder.waitForStarted(10000));
    // Read while the program runs, as processId() returns 0 once it has ended.
    const qint64 holderPid = holder.processId();
    const QStringList locks = lockFilePaths(device.portPath());
    // A started process does not hold the port yet. Without this wait the second program could
    // open the port first and never see a holder. One existing lock file out of the possible paths
    // is enough.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(locks.cbegin(), locks.cend(), [](const QString &path) { return QFile::exists(path); }),
                             10000);
    const CliRun result = run({u"identify"_s, u"--port"_s, device.portPath(), u"--timeout"_s, u"1"_s});
    // Stopped before the checks, as it would otherwise keep waiting for an answer until its own
    // timeout.
    holder.kill();
    holder.waitForFinished(5000);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(QByteArray("\nAnother program holds " + device.portPath().toUtf8()
                                            + ": ixo-config (PID " + QByteArray::number(holderPid)
                                            + "). Close it and try again.\n")),
             result.err.constData());
}

void TestCliLink::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("problem"); // what the error says before the usage line
    QTest::newRow("identify without port") << QStringList{u"identify"_s} << QByteArray("--port P is missing");
    // A port is given, so that the timeout is the only thing wrong with the arguments.
    QTest::newRow("identify bad timeout") << QStringList{u"identify"_s, u"--port"_s, u"x"_s, u"--timeout"_s, u"soon"_s}
                                          << QByteArray("--timeout takes seconds");
    QTest::newRow("flash without port") << QStringList{u"flash"_s} << QByteArray("--port P is missing");
    QTest::newRow("ports with argument") << QStringList{u"ports"_s, u"extra"_s} << QByteArray();
}

void TestCliLink::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, problem);
    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(problem), result.err.constData());
    // The command's own usage line, and where to read more.
    const QString err = QString::fromUtf8(result.err);
    // The first argument is the command, so the usage line has to be that of the command typed,
    // not a general one.
    QVERIFY2(err.contains(u"usage: ixo-config "_s + arguments.first()), result.err.constData());
    QVERIFY2(err.contains(arguments.first() + u" --help"_s), result.err.constData());
}

void TestCliLink::flashReconnectsAndIdentifies_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::newRow("quiet") << false;
    // --verbose adds the serial traffic, not the flasher's lines again.
    QTest::newRow("verbose") << true;
}

void TestCliLink::flashReconnectsAndIdentifies()
{
    QFETCH(bool, verbose);
    DevSimClient device;
    // No --ct is passed, so the ESP8266 expected below is what the simulator reports by default.
    QVERIFY(device.start({u"--key-text"_s, u"ID77-77:77"_s}));
    QProcessEnvironment extra;
    // The script covers the kinds of output a flasher may give: its arguments echoed back, a
    // progress line ended by a carriage return instead of a newline, a line on standard error, and
    // the reset line. Without that last line the command does not reconnect, as the "no reset
    // line" row of flashFailures_data() shows.
    extra.insert(u"IXO_FLASHER"_s, script("echo \"flashing $1 $2\"\n"
                                           "printf 'Writing at 0x00010000... (50 %%)\\r'\n"
                                           "echo 'oops' >&2\n"
                                           "echo 'Hard resetting via RTS pin...'"));
    QStringList arguments{u"flash"_s, u"--port"_s, device.portPath()};
    if (verbose)
        arguments << u"--verbose"_s;
    const CliRun result = run(arguments, extra);
    QCOMPARE(result.exitCode, 0);
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    // Three lines come from the flasher's standard output and the fourth is the identity read
    // after the reconnect. The progress line must stand alone although it ended in a carriage
    // return.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], "flashing -port " + device.portPath().toUtf8());
    QCOMPARE(lines[1], "Writing at 0x00010000... (50 %)");
    QCOMPARE(lines[2], "Hard resetting via RTS pin...");
    QVERIFY(lines[3].startsWith("{\"ct\":\"ESP8266\",\"deviceId\":\"ID77\",\"mac\":\"77:77\""));
    // Exactly one in both rows, so --verbose must not print the flasher's error a second time.
    QCOMPARE(result.err.count("Error: oops\n"), 1);
    QCOMPARE(result.err.count("Process exited with code 0\n"), 1);
    // What the flasher writes to standard output belongs there alone and must not be repeated on
    // standard error.
    QVERIFY(!result.err.contains("flashing -port"));
    QVERIFY(!result.err.contains("Hard resetting via RTS pin...\n"));
    // The key request sent after the reconnect is on the console.
    QCOMPARE(result.err.contains("getkey"), verbose);
}

void TestCliLink::flashFailures_data()
{
    QTest::addColumn<QByteArray>("body"); // empty: no such program
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    // The flasher's own code 3 is not passed on: the command exits with 1 and names the 3 in its
    // message.
    QTest::newRow("flasher fails") << QByteArray("echo 'A fatal error occurred'; exit 3") << 1
                                   << QByteArray("Process exited with code 3\n");
    // This flasher succeeds with code 0, yet the command fails with 2, because the line that
    // announces the reset never came.
    QTest::newRow("no reset line") << QByteArray("echo done") << 2 << QByteArray("not reconnected");
    // The reason, the program looked for and the setting that names it.
    QTest::newRow("missing flasher") << QByteArray() << 2
                                     << QByteArray("could not be started: install it, or give its path in the "
                                                   "flasher (IXO_FLASHER) setting.\n");
}

void TestCliLink::flashFailures()
{
    QFETCH(QByteArray, body);
    QProcessEnvironment extra;
    extra.insert(u"IXO_FLASHER"_s, body.isEmpty() ? m_dir.filePath(u"no-such-flasher"_s) : script(body));
    // The port need not exist, as no row gets as far as talking to a device.
    const CliRun result = run({u"flash"_s, u"--port"_s, u"/dev/ixo-missing"_s}, extra);
    // QTEST fetches the expected value from the named column itself, so there is no QFETCH for it.
    QTEST(result.exitCode, "exitCode");
    QFETCH(QByteArray, message);
    QVERIFY2(result.err.contains(message), result.err.constData());
    // The error has to show the full path that was tried, so that a wrong setting can be
    // recognised.
    if (body.isEmpty())
        QVERIFY2(result.err.contains("Error: ") && result.err.contains(m_dir.filePath(u"no-such-flasher"_s).toUtf8()),
                 result.err.constData());
}

QTEST_GUILESS_MAIN(TestCliLink)
#include "tst_cli_link.moc"
