#include "app/settings.h"

#include <QSettings>

// Minimal reader; key generation and checks come with the settings work.
Settings loadSettings(const QString &iniPath, const QProcessEnvironment &env)
{
    Settings settings;
    QSettings file(iniPath.isEmpty() ? QStringLiteral("ixo-config.ini") : iniPath, QSettings::IniFormat);
    settings.path = file.fileName();
    auto value = [&](const char *key, const char *variable) {
        const QString name = QString::fromLatin1(variable);
        return env.contains(name) ? env.value(name) : file.value(QString::fromLatin1(key)).toString();
    };
    settings.server = value("server", "IXO_SERVER");
    settings.token = value("token", "IXO_TOKEN");
    settings.accessCode = value("accessCode", "IXO_ACCESS_CODE");
    settings.caFile = value("caFile", "IXO_CA_FILE");
    const QString flasher = value("flasher", "IXO_FLASHER");
    if (!flasher.isEmpty())
        settings.flasher = flasher;
    settings.extraPorts = value("extraPorts", "IXO_EXTRA_PORTS").split(u';', Qt::SkipEmptyParts);
    settings.fileKey = QByteArray::fromHex(value("fileKey", "IXO_FILE_KEY").toLatin1());
    settings.fileIv = QByteArray::fromHex(value("fileIv", "IXO_FILE_IV").toLatin1());
    return settings;
}
