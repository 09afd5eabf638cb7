#include "app/settings.h"


#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSysInfo>

#include <memory>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

using Source = SettingSource;

std::unique_ptr<QSettings> openIni(const QString &iniPath)
{
    if (!iniPath.isEmpty())
        return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QCoreApplication::organizationName(),
                                       QCoreApplication::applicationName());
}

QString fileValue(const QSettings &file, QLatin1StringView key)
{
    const QVariant value = file.value(key);
    // An unquoted INI value with commas reads as a list; the setting is the
    // whole text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

// The environment wins over the file; an empty variable counts as unset.
QString lookUp(const QSettings &file, const QProcessEnvironment &env, const Source &source)
{
    const QString fromEnv = env.value(source.variable);
    if (!fromEnv.isEmpty())
        return fromEnv;
    return fileValue(file, source.key);
}

// Hex text of exactly `bytes` bytes; nothing otherwise.
std::optional<QByteArray> fromHex(const QString &text, qsizetype bytes)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() != bytes * 2)
        return std::nullopt;
    for (QChar c : trimmed) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return std::nullopt;
    }
    return QByteArray::fromHex(trimmed.toLatin1());
}

// From the system's cryptographically secure generator.
QByteArray randomBytes(int count)
{
    QList<quint32> words((count + 3) / 4);
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), count);
}

QString cipherSettingError(const Source &source, int digits)
{
    return QStringLiteral("Setting ") + settingName(source) + QStringLiteral(" must be ") + QString::number(digits)
           + QStringLiteral(" hex digits");
}

// The settings file is created readable by its owner only before anything
// secret is written into it; QSettings keeps the permissions of the file it
// replaces.
bool prepareOwnerOnlyFile(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly, OwnerOnly))
            return false;
        file.close();
    }
    return file.setPermissions(OwnerOnly);
}

// How long a start waits for another one that is making the key.
constexpr int KeyLockWaitMs = 10000;

// A key or IV setting as `bytes` bytes; a failure names the setting.
Result<QByteArray> readCipherSetting(const QString &text, const Source &source, qsizetype bytes)
{
    std::optional<QByteArray> parsed = fromHex(text, bytes);
    if (!parsed)
        return Failure{cipherSettingError(source, int(bytes * 2))};
    return std::move(*parsed);
}

// Makes the missing key and IV (those `cipher` leaves empty) and stores them
// in the settings file. Two starts at once (a first run started twice) agree
// on one key: the file is read again under a lock, and what the other stored
// meanwhile is used, never replaced; otherwise the files the other start
// saved could not be read again.
Result<FileCipher> generateAndStore(QSettings &file, FileCipher cipher)
{
    bool needKey = cipher.key.isEmpty();
    bool needIv = cipher.iv.isEmpty();
    const Failure cannotStore{QStringLiteral("Cannot store a new file key in ") + file.fileName()};
    if (!prepareOwnerOnlyFile(file.fileName()))
        return cannotStore;
    QLockFile lock(fileKeyLockPath(file.fileName()));
    if (!lock.tryLock(KeyLockWaitMs))
        return cannotStore;
    file.sync(); // reloads what another start stored
    // Writing would rewrite the whole file from what QSettings could read of
    // it, dropping the lines it could not.
    if (file.status() == QSettings::FormatError)
        return Failure{cannotStore.reason + QStringLiteral(": it is not a valid INI file")};
    // A key or IV that another start stored after this one read the file.
    const auto takeStored = [&file](const Source &source, qsizetype bytes, bool &need,
                                    QByteArray &value) -> Result<void> {
        const QString text = fileValue(file, source.key);
        if (!need || text.trimmed().isEmpty())
            return {};
        need = false;
        Result<QByteArray> stored = readCipherSetting(text, source, bytes);
        if (!stored)
            return stored.error();
        value = std::move(*stored);
        return {};
    };
    if (Result<void> taken = takeStored(SettingSources::FileKey, 32, needKey, cipher.key); !taken)
        return taken.error();
    if (Result<void> taken = takeStored(SettingSources::FileIv, 16, needIv, cipher.iv); !taken)
        return taken.error();
    if (needKey) {
        cipher.key = randomBytes(32);
        file.setValue(SettingSources::FileKey.key, QString::fromLatin1(cipher.key.toHex()));
    }
    if (needIv) {
        cipher.iv = randomBytes(16);
        file.setValue(SettingSources::FileIv.key, QString::fromLatin1(cipher.iv.toHex()));
    }
    file.sync();
    QFile::setPermissions(file.fileName(), OwnerOnly);
    if (file.status() != QSettings::NoError)
        return cannotStore;
    return cipher;
}

// The file key and IV from the settings, made and stored when neither gives
// them. A key or IV that is given but malformed is an error, never replaced
// by a new one: files saved with the intended key would become unreadable.
Result<FileCipher> readFileCipher(QSettings &file, const QProcessEnvironment &env)
{
    const QString keyText = lookUp(file, env, SettingSources::FileKey);
    const QString ivText = lookUp(file, env, SettingSources::FileIv);
    FileCipher cipher;
    if (!keyText.trimmed().isEmpty()) {
        Result<QByteArray> key = readCipherSetting(keyText, SettingSources::FileKey, 32);
        if (!key)
            return key.error();
        cipher.key = std::move(*key);
    }
    if (!ivText.trimmed().isEmpty()) {
        Result<QByteArray> iv = readCipherSetting(ivText, SettingSources::FileIv, 16);
        if (!iv)
            return iv.error();
        cipher.iv = std::move(*iv);
    }
    if (cipher.key.isEmpty() || cipher.iv.isEmpty())
        return generateAndStore(file, std::move(cipher));
    return cipher;
}

} // namespace

QStringList secretTexts(const Settings &settings)
{
    QStringList secrets;
    const QByteArray key = settings.fileCipher ? settings.fileCipher->key : QByteArray();
    const QByteArray iv = settings.fileCipher ? settings.fileCipher->iv : QByteArray();
    for (const QString &text : {settings.token, settings.accessCode, QString::fromLatin1(key.toHex()),
                                QString::fromLatin1(iv.toHex())}) {
        if (!text.isEmpty())
            secrets << text;
    }
    return secrets;
}

QString settingName(const SettingSource &source)
{
    return source.key + QStringLiteral(" (") + source.variable + u')';
}

QString defaultSettingsPath()
{
    return openIni(QString())->fileName();
}

QString fileKeyLockPath(const QString &iniPath)
{
    return iniPath + QStringLiteral(".keylock");
}

Settings loadSettings(const QString &iniPath, const QProcessEnvironment &env)
{
    Settings settings;
    std::unique_ptr<QSettings> file = openIni(iniPath);
    settings.path = file->fileName();

    settings.server = lookUp(*file, env, SettingSources::Server).trimmed();
    settings.token = lookUp(*file, env, SettingSources::Token);
    settings.accessCode = lookUp(*file, env, SettingSources::AccessCode);
    settings.caFile = lookUp(*file, env, SettingSources::CaFile);
    const QString flasher = lookUp(*file, env, SettingSources::Flasher).trimmed();
    if (!flasher.isEmpty())
        settings.flasher = flasher;
    settings.recordsDb = lookUp(*file, env, SettingSources::RecordsDb).trimmed();
    settings.station = lookUp(*file, env, SettingSources::Station).trimmed();
    if (settings.station.isEmpty())
        settings.station = QSysInfo::machineHostName();
    settings.linePorts = lookUp(*file, env, SettingSources::LinePorts).trimmed();
    settings.labelSize = lookUp(*file, env, SettingSources::LabelSize).trimmed();
    settings.labelFormat = lookUp(*file, env, SettingSources::LabelFormat).trimmed();
    settings.labelsFolder = lookUp(*file, env, SettingSources::LabelsFolder).trimmed();
    for (const QString &name : lookUp(*file, env, SettingSources::ExtraPorts).split(u';', Qt::SkipEmptyParts)) {
        if (!name.trimmed().isEmpty())
            settings.extraPorts << name.trimmed();
    }

    settings.lastChip = fileValue(*file, LastChipKey).trimmed();

    settings.fileCipher = readFileCipher(*file, env);
    return settings;
}

void rememberLastChip(Settings &settings, const QString &chip)
{
    if (settings.lastChip == chip)
        return;
    settings.lastChip = chip;
    if (settings.path.isEmpty())
        return;
    QSettings file(settings.path, QSettings::IniFormat);
    file.setValue(LastChipKey, chip);
}
