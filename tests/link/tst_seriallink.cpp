/*
 * Exercises opening, writing, chunked reading and loss of a serial port. Before a test, init()
 * starts a fresh simulator and registry; the test then borrows a link by name through port() and
 * opens it before expecting data to flow. Text written to the link comes back as frames recorded
 * by the simulator, and bytes the simulator sends reach the receiver callback in chunks. Both
 * travel through the event loop, so results are polled for, and checks that nothing happens need a
 * fixed wait.
 */
#include "link/portinfo.h"
#include "link/portscan.h"
#include "link/protocol.h"
#include "link/portregistry.h"

#include "devsimclient.h"

#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The serial port layer over a real pseudo-terminal, with tools/devsim on
// the device's end.
class TestSerialLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls these two by name around every test function, and again for each data row, so
    // no row inherits an open port.
    void init();
    void cleanup();

    void registryKeepsOnePortPerName();
    void portNamesEndWithExtraPorts();
    void opensAPseudoTerminal();
    void writesDeviceFrames();
    void writeToClosedPortIsDropped();
    void chunksKeepToTheLimit_data();
    void chunksKeepToTheLimit();
    void goneReceiverGetsNothing();
    void missingPortStaysClosed_data();
    void missingPortStaysClosed();
    void unplugClosesOnce();
    void writeToAGoneDeviceFails();

private:
    // The port lent to this test.
    SerialLink *port(const QString &name)
    {
        // The holder is this object in every call, so asking again for a name already held is no
        // conflict. A refusal becomes null.
        const Result<SerialLink *, PortRefusal> taken = m_registry->take(name, this, {u"the test"_s, {}});
        return taken ? *taken : nullptr;
    }

    // Members are destroyed in reverse order, so the registry goes before the device here too, as
    // in cleanup().
    std::unique_ptr<DevSimClient> m_device;
    std::unique_ptr<PortRegistry> m_registry;
};

void TestSerialLink::init()
{
    m_device = std::make_unique<DevSimClient>();
    // A failure here leaves init() before the registry exists; Qt Test then does not run the test
    // body.
    QVERIFY2(m_device->start({u"--mode"_s, u"silent"_s}), qPrintable(DevSimClient::program()));
    m_registry = std::make_unique<PortRegistry>();
}

void TestSerialLink::cleanup()
{
    m_registry.reset();
    m_device.reset();
}

void TestSerialLink::registryKeepsOnePortPerName()
{
    SerialLink *first = port(m_device->portPath());
    // The same name taken twice must give the same object, or two links would compete for one
    // device.
    QCOMPARE(port(m_device->portPath()), first);
    QVERIFY(port(u"ttyNONE0"_s) != first);
    QVERIFY(first);
    QCOMPARE(first->name(), m_device->portPath());
    // A link starts with a limit of one byte per chunk until setChunkLimit() raises it.
    QCOMPARE(first->chunkLimit(), 1);
}

void TestSerialLink::portNamesEndWithExtraPorts()
{
    QStringList qtNames;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        qtNames << info.portName();
    // One scan feeds all three arrangements below, so they are compared on the same set of ports.
    const QList<PortInfo> scanned = scanSystemPorts();
    QStringList system;
    for (const PortInfo &port : arrangePorts(scanned, {}, PortChoice::All))
        system << port.name;
    // Compared as sets: the two sources must agree on the names, not on their order.
    QCOMPARE(QSet<QString>(system.cbegin(), system.cend()), QSet<QString>(qtNames.cbegin(), qtNames.cend()));
    const QStringList names =
        offeredNames(arrangePorts(scanned, {u" rfcomm0 "_s, m_device->portPath()}, PortChoice::All));
    // Extra names follow the system ports in the order given, with surrounding spaces trimmed: "
    // rfcomm0 " is offered as "rfcomm0".
    QCOMPARE(names, system + QStringList({u"rfcomm0"_s, m_device->portPath()}));
    const QStringList bare = offeredNames(arrangePorts(scanned, {}, PortChoice::All));
    // With no ports at all the offer is one empty name, not an empty list.
    QCOMPARE(bare, system.isEmpty() ? QStringList{QString()} : system);
}

void TestSerialLink::opensAPseudoTerminal()
{
    // Setting DTR and RTS fails on a pseudo-terminal; the port stays usable.
    SerialLink *link = port(m_device->portPath());
    QSignalSpy failed(link, &SerialLink::failed);
    const auto opened = link->open();
    QVERIFY2(opened, qPrintable(opened ? QString() : opened.error().reason));
    QVERIFY(link->isOpen());
    // Runs the event loop, so that an error reported late still reaches the spy.
    QTest::qWait(100);
    QVERIFY(link->isOpen());
    QCOMPARE(failed.count(), 0);
    link->close();
    QVERIFY(!link->isOpen());
    link->close(); // closing again is harmless
    // close() is not final: the same link must open again.
    QVERIFY(link->open().ok());
}

void TestSerialLink::writesDeviceFrames()
{
    SerialLink *link = port(m_device->portPath());
    QVERIFY(link->open().ok());
    QCOMPARE(link->write(keyRequestText()), SerialLink::WriteResult::Written);
    QTRY_COMPARE(m_device->frames().size(), 1);
    // The request has 17 characters, one byte each, and a closing zero byte makes 18. The recorded
    // text leaves that zero out.
    QCOMPARE(m_device->frames()[0].bytes, 18);
    QCOMPARE(m_device->frames()[0].text, u"{\"type\":\"getkey\"}"_s);
    // One byte per character: the low 8 bits of each code unit.
    QCOMPARE(deviceFrame(u"A\u00e9\u0141"_s), QByteArray("A\xe9\x41\x00", 4));
}

void TestSerialLink::writeToClosedPortIsDropped()
{
    SerialLink *link = port(m_device->portPath());
    QCOMPARE(link->write(u"first"_s), SerialLink::WriteResult::NotOpen);
    QVERIFY(link->open().ok());
    link->close();
    QCOMPARE(link->write(u"second"_s), SerialLink::WriteResult::NotOpen);
    QVERIFY(link->open().ok());
    QCOMPARE(link->write(u"third"_s), SerialLink::WriteResult::Written);
    QTRY_COMPARE(m_device->frames().size(), 1);
    // Text refused while closed is not queued: "first" and "second" must not turn up once the port
    // is open again.
    QCOMPARE(m_device->texts(), QStringList{u"third"_s});
}

void TestSerialLink::chunksKeepToTheLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("before connect") << 1;
    QTest::newRow("small") << 5;
    // More than the 690 bytes sent below, so this limit never forces a split.
    QTest::newRow("after connect") << 1200;
}

void TestSerialLink::chunksKeepToTheLimit()
{
    QFETCH(int, limit);
    SerialLink *link = port(m_device->portPath());
    QVERIFY(link->open().ok());
    link->setChunkLimit(limit);
    QList<QByteArray> chunks;
    link->setReceiver(this, [&](const QByteArray &chunk) { chunks << chunk; });
    QByteArray sent;
    // Each round is 22 characters and one byte above 127, 23 bytes in all, so 690 over 30 rounds.
    // The high byte would show up any text conversion on the way. A limit of 5 needs at least 138
    // chunks.
    for (int i = 0; i < 30; ++i)
        sent += "{\"event\":\"configdone\"}\xe9";
    QVERIFY(m_device->send(sent));
    QTRY_COMPARE(chunks.join().size(), sent.size());
    // Where chunks split is up to timing, so only the joined bytes are compared; the loop below
    // checks the sizes and rules out empty chunks.
    QCOMPARE(chunks.join(), sent);
    for (const QByteArray &chunk : std::as_const(chunks))
        QVERIFY(chunk.size() >= 1 && chunk.size() <= limit);
    // The callback refers to the local list, while its context object outlives this function, so
    // it has to be removed before the list goes.
    link->setReceiver(nullptr, nullptr);
}

void TestSerialLink::goneReceiverGetsNothing()
{
    SerialLink *link = port(m_device->portPath());
    QVERIFY(link->open().ok());
    link->setChunkLimit(1200);
    int calls = 0;
    {
        // The context object dies at the end of this block, and its callback must go with it
        // although nobody clears it.
        QObject receiver;
        link->setReceiver(&receiver, [&](const QByteArray &) { ++calls; });
    }
    QVERIFY(m_device->send("{\"a\":1}"));
    // There is no event to poll for when nothing should happen, so the test gives the bytes time
    // to arrive.
    QTest::qWait(200);
    QCOMPARE(calls, 0);
    QVERIFY(link->isOpen());
}

void TestSerialLink::missingPortStaysClosed_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no such device") << u"/dev/ixo-no-such-port"_s;
    QTest::newRow("no such name") << u"ttyIXO404"_s;
    QTest::newRow("empty name") << QString();
#ifdef Q_OS_UNIX
    // This one exists and can be opened as a file, but it refuses terminal settings.
    QTest::newRow("not a terminal") << u"/dev/null"_s;
#endif
}

void TestSerialLink::missingPortStaysClosed()
{
    QFETCH(QString, name);
    SerialLink *link = port(name);
    const auto opened = link->open();
    QVERIFY(!opened);
    QVERIFY(!link->isOpen());
    QVERIFY(!opened.error().reason.isEmpty());
    // Such a text would mean that the error state was reset before its reason was read.
    QVERIFY2(opened.error().reason != u"No error"_s, "the reason was lost");
    QCOMPARE(link->write(u"x"_s), SerialLink::WriteResult::NotOpen);
}

void TestSerialLink::unplugClosesOnce()
{
    SerialLink *link = port(m_device->portPath());
    // Listens on the registry, which passes on the link's failure with the link as first argument
    // and the reason as second.
    QSignalSpy failed(m_registry.get(), &PortRegistry::portFailed);
    QVERIFY(link->open().ok());
    link->setChunkLimit(1200);
    link->setReceiver(this, [](const QByteArray &) {});
    m_device->stop();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed[0][0].value<SerialLink *>(), link);
    // The reason says what happened, never the system's "Unknown error".
    QCOMPARE(failed[0][1].toString(), u"the port went away (its adapter was unplugged or reset)"_s);
    QVERIFY(!link->isOpen());
    // Time for a second report of the same hang-up, which must not come.
    QTest::qWait(300);
    QCOMPARE(failed.count(), 1);
    link->setReceiver(nullptr, nullptr);
}

void TestSerialLink::writeToAGoneDeviceFails()
{
    SerialLink *link = port(m_device->portPath());
    QSignalSpy failed(m_registry.get(), &PortRegistry::portFailed);
    QVERIFY(link->open().ok());
    // Gone before the event loop has seen the hang-up: the port is still
    // open, and the system refuses the frame.
    m_device->stop();
    QVERIFY(link->isOpen());
    // Failed is for an open port whose write the system refuses; NotOpen would mean that the loss
    // had already been noticed.
    QCOMPARE(link->write(keyRequestText()), SerialLink::WriteResult::Failed);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QVERIFY(!link->isOpen());
}

// The event loop needs an application object, but no GUI. The moc include comes after the class
// because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
