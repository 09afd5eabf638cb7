/*
 * Checks the exact sentences portHint makes from a PortProblem, and the two helpers that find out
 * who holds a port: lockFilePid, which reads a process number from the contents of a lock file,
 * and lockFilePaths, which names the places to look. The hint rows build one problem per kind and
 * change it step by step between rows, so the order of the assignments matters. The facts are
 * written out here, so no port is opened and no lock file is needed.
 */
#include "link/portfacts.h"
#include "link/porthint.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The hints from the facts of each case, and the reading of lock files.
class TestPortHint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hints_data();
    void hints();
    void lockFilePid_data();
    void lockFilePid();
    void lockFilePathsFollowThePortName();
};

void TestPortHint::hints_data()
{
    QTest::addColumn<PortProblem>("problem");
    QTest::addColumn<HintReader>("reader");
    QTest::addColumn<QString>("hint");
    const HintReader window = HintReader::Window;
    const HintReader commandLine = HintReader::CommandLine;

    // A problem with nothing set gives an empty text, which is how portHint says that there is
    // nothing to advise.
    QTest::newRow("none") << PortProblem{} << window << QString();

    PortProblem refused;
    refused.kind = PortProblemKind::PermissionRefused;
    refused.port = u"ttyUSB0"_s;
    refused.group = u"dialout"_s;
    QTest::newRow("permission refused")
        << refused << window << u"You may not open ttyUSB0: it belongs to the group dialout. Run: sudo usermod -aG dialout $USER,"
                      " then log out and in again."_s;
    // The row above holds its own copy, so changing the problem here does not touch it. With the
    // group's name empty the hint falls back to dialout, hence the same text as before.
    refused.group.clear();
    QTest::newRow("permission refused, group unknown")
        << refused << window << u"You may not open ttyUSB0: it belongs to the group dialout. Run: sudo usermod -aG dialout $USER,"
                      " then log out and in again."_s;
    refused.group = u"uucp"_s;
    // A user who is listed in the group and still refused has a session that started with the old
    // groups. The hint then asks for a new log-in and leaves out the usermod command, which would
    // change nothing.
    refused.groupListsUser = true;
    QTest::newRow("added to the group since the log-in")
        << refused << window << u"You may not open ttyUSB0 yet: you were added to the group uucp after you logged in. Log out"
                      " and in again."_s;

    PortProblem busy;
    busy.kind = PortProblemKind::Busy;
    busy.port = u"ttyUSB0"_s;
    QTest::newRow("busy, holder unknown")
        << busy << window << u"Another program holds ttyUSB0 (a serial monitor, a flasher, another IXO Config). Close it and try"
                   " again."_s;
    // With the holder known, its name and PID take the place of the list of likely programs.
    busy.holderPid = 4242;
    busy.holderProgram = u"minicom"_s;
    QTest::newRow("busy, holder named") << busy << window << u"Another program holds ttyUSB0: minicom (PID 4242). Close it and try again."_s;

    PortProblem missing;
    missing.kind = PortProblemKind::Missing;
    missing.port = u"ttyUSB9"_s;
    // The hint names the ports in the order given here, unsorted: ttyUSB0 comes before ttyACM0.
    missing.existingPorts = {u"ttyUSB0"_s, u"ttyACM0"_s};
    QTest::newRow("missing") << missing << window << u"There is no port ttyUSB9. Ports there are: ttyUSB0, ttyACM0."_s;
    // An empty list needs a sentence of its own, or the hint would end in "Ports there are:" with
    // nothing after it.
    missing.existingPorts.clear();
    QTest::newRow("missing, no other") << missing << window << u"There is no port ttyUSB9, nor any other port."_s;

    PortProblem none;
    none.kind = PortProblemKind::NoPorts;
    QTest::newRow("no port, drivers unknown")
        << none << window << u"No serial port found. Check that the USB cable carries data (a charge-only cable powers the board"
                   " but shows no port) and that this system has the driver of the board's USB bridge (CP210x, CH340)."_s;
    // One driver in each state. Available gives a modprobe command with the module's name, which
    // can differ from the chip's (ch341 for CH340), and Absent puts the module in brackets.
    // Unknown says nothing useful to the reader, so FTDI does not appear in the expected text.
    none.drivers = {{u"CP210x"_s, u"cp210x"_s, BridgeDriver::State::Loaded},
                    {u"CH340"_s, u"ch341"_s, BridgeDriver::State::Available},
                    {u"CH9102, ESP32 built-in USB"_s, u"cdc_acm"_s, BridgeDriver::State::BuiltIn},
                    {u"PL2303"_s, u"pl2303"_s, BridgeDriver::State::Absent},
                    {u"FTDI"_s, u"ftdi_sio"_s, BridgeDriver::State::Unknown}};
    none.hiddenPorts = 2;
    QTest::newRow("no port, drivers known, ports hidden")
        << none << window << u"No serial port found. Check that the USB cable carries data (a charge-only cable powers the board"
                   " but shows no port) and that this system has the driver of the board's USB bridge: CP210x: loaded;"
                   " CH340: not loaded (sudo modprobe ch341); CH9102, ESP32 built-in USB: built in; PL2303: missing from"
                   " this system (pl2303). 2 on-board ports are hidden; show all ports to see them."_s;

    // The facts are those of the row above. Only the closing advice depends on the reader: an
    // option to add on the command line, words about showing all ports in the window.
    QTest::newRow("no port, ports hidden, on the command line")
        << none << commandLine
        << u"No serial port found. Check that the USB cable carries data (a charge-only cable powers the board"
           " but shows no port) and that this system has the driver of the board's USB bridge: CP210x: loaded;"
           " CH340: not loaded (sudo modprobe ch341); CH9102, ESP32 built-in USB: built in; PL2303: missing from"
           " this system (pl2303). 2 on-board ports are hidden; add --all to list them."_s;
    none.drivers.clear();
    // One hidden port switches the sentence to the singular, "port is" and "it", where two gave
    // "ports are" and "them". With the drivers cleared, the general list of bridges is back as
    // well.
    none.hiddenPorts = 1;
    QTest::newRow("no port, one hidden, in the window")
        << none << window
        << u"No serial port found. Check that the USB cable carries data (a charge-only cable powers the board"
           " but shows no port) and that this system has the driver of the board's USB bridge (CP210x, CH340)."
           " 1 on-board port is hidden; show all ports to see it."_s;
    QTest::newRow("no port, one hidden, on the command line")
        << none << commandLine
        << u"No serial port found. Check that the USB cable carries data (a charge-only cable powers the board"
           " but shows no port) and that this system has the driver of the board's USB bridge (CP210x, CH340)."
           " 1 on-board port is hidden; add --all to list it."_s;

    // A port of the group root: never "join root", wherever it is read.
    PortProblem rootOwned;
    rootOwned.kind = PortProblemKind::PermissionRefused;
    rootOwned.port = u"ttyS4"_s;
    rootOwned.group = u"root"_s;
    // Three rows share this text, because neither the reader nor the group's member list may
    // change the advice for root.
    const QString rootHint = u"You may not open ttyS4: it belongs to the group root, and joining root would give you"
                             " the whole system. Ask the administrator to give serial ports to the group dialout (a"
                             " udev rule with GROUP=\"dialout\", MODE=\"0660\"), then join that group."_s;
    QTest::newRow("group root, in the window") << rootOwned << window << rootHint;
    QTest::newRow("group root, on the command line") << rootOwned << commandLine << rootHint;
    // For the group uucp this flag led to "log out and in again". For root it must not: the check
    // for root has to come before the check of the flag.
    rootOwned.groupListsUser = true;
    QTest::newRow("group root listing the user") << rootOwned << commandLine << rootHint;

    PortProblem silent;
    silent.kind = PortProblemKind::NoAnswer;
    silent.port = u"ttyUSB0"_s;
    QTest::newRow("no answer")
        << silent << window << u"ttyUSB0 opened, but no device answered. Check that the board is powered and not held in its"
                     " flashing mode (release BOOT, press RESET), then try again."_s;
}

void TestPortHint::hints()
{
    QFETCH(PortProblem, problem);
    QFETCH(HintReader, reader);
    QFETCH(QString, hint);
    QCOMPARE(portHint(problem, reader), hint);
}

void TestPortHint::lockFilePid_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<qint64>("pid");
    QTest::newRow("Qt's lock") << QByteArray("4242\nminicom\nbench\n") << qint64(4242);
    // The number is padded with spaces to ten characters, so leading blanks must be skipped before
    // the digits are read.
    QTest::newRow("UUCP text") << QByteArray("      4242\n") << qint64(4242);
    QTest::newRow("UUCP text with the program") << QByteArray("      4242 minicom root\n") << qint64(4242);
    // The row takes the four bytes as this machine stores them, so the reader has to use the same
    // byte order. 4242 is 0x1092, which a little-endian machine stores as 92 10 00 00; none of
    // these bytes is a digit, so the contents cannot be read as text.
    const qint32 binary = 4242;
    QTest::newRow("binary") << QByteArray(reinterpret_cast<const char *>(&binary), 4) << qint64(4242);
    // 0 stands for no PID found. Empty contents, plain words and a number out of range all end
    // there.
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("words") << QByteArray("held by someone\n") << qint64(0);
    // Fifteen digits would still fit into a qint64, yet the answer is 0: the accepted range is
    // narrower than the return type.
    QTest::newRow("too many digits") << QByteArray("123456789012345\n") << qint64(0);
}

void TestPortHint::lockFilePid()
{
    QFETCH(QByteArray, contents);
    QFETCH(qint64, pid);
    // The leading colons reach the free function; without them the name would mean this test
    // method, which takes no argument.
    QCOMPARE(::lockFilePid(contents), pid);
}

void TestPortHint::lockFilePathsFollowThePortName()
{
    // The test asks for certain paths with contains, so further lock folders can be added or
    // reordered without breaking it.
    const QStringList usb = lockFilePaths(u"/dev/ttyUSB0"_s);
    QVERIFY(usb.contains(u"/var/lock/LCK..ttyUSB0"_s));
    QVERIFY(usb.contains(u"/run/lock/LCK..ttyUSB0"_s));
    // The slash inside pts/3 becomes an underscore. Left as it is, it would point into a folder
    // named LCK..pts instead of naming a file.
    QVERIFY(lockFilePaths(u"/dev/pts/3"_s).contains(u"/var/lock/LCK..pts_3"_s));
}

// The main function made here starts no graphical application, so the tests also run without a
// display.
QTEST_GUILESS_MAIN(TestPortHint)
#include "tst_porthint.moc"
