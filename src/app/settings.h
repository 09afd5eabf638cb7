#pragma once

#include "model/result.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The installation's settings. Each is read from an INI file and can be
// overridden by an environment variable (the environment wins):
//
//   key in the INI file   environment        meaning
//   server                IXO_SERVER         registration server, host[:port]
//   token                 IXO_TOKEN          registration token
//   accessCode            IXO_ACCESS_CODE    registration access code
//   fileKey               IXO_FILE_KEY       .ixo file key, 64 hex digits
//   fileIv                IXO_FILE_IV        .ixo initialisation vector, 32 hex digits
//   caFile                IXO_CA_FILE        extra trusted CA for a private server
//   flasher               IXO_FLASHER        flasher program, default "ixo.exe"
//   extraPorts            IXO_EXTRA_PORTS    port names the system does not list, ";"-separated
//   recordsDb             IXO_RECORDS_DB     production records: an SQLite file or a postgresql:// URL
//                                            (never with a password: libpq takes it from ~/.pgpass)

// The key (32 bytes) and initialisation vector (16 bytes) of the
// installation's .ixo files.
struct FileCipher
{
    QByteArray key;
    QByteArray iv;
};

struct Settings
{
    QString server;
    QString token;
    QString accessCode;
    QString caFile;
    QString flasher = QStringLiteral("ixo.exe");
    QStringList extraPorts;
    QString recordsDb; // "": the per-user default file
    // The file key and IV, or why they cannot be used (naming the setting).
    Result<FileCipher> fileCipher = Failure{
        QStringLiteral("the file key must be 32 bytes (64 hex digits) and the IV 16 bytes (32 hex digits)")};
    // The INI file that was read.
    QString path;
};

// Reads the settings from `iniPath` (empty: the per-user configuration
// location) and `env`. When neither holds a file key and IV, random ones are
// made once and stored in the INI file (readable by the user only), so files
// saved on this installation stay readable there.
Settings loadSettings(const QString &iniPath = {},
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// The texts of the settings that nothing may store or show: the registration
// token and access code, and the file key and IV as hex. The production
// records hide them (records/recordstore.h).
QStringList secretTexts(const Settings &settings);

// The lock file that a start holds while it makes and stores a new file key
// in the INI file at `iniPath`.
QString fileKeyLockPath(const QString &iniPath);
