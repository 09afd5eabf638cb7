#include "app/settings.h"

#include <QFile>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Key64 = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QString Iv32 = QStringLiteral("0f0e0d0c0b0a09080706050403020100");

void writeIni(const QString &path, const QList<std::pair<QString, QString>> &values)
{
    QSettings ini(path, QSettings::IniFormat);
    for (const auto &[key, value] : values)
        ini.setValue(key, value);
    ini.sync();
    QCOMPARE(ini.status(), QSettings::NoError);
}

QString iniValue(const QString &path, const QString &key)
{
    return QSettings(path, QSettings::IniFormat).value(key).toString();
}

QProcessEnvironment envWith(const QList<std::pair<QString, QString>> &values)
{
    QProcessEnvironment env;
    for (const auto &[name, value] : values)
        env.insert(name, value);
    return env;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void environmentWins();
    void fileValuesAndDefaults();
    void generatedKeyPersists();
    void generatedKeyFileIsOwnerOnly();
    void keyFromEnvironmentIsNotStored();
    void configuredKeyIsUsed();
    void malformedCipherSetting_data();
    void malformedCipherSetting();
    void unwritableLocation();
    void malformedFileIsLeftAlone();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
};

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_ini = m_dir->filePath(QStringLiteral("ixo.ini"));
}

void TestSettings::environmentWins()
{
    writeIni(m_ini, {{QStringLiteral("server"), QStringLiteral("file.example:8443")},
                     {QStringLiteral("token"), QStringLiteral("file-token")},
                     {QStringLiteral("accessCode"), QStringLiteral("file-code")},
                     {QStringLiteral("caFile"), QStringLiteral("/file/ca.pem")},
                     {QStringLiteral("flasher"), QStringLiteral("/file/flasher")},
                     {QStringLiteral("extraPorts"), QStringLiteral("/dev/a;/dev/b")},
                     {QStringLiteral("recordsDb"), QStringLiteral("/file/records.sqlite")},
                     {QStringLiteral("station"), QStringLiteral("file-station")},
                     {QStringLiteral("linePorts"), QStringLiteral("ttyS9")},
                     {QStringLiteral("fileKey"), Key64},
                     {QStringLiteral("fileIv"), Iv32}});
    const QString envKey(64, u'a');
    const QString envIv(32, u'b');
    const Settings settings = loadSettings(
        m_ini, envWith({{QStringLiteral("IXO_SERVER"), QStringLiteral("env.example")},
                        {QStringLiteral("IXO_TOKEN"), QStringLiteral("env-token")},
                        {QStringLiteral("IXO_ACCESS_CODE"), QStringLiteral("env-code")},
                        {QStringLiteral("IXO_CA_FILE"), QStringLiteral("/env/ca.pem")},
                        {QStringLiteral("IXO_FLASHER"), QStringLiteral("/env/flasher")},
                        {QStringLiteral("IXO_EXTRA_PORTS"), QStringLiteral("/dev/pts/7")},
                        {QStringLiteral("IXO_RECORDS_DB"), QStringLiteral("postgresql:///line?host=/run/postgresql")},
                        {QStringLiteral("IXO_STATION"), QStringLiteral("line-3")},
                        {QStringLiteral("IXO_LINE_PORTS"), QStringLiteral("ttyUSB0,ttyUSB1")},
                        {QStringLiteral("IXO_FILE_KEY"), envKey},
                        {QStringLiteral("IXO_FILE_IV"), envIv}}));
    QCOMPARE(settings.server, QStringLiteral("env.example"));
    QCOMPARE(settings.token, QStringLiteral("env-token"));
    QCOMPARE(settings.accessCode, QStringLiteral("env-code"));
    QCOMPARE(settings.caFile, QStringLiteral("/env/ca.pem"));
    QCOMPARE(settings.flasher, QStringLiteral("/env/flasher"));
    QCOMPARE(settings.extraPorts, QStringList{QStringLiteral("/dev/pts/7")});
    QCOMPARE(settings.recordsDb, QStringLiteral("postgresql:///line?host=/run/postgresql"));
    QCOMPARE(settings.station, QStringLiteral("line-3"));
    QCOMPARE(settings.linePorts, QStringLiteral("ttyUSB0,ttyUSB1"));
    QCOMPARE(settings.fileCipher->key, QByteArray::fromHex(envKey.toLatin1()));
    QCOMPARE(settings.fileCipher->iv, QByteArray::fromHex(envIv.toLatin1()));
    QVERIFY(settings.fileCipher);
    QCOMPARE(settings.path, m_ini);
    // The file keeps its own values.
    QCOMPARE(iniValue(m_ini, QStringLiteral("fileKey")), Key64);
}

void TestSettings::fileValuesAndDefaults()
{
    writeIni(m_ini, {{QStringLiteral("server"), QStringLiteral("file.example:8443")},
                     {QStringLiteral("token"), QStringLiteral("a,b")},
                     {QStringLiteral("extraPorts"), QStringLiteral(" /dev/a ;;/dev/b;")},
                     {QStringLiteral("recordsDb"), QStringLiteral("postgresql://line@db/records?sslmode=require")},
                     {QStringLiteral("fileKey"), Key64},
                     {QStringLiteral("fileIv"), Iv32.toUpper()}});
    // An empty variable does not hide the file's value.
    const Settings settings = loadSettings(m_ini, envWith({{QStringLiteral("IXO_SERVER"), QString()}}));
    QCOMPARE(settings.server, QStringLiteral("file.example:8443"));
    QCOMPARE(settings.token, QStringLiteral("a,b"));
    QVERIFY(settings.accessCode.isEmpty());
    QVERIFY(settings.caFile.isEmpty());
    QCOMPARE(settings.flasher, QStringLiteral("ixo.exe"));
    QCOMPARE(settings.extraPorts, (QStringList{QStringLiteral("/dev/a"), QStringLiteral("/dev/b")}));
    QCOMPARE(settings.recordsDb, QStringLiteral("postgresql://line@db/records?sslmode=require"));
    QCOMPARE(settings.station, QSysInfo::machineHostName()); // none given
    QVERIFY(!settings.station.isEmpty());
    QVERIFY(settings.linePorts.isEmpty());
    QCOMPARE(settings.fileCipher->iv, QByteArray::fromHex(Iv32.toLatin1()));
    QCOMPARE(secretTexts(settings), (QStringList{QStringLiteral("a,b"), Key64, Iv32}));
}

void TestSettings::generatedKeyPersists()
{
    writeIni(m_ini, {{QStringLiteral("server"), QStringLiteral("keep.example")}});
    const Settings first = loadSettings(m_ini, {});
    QVERIFY2(first.fileCipher, qPrintable(first.fileCipher ? QString() : first.fileCipher.error().reason));
    QCOMPARE(first.fileCipher->key.size(), 32);
    QCOMPARE(first.fileCipher->iv.size(), 16);
    QCOMPARE(iniValue(m_ini, QStringLiteral("fileKey")), QString::fromLatin1(first.fileCipher->key.toHex()));
    QCOMPARE(iniValue(m_ini, QStringLiteral("fileIv")), QString::fromLatin1(first.fileCipher->iv.toHex()));
    QCOMPARE(iniValue(m_ini, QStringLiteral("server")), QStringLiteral("keep.example"));

    const Settings second = loadSettings(m_ini, {});
    QCOMPARE(second.fileCipher->key, first.fileCipher->key);
    QCOMPARE(second.fileCipher->iv, first.fileCipher->iv);

    // Another installation gets its own key.
    const QString otherIni = m_dir->filePath(QStringLiteral("other/ixo.ini"));
    const Settings other = loadSettings(otherIni, {});
    QCOMPARE(other.fileCipher->key.size(), 32);
    QVERIFY(other.fileCipher->key != first.fileCipher->key);
}

void TestSettings::generatedKeyFileIsOwnerOnly()
{
    // An existing, world-readable file is made owner-only when the key goes in.
    writeIni(m_ini, {{QStringLiteral("token"), QStringLiteral("t")}});
    QVERIFY(QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    loadSettings(m_ini, {});
    QCOMPARE(QFile::permissions(m_ini) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther
                                          | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(QFile::permissions(m_ini) & QFile::ReadOwner);

    // A new file is owner-only too.
    const QString fresh = m_dir->filePath(QStringLiteral("fresh.ini"));
    loadSettings(fresh, {});
    QCOMPARE(QFile::permissions(fresh) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

void TestSettings::keyFromEnvironmentIsNotStored()
{
    const Settings settings = loadSettings(m_ini, envWith({{QStringLiteral("IXO_FILE_KEY"), Key64}}));
    QVERIFY(settings.fileCipher);
    QCOMPARE(settings.fileCipher->key, QByteArray::fromHex(Key64.toLatin1()));
    QCOMPARE(settings.fileCipher->iv.size(), 16);
    QVERIFY(iniValue(m_ini, QStringLiteral("fileKey")).isEmpty());
    QCOMPARE(iniValue(m_ini, QStringLiteral("fileIv")), QString::fromLatin1(settings.fileCipher->iv.toHex()));
}

void TestSettings::configuredKeyIsUsed()
{
    writeIni(m_ini, {{QStringLiteral("fileKey"), Key64}, {QStringLiteral("fileIv"), Iv32}});
    const Settings settings = loadSettings(m_ini, {});
    QCOMPARE(settings.fileCipher->key, QByteArray::fromHex(Key64.toLatin1()));
    QCOMPARE(settings.fileCipher->iv, QByteArray::fromHex(Iv32.toLatin1()));
    QCOMPARE(iniValue(m_ini, QStringLiteral("fileKey")), Key64);
}

void TestSettings::malformedCipherSetting_data()
{
    QTest::addColumn<bool>("fromEnv");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("iv");
    QTest::addColumn<QString>("error");
    const QString keyError = QStringLiteral("Setting fileKey (IXO_FILE_KEY) must be 64 hex digits");
    const QString ivError = QStringLiteral("Setting fileIv (IXO_FILE_IV) must be 32 hex digits");
    QTest::newRow("short key in file") << false << Key64.left(62) << Iv32 << keyError;
    QTest::newRow("long key in env") << true << Key64 + u"00" << Iv32 << keyError;
    QTest::newRow("key not hex") << false << QString(Key64).replace(0, 1, u'g') << Iv32 << keyError;
    QTest::newRow("short iv in env") << true << Key64 << Iv32.left(31) << ivError;
    QTest::newRow("iv not hex") << false << Key64 << QString(Iv32).replace(5, 1, u'x') << ivError;
    QTest::newRow("bad iv, key missing") << true << QString() << QStringLiteral("zz") << ivError;
}

void TestSettings::malformedCipherSetting()
{
    QFETCH(bool, fromEnv);
    QFETCH(QString, key);
    QFETCH(QString, iv);
    QFETCH(QString, error);
    QProcessEnvironment env;
    if (fromEnv) {
        env = envWith({{QStringLiteral("IXO_FILE_KEY"), key}, {QStringLiteral("IXO_FILE_IV"), iv}});
    } else {
        writeIni(m_ini, {{QStringLiteral("fileKey"), key}, {QStringLiteral("fileIv"), iv}});
    }
    const Settings settings = loadSettings(m_ini, env);
    QVERIFY(!settings.fileCipher);
    QCOMPARE(settings.fileCipher.error().reason, error);
    // Nothing was made up in place of the bad value.
    QCOMPARE(iniValue(m_ini, QStringLiteral("fileKey")), fromEnv ? QString() : key);
    QCOMPARE(iniValue(m_ini, QStringLiteral("fileIv")), fromEnv ? QString() : iv);
}

void TestSettings::unwritableLocation()
{
    // A path below a plain file can never be created.
    const QString blocker = m_dir->filePath(QStringLiteral("plain"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const Settings settings = loadSettings(blocker + QStringLiteral("/sub/ixo.ini"), {});
    QVERIFY(!settings.fileCipher);
    QVERIFY(!settings.fileCipher.error().reason.isEmpty());
}

void TestSettings::malformedFileIsLeftAlone()
{
    // No key is stored into a file QSettings cannot read whole: storing
    // would rewrite it without the lines it could not read.
    const QString path = m_dir->filePath(QStringLiteral("broken.ini"));
    const QByteArray content = "[General]\nserver=x\n[Broken\nfoo=bar\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const Settings settings = loadSettings(path, {});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    QVERIFY(!settings.fileCipher);
    QVERIFY(settings.fileCipher.error().reason.contains(QLatin1StringView("not a valid INI file")));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
