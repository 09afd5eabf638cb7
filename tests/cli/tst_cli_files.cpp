/*
 * Runs encrypt and decrypt as child processes and compares what they print or save with
 * encryptString() and decryptString(), called in the test itself with the same key and iv.
 * initTestCase() stores that pair in a settings file, and run() adds the file's path to the
 * arguments, so it has to come before the other tests. keyMissing() and
 * keyMadeByAnotherStartIsUsed() name settings files of their own, because they need a start
 * without a stored key.
 */
#include "clirunner.h"

#include "app/settings.h"
#include "files/cipher.h"
#include "files/ixofile.h"

#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray iv = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
} // namespace

// encrypt and decrypt from the command line, with the key from a settings
// file.
class TestCliFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void encryptWritesCompactList();
    void encryptToFile();
    void decryptPrintsPlainText();
    void decryptErrors_data();
    void decryptErrors();
    void encryptRefusesNonList_data();
    void encryptRefusesNonList();
    void keyMissing();
    void keyMadeByAnotherStartIsUsed();

private:
    QString write(const QString &name, const QByteArray &content);
    CliRun run(QStringList arguments) { return runIxoConfig(arguments << u"--settings"_s << m_settings); }

    QTemporaryDir m_dir;
    QString m_settings;
};

QString TestCliFiles::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

void TestCliFiles::initTestCase()
{
    m_settings = m_dir.filePath(u"settings.ini"_s);
    // The values reach the disk at the latest when this object is destroyed at the end of the
    // function, before a test starts the program that reads them.
    QSettings settings(m_settings, QSettings::IniFormat);
    settings.setValue(u"fileKey"_s, QString::fromLatin1(key.toHex()));
    settings.setValue(u"fileIv"_s, QString::fromLatin1(iv.toHex()));
}

void TestCliFiles::encryptWritesCompactList()
{
    // The spaces and the final newline must be gone after the round trip, while the order of the
    // members (name before data) and the extra member n must be kept.
    const QString list = write(u"list.json"_s, "[ {\"name\": \"b\", \"data\" : \"0201050d00c800\", \"n\": 1} ]\n");
    const CliRun result = run({u"encrypt"_s, list});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.out.endsWith('\n'));
    QCOMPARE(*decryptString(QString::fromLatin1(result.out), key, iv),
             uR"([{"name":"b","data":"0201050d00c800","n":1}])"_s);
}

void TestCliFiles::encryptToFile()
{
    const QString list = write(u"list2.json"_s, "[]");
    const QString out = m_dir.filePath(u"out.ixo"_s);
    const CliRun result = run({u"encrypt"_s, list, u"-o"_s, out});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.isEmpty());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The 2 bytes of the list are padded to one block of 16, and 16 bytes make 24 Base64
    // characters. A newline at the end of the file would make it 25.
    QCOMPARE(content.size(), 24);
    QCOMPARE(content, encryptString(u"[]"_s, key, iv)->toLatin1());
}

void TestCliFiles::decryptPrintsPlainText()
{
    // In a raw string the escape stays six plain characters, so this checks that decrypt prints
    // the text as it was stored and does not turn the escape into a letter. The newline expected
    // at the end is added by the command.
    const QString plain = uR"([{"data":"0201050d00c800","name":"Lamp \u00e9"}])"_s;
    const QString file = write(u"in.ixo"_s, encryptString(plain, key, iv)->toLatin1());
    const CliRun result = run({u"decrypt"_s, file});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.out), plain + u'\n');
}

void TestCliFiles::decryptErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    // The likely cause follows the reason of a text that does not decipher.
    QTest::addColumn<bool>("damaged");
    // One changed bit is enough: the text still has a valid length, so the failure shows up only
    // in the padding.
    QByteArray otherKey = key;
    otherKey[3] = char(otherKey[3] ^ 1);
    // The plain text is 55 bytes, padded to 64, which gives 88 Base64 characters. The truncated
    // rows below are cut from this length.
    const QByteArray list = encryptString(uR"([{"data":"0201050d00c800","name":"Switch","Icon":"71"}])"_s, key, iv)->toLatin1();
    // 20 bytes are valid Base64 but no multiple of the 16-byte block.
    QTest::newRow("bad length") << QByteArray(20, 'x').toBase64() << QString::fromLatin1(CipherError::BlockSize)
                                << true;
    QTest::newRow("other key") << encryptString(u"[1]"_s, otherKey, iv)->toLatin1()
                               << QString::fromLatin1(CipherError::BadPadding) << true;
    // 88 characters: 64 bytes
    QTest::newRow("truncated at a group") << list.left(list.size() - 4)
                                          << QString::fromLatin1(CipherError::BlockSize) << true;
    // 64 characters are left, which is 48 bytes or three whole blocks, so the length passes. The
    // plain text now ends inside the list, where there is no padding.
    QTest::newRow("truncated at a block") << list.left(list.size() - 24)
                                          << QString::fromLatin1(CipherError::BadPadding) << true;
    // 85 characters are no multiple of 4, so this fails as Base64 before any deciphering.
    QTest::newRow("truncated mid-group") << list.left(list.size() - 3) << u"Invalid Base64 text: length"_s << true;
    // Only the first character changes, so the length and the padding at the end still pass, and
    // the JSON parser is the first to notice.
    QByteArray flipped = list;
    flipped[0] = flipped[0] == 'A' ? 'B' : 'A'; // the first plain byte is no "[" any more
    QTest::newRow("damaged") << flipped << u"parse error at line 1, column "_s << true;
    QTest::newRow("not base64") << QByteArray("!!!!") << u"Invalid Base64"_s << true;
    // Deciphers and parses well and is merely the wrong kind of JSON, so the hint about damage
    // would mislead here.
    QTest::newRow("object") << encryptString(u"{\"a\":1}"_s, key, iv)->toLatin1() << u"JSON array"_s << false;
    // The key is right, but a text that does not parse looks the same as a damaged one, so the
    // hint is expected. The three characters end at column 3, and the parser misses something at
    // column 4.
    QTest::newRow("not json") << encryptString(u"[1,"_s, key, iv)->toLatin1()
                              << u"parse error at line 1, column 4"_s << true;
}

void TestCliFiles::decryptErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QFETCH(bool, damaged);
    const CliRun result = run({u"decrypt"_s, write(u"bad.ixo"_s, content)});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    const QString err = QString::fromUtf8(result.err);
    QVERIFY2(err.contains(error), result.err.constData());
    QVERIFY2(!err.contains(u"json.exception"_s), result.err.constData());
    // After the reason, on the same line.
    const QString cause = u": "_s + IxoDamagedHint + u'\n';
    // section() keeps what follows the first occurrence of the reason, so the hint counts only
    // when it comes after it. Comparing with damaged also fails a row that shows the hint without
    // need.
    QVERIFY2(err.section(error, 1).contains(cause) == damaged, result.err.constData());
}

void TestCliFiles::encryptRefusesNonList_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("object") << QByteArray("{\"data\":\"02\"}");
    QTest::newRow("not json") << QByteArray("[{");
}

void TestCliFiles::encryptRefusesNonList()
{
    QFETCH(QByteArray, content);
    const CliRun result = run({u"encrypt"_s, write(u"bad.json"_s, content)});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY(!result.err.isEmpty());
}

void TestCliFiles::keyMissing()
{
    const QString empty = m_dir.filePath(u"empty.ini"_s);
    QProcessEnvironment environment;
    // Two bytes are too short for a key, while the IV beside it is complete. The run must fail and
    // must not repeat the key's value in its error.
    environment.insert(u"IXO_FILE_KEY"_s, u"0011"_s);
    environment.insert(u"IXO_FILE_IV"_s, QString::fromLatin1(iv.toHex()));
    const CliRun result =
        runIxoConfig({u"encrypt"_s, write(u"k.json"_s, "[]"), u"--settings"_s, empty}, environment);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY(!result.err.contains("0011"));
}

// A first run started twice: the second start finds no key either, waits
// while the first makes and stores one, and then uses that key rather than
// storing its own, so the files both save stay readable.
void TestCliFiles::keyMadeByAnotherStartIsUsed()
{
    const QString settings = m_dir.filePath(u"first-run.ini"_s);
    const QString out = m_dir.filePath(u"first-run.ixo"_s);
    // This test is the first start, in the middle of making its key.
    QLockFile firstStart(fileKeyLockPath(settings));
    // Must be held before the second start begins, or that one would find the lock free and make a
    // key itself.
    QVERIFY(firstStart.lock());

    // Started directly, as runIxoConfig() returns only after the program ends and the test has to
    // act while it waits.
    QProcess second;
    second.setProcessEnvironment(cliEnvironment());
    second.start(ixoConfigProgram(), {u"encrypt"_s, write(u"first-run.json"_s, "[]"), u"-o"_s, out,
                                      u"--settings"_s, settings});
    QVERIFY(second.waitForStarted(10000));
    QVERIFY2(!second.waitForFinished(1000), "the second start did not wait for the key being made");

    {
        QSettings stored(settings, QSettings::IniFormat);
        stored.setValue(u"fileKey"_s, QString::fromLatin1(key.toHex()));
        stored.setValue(u"fileIv"_s, QString::fromLatin1(iv.toHex()));
        // The key must be in the file before the lock is released, since the second start goes on
        // from there.
        stored.sync();
        QCOMPARE(stored.status(), QSettings::NoError);
    }
    firstStart.unlock();

    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);
    // The stored key is still the one written here, so the second start did not replace it.
    QCOMPARE(QSettings(settings, QSettings::IniFormat).value(u"fileKey"_s).toString(),
             QString::fromLatin1(key.toHex()));
    QFile saved(out);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(*decryptString(QString::fromLatin1(saved.readAll()), key, iv), u"[]"_s);
}

QTEST_GUILESS_MAIN(TestCliFiles)
#include "tst_cli_files.moc"
