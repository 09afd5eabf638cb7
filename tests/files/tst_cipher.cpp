#include "files/cipher.h"
#include "files/ixofile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QByteArray iv = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

// Runs the openssl command-line tool's raw AES-256-CTR (no padding of its
// own) over `input`.
QByteArray opensslCtr(const QByteArray &input, const QByteArray &k, const QByteArray &i, bool decrypt)
{
    QProcess openssl;
    QStringList arguments{u"enc"_s, decrypt ? u"-d"_s : u"-e"_s, u"-aes-256-ctr"_s, u"-nopad"_s,
                          u"-K"_s, QString::fromLatin1(k.toHex()), u"-iv"_s, QString::fromLatin1(i.toHex())};
    openssl.start(u"openssl"_s, arguments);
    if (!openssl.waitForStarted(10000))
        return "openssl did not start";
    openssl.write(input);
    openssl.closeWriteChannel();
    openssl.waitForFinished(30000);
    return openssl.readAllStandardOutput();
}

QByteArray pkcs7(QByteArray bytes)
{
    const int pad = 16 - int(bytes.size() % 16);
    bytes.append(pad, char(pad));
    return bytes;
}

} // namespace

class TestCipher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyListIs24Characters();
    void wholeBlockGetsPadBlock();
    void sizeFormula();
    void roundTripKeepsEverything();
    void opensslAgrees_data();
    void opensslAgrees();
    void decryptErrors_data();
    void decryptErrors();
    void invalidUtf8BecomesReplacement();
    void loadErrors_data();
    void loadErrors();
    void badKeySize();
    void suggestedName_data();
    void suggestedName();
};

void TestCipher::emptyListIs24Characters()
{
    const Result<QString> file = deviceListToIxo({}, key, iv);
    QVERIFY(file);
    QCOMPARE(file->size(), 24);
    QVERIFY(file->endsWith(u"=="_s));
    QCOMPARE(*decryptString(*file, key, iv), u"[]"_s);
}

void TestCipher::wholeBlockGetsPadBlock()
{
    const QString plain = u"0123456789abcdef"_s;
    const Result<QString> encrypted = encryptString(plain, key, iv);
    QVERIFY(encrypted.ok());
    QCOMPARE(encrypted->size(), 44);
    const QByteArray cipher = QByteArray::fromBase64(encrypted->toLatin1());
    QCOMPARE(cipher.size(), 32);
    // The second block is all pad: sixteen bytes of value 16.
    QCOMPARE(opensslCtr(cipher, key, iv, true).mid(16), QByteArray(16, char(16)));
    QCOMPARE(*decryptString(*encrypted, key, iv), plain);
}

void TestCipher::sizeFormula()
{
    for (int u = 0; u < 70; ++u) {
        const Result<QString> encrypted = encryptString(QString(u, u'x'), key, iv);
        const int c = 16 * (u / 16 + 1);
        QCOMPARE(encrypted->size(), 4 * ((c + 2) / 3));
    }
}

void TestCipher::roundTripKeepsEverything()
{
    const DeviceList list = ordered_json::parse(R"([
        {"data":"0201050d00c800","name":"Relay \u00e9\u20ac","Icon":"71","idc":"0"},
        {"name":"first","data":"1001100d00c800","Min":"0","Max":"9","Unit":"kWh","step":"1","vari":"int"},
        {"data":"0b","n":3,"f":1.5,"b":true,"z":null,"a":[1,"x"],"o":{"k":"v"}}
    ])").get<DeviceList>();
    const Result<QString> file = deviceListToIxo(list, key, iv);
    QVERIFY(file);
    const Result<QString> plain = decryptString(*file, key, iv);
    QVERIFY2(plain, qPrintable(plain ? QString() : plain.error().reason));
    QCOMPARE(*plain, toCompactJsonText(deviceListToJson(list)));
    const Result<DeviceList> loaded = deviceListFromPlainText(*plain);
    QVERIFY2(loaded, qPrintable(loaded ? QString() : loaded.error().reason));
    QCOMPARE(loaded->size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        QCOMPARE(QByteArray::fromStdString((*loaded)[i].dump()), QByteArray::fromStdString(list[i].dump()));
}

void TestCipher::opensslAgrees_data()
{
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("list") << iv << QByteArray(R"([{"data":"0201050d00c800","name":"Switch","Icon":"71"}])");
    // The counter carries across its 64-bit halves and wraps at the top.
    QTest::newRow("carry into high half") << QByteArray::fromHex("0000000000000000fffffffffffffffe")
                                          << QByteArray(70, 'a');
    QTest::newRow("wrap to zero") << QByteArray(16, char(0xff)) << QByteArray(40, 'b');
    QTest::newRow("utf-8") << iv << QString(u"[\"\u00fc\u4e2d\"]"_s).toUtf8();
}

void TestCipher::opensslAgrees()
{
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, plain);
    // Ours to theirs.
    const Result<QString> encrypted = encryptString(QString::fromUtf8(plain), key, iv);
    QVERIFY(encrypted.ok());
    const QByteArray cipher = QByteArray::fromBase64(encrypted->toLatin1());
    QCOMPARE(opensslCtr(cipher, key, iv, true), pkcs7(plain));
    // Theirs to ours: a file written with the command-line tool loads here.
    QTemporaryDir dir;
    const QByteArray theirs = opensslCtr(pkcs7(plain), key, iv, false);
    QCOMPARE(theirs, cipher);
    QCOMPARE(*decryptString(QString::fromLatin1(theirs.toBase64()), key, iv), QString::fromUtf8(plain));
}

void TestCipher::decryptErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("error");

    const QString good = *encryptString(u"[{\"a\":\"b\"}]"_s, key, iv);
    const QString blockSize = QString::fromLatin1(CipherError::BlockSize);
    const QString badPad = QString::fromLatin1(CipherError::BadPadding);
    // Flipping the last cipher byte so the last plain byte becomes 0.
    QByteArray cipher = QByteArray::fromBase64(good.toLatin1());
    const char lastPlain = opensslCtr(cipher, key, iv, true).back();
    cipher.back() = char(cipher.back() ^ lastPlain);
    QTest::newRow("bad padding") << QString::fromLatin1(cipher.toBase64()) << key << badPad;
    QTest::newRow("15 bytes") << QString::fromLatin1(QByteArray(15, 'x').toBase64()) << key << blockSize;
    QTest::newRow("17 bytes") << QString::fromLatin1(QByteArray(17, 'x').toBase64()) << key << blockSize;
    QTest::newRow("empty") << QString() << key << badPad;
    QTest::newRow("not base64") << u"abc$"_s << key << u"Invalid Base64"_s;
    QTest::newRow("url-safe alphabet") << u"ab-_"_s << key << u"Invalid Base64"_s;
    QTest::newRow("line end") << good + u'\n' << key << u"Invalid Base64"_s;
    QTest::newRow("padding inside") << u"ab==abcd"_s << key << u"Invalid Base64"_s;
    QTest::newRow("missing padding") << good.left(good.size() - 1) << key << u"Invalid Base64"_s;
    QByteArray otherKey = key;
    otherKey[0] = char(0x55);
    QTest::newRow("other key") << good << otherKey << badPad;
}

void TestCipher::decryptErrors()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, key);
    QFETCH(QString, error);
    const Result<QString> result = decryptString(text, key, iv);
    QVERIFY(!result.ok());
    QVERIFY2(result.error().reason.startsWith(error), qPrintable(result.error().reason));
}

void TestCipher::invalidUtf8BecomesReplacement()
{
    const QByteArray cipher = opensslCtr(pkcs7("[\"\xff\"]"), key, iv, false);
    QCOMPARE(*decryptString(QString::fromLatin1(cipher.toBase64()), key, iv), u"[\"\ufffd\"]"_s);
}

void TestCipher::loadErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::newRow("object, not array") << *encryptString(u"{\"data\":\"02\"}"_s, key, iv)
                                       << u"{\"data\":\"02\"}"_s;
    QTest::newRow("not json") << *encryptString(u"[{\"data\""_s, key, iv) << u"[{\"data\""_s;
    QTest::newRow("not base64") << u"****"_s << QString();
}

void TestCipher::loadErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    // The plain text, when decryption gets that far, is there even when it
    // holds no list.
    const Result<QString> decrypted = decryptString(text, key, iv);
    QCOMPARE(decrypted ? *decrypted : QString(), plain);
    const Result<DeviceList> loaded = decrypted ? deviceListFromPlainText(*decrypted) : Result<DeviceList>(decrypted.error());
    QVERIFY(!loaded);
    QVERIFY(!loaded.error().reason.isEmpty());
}

void TestCipher::badKeySize()
{
    QVERIFY(!encryptString(u"[]"_s, key.left(31), iv).ok());
    QVERIFY(!encryptString(u"[]"_s, key, iv.left(8)).ok());
    QVERIFY(!decryptString(*encryptString(u"[]"_s, key, iv), QByteArray(), iv).ok());
}

void TestCipher::suggestedName_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("name");
    QTest::newRow("ESP32") << u"ESP32"_s << u"device_ESP32.ixo"_s;
    QTest::newRow("ESP8266") << u"ESP8266"_s << u"device_ESP8266.ixo"_s;
    QTest::newRow("forbidden") << u"a/b\\c:d*e?f\"g<h>i|j"_s << u"device_a_b_c_d_e_f_g_h_i_j.ixo"_s;
    QTest::newRow("control") << u"x\ny"_s << u"device_x_y.ixo"_s;
    QTest::newRow("empty") << QString() << u"device_.ixo"_s;
}

void TestCipher::suggestedName()
{
    QFETCH(QString, chip);
    QFETCH(QString, name);
    QCOMPARE(suggestedFileName(chip), name);
}

QTEST_GUILESS_MAIN(TestCipher)
#include "tst_cipher.moc"
