#pragma once

#include "model/result.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One setting of the installation: its key in the INI file, the environment
// variable that overrides it (the environment wins) and what it holds.
struct SettingSource
{
    QLatin1StringView key;
    QLatin1StringView variable;
    QLatin1StringView meaning;
};

namespace SettingSources {
inline constexpr SettingSource Server{QLatin1StringView("server"), QLatin1StringView("IXO_SERVER"),
                                      QLatin1StringView("registration server, host or host:port (HTTPS)")};
inline constexpr SettingSource Token{QLatin1StringView("token"), QLatin1StringView("IXO_TOKEN"),
                                     QLatin1StringView("registration token")};
inline constexpr SettingSource AccessCode{QLatin1StringView("accessCode"), QLatin1StringView("IXO_ACCESS_CODE"),
                                          QLatin1StringView("registration access code")};
inline constexpr SettingSource FileKey{QLatin1StringView("fileKey"), QLatin1StringView("IXO_FILE_KEY"),
                                       QLatin1StringView("key of .ixo files: 32 bytes as 64 hex digits")};
inline constexpr SettingSource FileIv{
    QLatin1StringView("fileIv"), QLatin1StringView("IXO_FILE_IV"),
    QLatin1StringView("initialisation vector of .ixo files: 16 bytes as 32 hex digits")};
inline constexpr SettingSource CaFile{
    QLatin1StringView("caFile"), QLatin1StringView("IXO_CA_FILE"),
    QLatin1StringView("an extra trusted CA certificate (PEM) for a private registration server")};
inline constexpr SettingSource Flasher{QLatin1StringView("flasher"), QLatin1StringView("IXO_FLASHER"),
                                       QLatin1StringView("the flasher program, default ixo.exe")};
inline constexpr SettingSource ExtraPorts{
    QLatin1StringView("extraPorts"), QLatin1StringView("IXO_EXTRA_PORTS"),
    QLatin1StringView("port names the system does not list, separated by \";\"")};
inline constexpr SettingSource RecordsDb{
    QLatin1StringView("recordsDb"), QLatin1StringView("IXO_RECORDS_DB"),
    QLatin1StringView("production records: an SQLite file or a postgresql:// URL (never with a password: "
                      "libpq takes it from ~/.pgpass)")};

inline constexpr SettingSource Station{
    QLatin1StringView("station"), QLatin1StringView("IXO_STATION"),
    QLatin1StringView("this station's name in the production records and claims, default the host name; "
                      "give each station sharing a database its own")};

inline constexpr SettingSource LinePorts{
    QLatin1StringView("linePorts"), QLatin1StringView("IXO_LINE_PORTS"),
    QLatin1StringView("the ports the production view starts with, separated by commas; default auto")};

inline constexpr SettingSource LabelSize{
    QLatin1StringView("labelSize"), QLatin1StringView("IXO_LABEL_SIZE"),
    QLatin1StringView("the size of device labels in millimetres, WIDTHxHEIGHT; default 50x30")};
inline constexpr SettingSource LabelFormat{QLatin1StringView("labelFormat"), QLatin1StringView("IXO_LABEL_FORMAT"),
                                           QLatin1StringView("device labels as pdf or png; default pdf")};
inline constexpr SettingSource LabelsFolder{
    QLatin1StringView("labelsFolder"), QLatin1StringView("IXO_LABELS_FOLDER"),
    QLatin1StringView("where the production view writes device labels; default \"IXO labels\" in Documents")};

// Every setting, in the order the help lists them.
inline constexpr SettingSource All[] = {Server,    Token,     AccessCode,  FileKey,     FileIv,
                                         CaFile,    Flasher,   ExtraPorts,  RecordsDb,   Station,
                                         LinePorts, LabelSize, LabelFormat, LabelsFolder};
} // namespace SettingSources

// How a message names a setting for the user: "flasher (IXO_FLASHER)".
QString settingName(const SettingSource &source);

// The key (32 bytes) and initialisation vector (16 bytes) of the
// installation's .ixo files.
struct FileCipher
{
    QByteArray key;
    QByteArray iv;
};

// The installation's settings, read from an INI file and the environment
// (SettingSources lists them).
struct Settings
{
    QString server;
    QString token;
    QString accessCode;
    QString caFile;
    QString flasher = QStringLiteral("ixo.exe");
    QStringList extraPorts;
    QString recordsDb; // "": the per-user default file
    QString station;   // never empty: the host name when not set
    QString linePorts; // "": auto
    QString labelSize;   // "": the default size (app/devicelabel.h reads it)
    QString labelFormat; // "": the default format
    QString labelsFolder; // "": the default folder
    // The chip the last production run was set up for (LastChipKey in the
    // INI file): the next run's chip when the template's name tells none.
    QString lastChip;
    // The file key and IV, or why they cannot be used (naming the setting).
    Result<FileCipher> fileCipher = Failure{
        QStringLiteral("the file key must be 32 bytes (64 hex digits) and the IV 16 bytes (32 hex digits)")};
    // The INI file that was read.
    QString path;
};

// Not a setting but the program's memory, kept in the same INI file.
inline constexpr QLatin1StringView LastChipKey("lastChip");

// Keeps `chip` as the last one used, in `settings` and in its INI file
// (none when the settings were not read from a file).
void rememberLastChip(Settings &settings, const QString &chip);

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

// The settings file read when none is given: the per-user configuration file.
QString defaultSettingsPath();

// The lock file that a start holds while it makes and stores a new file key
// in the INI file at `iniPath`.
QString fileKeyLockPath(const QString &iniPath);
