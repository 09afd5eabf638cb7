/*
 * Reads device lists and production templates from JSON and .ixo files, and takes a chip name out
 * of a file name. The tests write their files into one temporary folder and hand the path to
 * readTemplateFile or readDeviceListFile, together with a function that supplies the key. Because
 * the key comes from a function, a test can see whether it was asked for: an .ixo file needs it, a
 * JSON list does not. Refusals are told apart by the text of their reason.
 */
#include "../support/reasonof.h"
#include "files/ixofile.h"
#include "files/listfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray testKey = QByteArray::fromHex("8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677");
const QByteArray testIv = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");

// Passed by name wherever a reader wants a key source, so it must stay callable without arguments.
IxoFileKey installationKey()
{
    return {testKey, testIv};
}

// Returns a new list on each call, so a test may change its copy without touching what another
// call yields.
DeviceList relayAndLed()
{
    return {DeviceEntry{{"data", "0201050d00c800"}, {"name", "Lamp"}, {"Icon", "71"}},
            DeviceEntry{{"data", "0901020000c800"}, {"name", "Led"}, {"Icon", "3"}}};
}

} // namespace

// Device lists and production templates read from files, and the chip a
// file name suggests.
class TestListFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. If the folder could not be made, QtTest runs none of them.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void chipFromFileName_data();
    void chipFromFileName();
    void sameTemplateFromJsonAndIxo();
    void templateRefused_data();
    void templateRefused();
    void keySourceFailure_data();
    void keySourceFailure();

private:
    QString write(const QString &name, const QByteArray &content);
    QTemporaryDir m_dir;
};

// Returns the full path, or an empty string if the file cannot be opened. A name may include a
// subfolder, but that must exist already; an earlier file of the same name is overwritten.
QString TestListFile::write(const QString &name, const QByteArray &content)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return file.fileName();
}

// A chip is found only if the last part of the path is exactly device_, a known chip in capitals,
// and .ixo. In the last row the folder fits that form but the file in it does not, so there is
// none.
void TestListFile::chipFromFileName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("chip"); // "" for none
    QTest::newRow("ESP32") << QStringLiteral("device_ESP32.ixo") << QStringLiteral("ESP32");
    QTest::newRow("in a folder") << QStringLiteral("/home/line/device_ESP32C3.ixo") << QStringLiteral("ESP32C3");
    QTest::newRow("every chip: ESP8266") << QStringLiteral("device_ESP8266.ixo") << QStringLiteral("ESP8266");
    QTest::newRow("every chip: ESP32S3") << QStringLiteral("device_ESP32S3.ixo") << QStringLiteral("ESP32S3");
    QTest::newRow("lower case") << QStringLiteral("device_esp32.ixo") << QString();
    QTest::newRow("unknown chip") << QStringLiteral("device_ESP32H2.ixo") << QString();
    QTest::newRow("renamed") << QStringLiteral("kitchen.ixo") << QString();
    QTest::newRow("a copy") << QStringLiteral("device_ESP32 (1).ixo") << QString();
    QTest::newRow("other extension") << QStringLiteral("device_ESP32.json") << QString();
    QTest::newRow("folder named so") << QStringLiteral("device_ESP32.ixo/list.json") << QString();
}

void TestListFile::chipFromFileName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, chip);
    // No chip becomes an empty string, so one column can hold both kinds of expectation.
    QCOMPARE(chipFromSuggestedFileName(fileName).value_or(QString()), chip);
}

// The same list saved as JSON and as .ixo (with the "idc" an upload adds) is
// one template: same name, same SHA-256.
void TestListFile::sameTemplateFromJsonAndIxo()
{
    const QString json = write(QStringLiteral("kitchen.json"), toCompactJson(deviceListToJson(relayAndLed())));
    DeviceList uploaded = relayAndLed();
    uploaded[0]["idc"] = "0";
    // The subfolder lets both files be called "kitchen", since the template takes its name from
    // the file name without folder and extension.
    QDir().mkpath(m_dir.filePath(QStringLiteral("saved")));
    const QString ixo = write(QStringLiteral("saved/kitchen.ixo"),
                              deviceListToIxo(uploaded, testKey, testIv)->toLatin1());

    const Result<ProvisioningTemplate> fromJson = readTemplateFile(json, QStringLiteral("ESP8266"), installationKey);
    const Result<ProvisioningTemplate> fromIxo = readTemplateFile(ixo, QStringLiteral("ESP8266"), installationKey);
    QVERIFY2(fromJson.ok(), qPrintable(reasonOf(fromJson)));
    QVERIFY2(fromIxo.ok(), qPrintable(reasonOf(fromIxo)));
    QCOMPARE(fromJson->name(), QStringLiteral("kitchen"));
    QCOMPARE(fromIxo->name(), QStringLiteral("kitchen"));
    QCOMPARE(fromIxo->sha256(), fromJson->sha256());
    // The hash equals that of the list without "idc", so that key does not count towards it,
    // though it stays in the list.
    QCOMPARE(fromJson->sha256(), templateSha256(relayAndLed()));
    QCOMPARE(fromIxo->chip(), QStringLiteral("ESP8266"));
    QVERIFY(fromIxo->deviceList() == uploaded); // the list as read, "idc" and all

    // A JSON list needs no key: the settings are not asked.
    bool asked = false;
    // This key source records that it was called and still returns a good key, so the read would
    // succeed either way and only the flag tells.
    QVERIFY(readTemplateFile(json, QStringLiteral("ESP8266"), [&asked] {
                asked = true;
                return installationKey();
            }).ok());
    QVERIFY(!asked);
}

// QtTest runs this once before the rows, so the files written here exist when templateRefused
// reads them. Only none.json is deliberately not written.
void TestListFile::templateRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("reason");
    const QString clash = write(QStringLiteral("clash.json"),
                                R"([{"data":"0201050d00c800"},{"data":"0001050d0b1100"}])");
    const QString ixo = write(QStringLiteral("good.ixo"), deviceListToIxo(relayAndLed(), testKey, testIv)->toLatin1());
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("none.json")) << QStringLiteral("ESP8266") << true
                                  << QStringLiteral("No such file or directory");
    // The JSON breaks off after the comma. Only the start of the reason is given, as the rest is
    // the parser's own wording.
    QTest::newRow("not a list") << write(QStringLiteral("object.json"), "[1,") << QStringLiteral("ESP8266") << true
                                << QStringLiteral("not a valid JSON device list: ");
    QTest::newRow("validation") << clash << QStringLiteral("ESP8266") << true
                                << QStringLiteral("the list does not pass validation: You Use Same Gpios(pin) Try "
                                                  "Change!!");
    // The reason counts entries from 1 and gives the name, the pin and the chip. The list itself
    // is well formed; it is the chosen chip that rules it out.
    QTest::newRow("pin the chip lacks") << write(QStringLiteral("c3.json"), R"([{"data":"0201160d00c800","name":"Pump"}])")
                                        << QStringLiteral("ESP32C3") << true
                                        << QStringLiteral("entry 1 \"Pump\" uses pin 22 for Pin Output, which is not "
                                                          "an output pin of ESP32C3");
    // The file is the good one, so the missing key is the only cause for refusal.
    QTest::newRow(".ixo without a key") << ixo << QStringLiteral("ESP8266") << false
                                        << QStringLiteral("cannot read .ixo files: the file key must be 32 bytes");
    // Four Base64 characters decode to three bytes, which is no multiple of the cipher's block
    // size.
    QTest::newRow("corrupt .ixo") << write(QStringLiteral("corrupt.ixo"), "QUJD") << QStringLiteral("ESP8266") << true
                                  << QStringLiteral("Input data length must be a multiple of cipher's block size");
}

void TestListFile::templateRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, chip);
    QFETCH(bool, withKey);
    QFETCH(QString, reason);
    // Without a key the source returns an empty IxoFileKey, which is a value and not a Failure. A
    // source that fails is tested in keySourceFailure.
    const Result<ProvisioningTemplate> made
        = readTemplateFile(path, chip, [withKey] { return withKey ? installationKey() : IxoFileKey{}; });
    QVERIFY(!made.ok());
    // Looks for the text anywhere in the reason, since some rows give only a part of it.
    QVERIFY2(reasonOf(made).contains(reason), qPrintable(reasonOf(made)));
}

void TestListFile::keySourceFailure_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("asked");
    QTest::newRow(".ixo file") << QStringLiteral("needs-key.ixo") << true;
    QTest::newRow("JSON list") << QStringLiteral("no-key.json") << false;
}

void TestListFile::keySourceFailure()
{
    // The settings' own finding about their key is what the reader says,
    // and only for a file that needs the key.
    QFETCH(QString, file);
    QFETCH(bool, asked);
    // The .ixo file is encrypted with the right key, so a failure to read it can come only from
    // the key source.
    const QString path = file.endsWith(u".ixo")
                             ? write(file, deviceListToIxo(relayAndLed(), testKey, testIv)->toLatin1())
                             : write(file, R"([{"data":"0201050d00c800"}])");
    const QString finding = QStringLiteral("FileKey in the settings is not 64 hex digits");
    const Result<DeviceList> list
        = readDeviceListFile(path, [finding]() -> Result<IxoFileKey> { return Failure{finding}; });
    // "asked" stands for both needing the key and failing. The JSON list must be read although the
    // same source would fail if called.
    QCOMPARE(list.ok(), !asked);
    if (asked)
        QCOMPARE(reasonOf(list), QStringLiteral("cannot read .ixo files: ") + finding);
}

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
