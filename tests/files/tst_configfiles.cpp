/*
 * Saves and loads encrypted device lists through ConfigState and checks the list, the log and what
 * the screen is told. A test sets screen.answer to the path the user would choose, calls save() or
 * pickFile(), then reads the fixture's lines and screen.outcomes. Each test gets a new fixture
 * from init(), but the temporary folder is shared, so files written by one test are still there in
 * the next. Small files are handled before the call returns; large ones are decoded on a worker
 * thread, so their tests must let the event loop run.
 */
#include "files/cipher.h"

#include "../support/statefixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

// 64 hex digits make a 32-byte key and 32 make the 16-byte IV. Being fixed, they let a test
// encrypt a file itself and expect ConfigState to read it, or decrypt what ConfigState saved.
const QByteArray testKey = QByteArray::fromHex("8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677");
const QByteArray testIv = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");

} // namespace

class TestConfigFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void saveThenLoadKeepsList();
    void saveCancelledReportsNothing();
    void saveFailureKeepsOldFile();
    void loadCancelled();
    void loadFailuresKeepList_data();
    void loadFailuresKeepList();
    void unusableKeyIsReported();
    void largeFileDecodedOnAWorker();
    void laterLoadWinsOverALargeOne();
    void largeLoadOutlivedByNothing();

private:
    // An .ixo file of `count` relays named "<prefix> 1" ..., in the test's
    // folder.
    QString writeList(const QString &name, int count, const QString &prefix);

    QTemporaryDir m_dir;
    // Owns the state that m_state points into, so m_state is good only until the next init().
    std::unique_ptr<StateFixture> m_fixture;
    ConfigState *m_state = nullptr;
};

// QtTest calls this before each test function and before each data row, so the rows of
// loadFailuresKeepList do not see each other's log lines or outcomes.
void TestConfigFiles::init()
{
    Settings settings;
    settings.fileCipher = FileCipher{testKey, testIv};
    // The assignment destroys the previous fixture and the state in it, so m_state has to be set
    // again right after.
    m_fixture = std::make_unique<StateFixture>(settings);
    m_state = &m_fixture->state;
}

void TestConfigFiles::saveThenLoadKeepsList()
{
    ConfigState &state = *m_state;
    // The chip answered here appears in the suggested file name below. Without an answer the name
    // is device_ESP8266.ixo, as saveCancelledReportsNothing shows.
    m_fixture->answerAsDevice(u"ESP32"_s);
    // The two entries have their keys in different orders, and the second holds a number and a
    // boolean, so a load that reorders keys or turns values into strings is noticed.
    state.replaceDeviceList(ordered_json::parse(R"([{"data":"0201050d00c800","name":"Switch","Icon":"71","idc":"0"},
        {"Icon":"3","data":"0003050d00c800","name":"T","n":5,"b":false}])").get<DeviceList>());
    const DeviceList saved = state.deviceList();
    m_fixture->screen.answer = m_dir.filePath(u"out"_s); // used as chosen: no extension added
    state.save();
    QCOMPARE(m_fixture->screen.suggested, u"device_ESP32.ixo"_s);
    QCOMPARE(m_fixture->screen.filter, u"All Files (*.*)"_s);
    QCOMPARE(m_fixture->lines, QStringList{u"File saved at: "_s + m_fixture->screen.answer});
    QCOMPARE(m_fixture->screen.outcomes.size(), 1);
    QCOMPARE(m_fixture->screen.outcomes[0].kind, FileOutcome::Kind::Saved);
    QCOMPARE(m_fixture->screen.outcomes[0].path, m_fixture->screen.answer);
    QFile file(m_fixture->screen.answer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.endsWith('\n'));
    // Decrypted here directly and not by loading, so a mistake that saving and loading share
    // cannot hide itself.
    QCOMPARE(*decryptString(QString::fromLatin1(content), testKey, testIv),
             toCompactJsonText(deviceListToJson(saved)));

    // With the list emptied first, whatever is found later must come from the file. The spy is
    // made after this, so it counts the load alone.
    state.replaceDeviceList({});
    m_fixture->lines.clear();
    QSignalSpy changed(&state, &ConfigState::changed);
    state.pickFile();
    QCOMPARE(m_fixture->screen.filter, u"Files (*.ixo)"_s);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.deviceList().size(), saved.size());
    // The dumped text shows key order and value types as well as the values.
    for (std::size_t i = 0; i < saved.size(); ++i)
        QCOMPARE(QByteArray::fromStdString(state.deviceList()[i].dump()), QByteArray::fromStdString(saved[i].dump()));
    QCOMPARE(m_fixture->lines, QStringList{u"File content: "_s + toCompactJsonText(deviceListToJson(saved))});
    QCOMPARE(m_fixture->screen.outcomes.size(), 1); // a load that worked shows its cards, nothing more
}

// No answer is set, which counts as a cancelled dialog. The suggested name shows that the user was
// still asked.
void TestConfigFiles::saveCancelledReportsNothing()
{
    m_state->save();
    QCOMPARE(m_fixture->screen.suggested, u"device_ESP8266.ixo"_s);
    QVERIFY(m_fixture->lines.isEmpty());
    QVERIFY(m_fixture->screen.outcomes.isEmpty());
}

// Two saves that must fail: one onto a directory, one into a folder that cannot be written.
void TestConfigFiles::saveFailureKeepsOldFile()
{
    // A directory where the file should be: the save cannot replace it.
    const QString path = m_dir.filePath(u"taken"_s);
    QVERIFY(QDir(m_dir.path()).mkpath(u"taken"_s));
    m_fixture->screen.answer = path;
    m_state->save();
    QCOMPARE(m_fixture->lines.size(), 1);
    QVERIFY2(m_fixture->lines[0].startsWith(u"Error saving file: "_s), qPrintable(m_fixture->lines[0]));
    QVERIFY(QFileInfo(path).isDir());
    // The screen hears why, with the path.
    QCOMPARE(m_fixture->screen.outcomes.size(), 1);
    QCOMPARE(m_fixture->screen.outcomes[0].kind, FileOutcome::Kind::NotSaved);
    QCOMPARE(m_fixture->screen.outcomes[0].path, path);
    QVERIFY(!m_fixture->screen.outcomes[0].reason.isEmpty());
    // The log line is a fixed prefix followed by the very reason the screen was given.
    QVERIFY(m_fixture->lines[0].endsWith(m_fixture->screen.outcomes[0].reason));

    // An unwritable directory leaves the earlier file as it was.
    const QString sub = m_dir.filePath(u"ro"_s);
    QVERIFY(QDir(m_dir.path()).mkpath(u"ro"_s));
    QFile old(sub + u"/x.ixo"_s);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Only the folder loses its write permission. The file itself stays writable, so writing into
    // it in place would work; the error expected below comes only if save() needs to create
    // something in the folder.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner);
    // Permissions do not hold back a user such as root, and the save would then succeed.
    if (QFileInfo(sub).isWritable())
        QSKIP("running as a user who can write anywhere");
    m_fixture->lines.clear();
    m_fixture->screen.answer = sub + u"/x.ixo"_s;
    m_state->save();
    // Restored before the checks, because a failed check returns at once and m_dir could not
    // delete the file from a read-only folder.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // value(0) gives an empty string if nothing was logged, so the check fails instead of reading
    // past the end.
    QVERIFY(m_fixture->lines.value(0).startsWith(u"Error saving file: "_s));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
}

// Unlike a cancelled save, a cancelled load does leave a line in the log.
void TestConfigFiles::loadCancelled()
{
    m_state->replaceDeviceList({ordered_json{{"data", "02"}}});
    m_state->pickFile();
    QCOMPARE(m_fixture->lines, QStringList{u"No file selected"_s});
    QCOMPARE(m_state->deviceList().size(), std::size_t(1));
    QVERIFY(m_fixture->screen.outcomes.isEmpty());
}

// "decrypts" marks the rows whose content decrypts to text. Those log the text first and the error
// second, so two lines are expected; the others log the error alone.
void TestConfigFiles::loadFailuresKeepList_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("decrypts");
    QByteArray otherKey = testKey;
    // One flipped bit, 0xdd to 0x9d, gives a key of the right length that still does not fit.
    otherKey[5] = char(otherKey[5] ^ 0x40);
    const auto encrypt = [](const QString &plain, const QByteArray &k) {
        return encryptString(plain, k, testIv)->toLatin1();
    };
    QTest::newRow("other key") << encrypt(u"[{\"data\":\"02\"}]"_s, otherKey) << false;
    QTest::newRow("object") << encrypt(u"{\"data\":\"02\"}"_s, testKey) << true;
    QTest::newRow("not json") << encrypt(u"[{"_s, testKey) << true;
    // Deep enough to overflow the stack if it were taken in.
    QTest::newRow("nested too deep") << encrypt(QString(200000, u'[') + QString(200000, u']'), testKey) << true;
    // Valid Base64, but 15 bytes are one short of a 16-byte cipher block.
    QTest::newRow("bad length") << QByteArray(15, 'x').toBase64() << false;
    QTest::newRow("not base64") << QByteArray("%%%%") << false;
    // Empty content tells the test to write no file at all.
    QTest::newRow("missing file") << QByteArray() << false;
}

void TestConfigFiles::loadFailuresKeepList()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, decrypts);
    // Named after the data row, so no row finds a file left by another.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".ixo"_s);
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const DeviceList before{ordered_json{{"data", "0201050d00c800"}, {"name", "keep"}}};
    m_state->replaceDeviceList(before);
    m_fixture->screen.answer = path;
    // Made after the list is set, so the count of 0 below speaks for pickFile() alone.
    QSignalSpy changed(m_state, &ConfigState::changed);
    m_state->pickFile();
    // A large file ("nested too deep") is decoded on a worker thread.
    QTRY_COMPARE(m_fixture->lines.size(), decrypts ? 2 : 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_state->deviceList(), before);
    if (decrypts)
        QVERIFY(m_fixture->lines.first().startsWith(u"File content: "_s));
    QVERIFY2(m_fixture->lines.last().startsWith(u"Error reading or parsing file: "_s), qPrintable(m_fixture->lines.last()));
    // The prefix is 31 characters long, so anything longer means that a reason follows it.
    QVERIFY(m_fixture->lines.last().size() > 31);
    // The screen hears the same reason, with the file.
    QCOMPARE(m_fixture->screen.outcomes.size(), 1);
    QCOMPARE(m_fixture->screen.outcomes[0].kind, FileOutcome::Kind::NotLoaded);
    QCOMPARE(m_fixture->screen.outcomes[0].path, path);
    QCOMPARE(u"Error reading or parsing file: "_s + m_fixture->screen.outcomes[0].reason, m_fixture->lines.last());
}

// The failure replaces the cipher after the state was built, so save() and pickFile() must each
// look at the settings when they run. Both have to pass the settings' reason on unchanged.
void TestConfigFiles::unusableKeyIsReported()
{
    m_fixture->services.settings.fileCipher = Failure{u"fileKey must be 64 hex digits"_s};
    m_fixture->screen.answer = m_dir.filePath(u"never.ixo"_s);
    m_state->save();
    m_state->pickFile();
    QCOMPARE(m_fixture->lines.size(), 2);
    QVERIFY(m_fixture->lines[0].contains(u"fileKey must be 64 hex digits"_s));
    QVERIFY(m_fixture->lines[1].contains(u"fileKey must be 64 hex digits"_s));
    QVERIFY(!QFile::exists(m_fixture->screen.answer));
    QVERIFY(!m_fixture->lines.join(u' ').contains(QString::fromLatin1(testKey.toHex())));
    QCOMPARE(m_fixture->screen.outcomes.size(), 2);
    QCOMPARE(m_fixture->screen.outcomes[0].kind, FileOutcome::Kind::NotSaved);
    QCOMPARE(m_fixture->screen.outcomes[1].kind, FileOutcome::Kind::NotLoaded);
    for (const FileOutcome &outcome : std::as_const(m_fixture->screen.outcomes))
        QCOMPARE(outcome.reason, u"fileKey must be 64 hex digits"_s);
}

// Encrypts the list itself instead of calling save(), so the load tests do not depend on saving.
// Returns an empty string if the file cannot be opened.
QString TestConfigFiles::writeList(const QString &name, int count, const QString &prefix)
{
    DeviceList list;
    for (int i = 0; i < count; ++i)
        list.push_back(ordered_json{{"data", "0201050d00c800"}, {"name", QString(prefix + u' ' + QString::number(i + 1)).toStdString()}});
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The data reaches the disk at the latest when the QFile is destroyed on return, before the
    // caller uses the path.
    file.write(encryptString(toCompactJsonText(deviceListToJson(list)), testKey, testIv)->toLatin1());
    return path;
}

void TestConfigFiles::largeFileDecodedOnAWorker()
{
    // Some 10,000 entries: the window stays live while they are decoded.
    m_fixture->screen.answer = writeList(u"large.ixo"_s, 10000, u"Large"_s);
    // Makes sure the worker's path is the one tested: 10,000 entries of about 46 characters are
    // some 460,000, above 262,144 even before encryption.
    QVERIFY(QFileInfo(m_fixture->screen.answer).size() > 256 * 1024);
    const DeviceList before{ordered_json{{"data", "0201050d00c800"}, {"name", "before"}}};
    m_state->replaceDeviceList(before);
    QSignalSpy changed(m_state, &ConfigState::changed);
    QSignalSpy replaced(m_state, &ConfigState::deviceListReplaced);
    m_state->pickFile();
    QCOMPARE(m_state->deviceList(), before); // not yet: the pick returned at once
    // Waiting runs the event loop, which the worker's result needs to get back to this thread.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(m_state->deviceList().size(), std::size_t(10000));
    // The last name shows that the list arrived whole and in order.
    QVERIFY(m_state->deviceList().back()["name"] == "Large 10000");
    QCOMPARE(m_fixture->lines.size(), 1);
    QVERIFY(m_fixture->lines[0].startsWith(u"File content: [{\"data\""_s));
}

// The small file is loaded within pickFile(), so its two entries are there at once while the large
// file may still be decoding. The older load must then be dropped when it ends.
void TestConfigFiles::laterLoadWinsOverALargeOne()
{
    const QString large = writeList(u"large.ixo"_s, 10000, u"Large"_s);
    const QString small = writeList(u"small.ixo"_s, 2, u"Small"_s);
    m_fixture->screen.answer = large;
    m_state->pickFile();
    m_fixture->screen.answer = small;
    m_state->pickFile();
    QCOMPARE(m_state->deviceList().size(), std::size_t(2));
    // The large file's decoding ends later and changes nothing.
    QThreadPool::globalInstance()->waitForDone();
    // The worker being done does not mean its result was delivered; that takes the event loop.
    // Without this wait the checks below could pass too early.
    QTest::qWait(50);
    QCOMPARE(m_state->deviceList().size(), std::size_t(2));
    QVERIFY(m_state->deviceList()[1]["name"] == "Small 2");
    // The one line is the small file's; the dropped load does not log its content either.
    QCOMPARE(m_fixture->lines.size(), 1);
}

void TestConfigFiles::largeLoadOutlivedByNothing()
{
    // The screen goes away while a large file is being decoded.
    m_fixture->screen.answer = writeList(u"large.ixo"_s, 10000, u"Large"_s);
    // A second state of its own, so that it can be destroyed while the services and the screen it
    // uses live on.
    auto state = std::make_unique<ConfigState>(m_fixture->services, m_fixture->screen);
    state->pickFile();
    state.reset();
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    QVERIFY(m_fixture->lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestConfigFiles)
#include "tst_configfiles.moc"
