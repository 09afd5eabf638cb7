#pragma once

#include <QString>

struct CliCommand;

// The texts of --help and --version, made from the tables they describe: the
// commands and options (cli/commandtable.h), the settings (app/settings.h),
// the palette rows (model/catalogue.h) and the chips (model/pintables.h).

// The commands, the common options, the settings, the palette rows and the
// exit codes.
QString generalHelp();
// One command: its arguments, options, exit codes and an example.
QString commandHelp(const CliCommand &command);
// "ixo-config 0.1.0"
QString versionText();
// What a command says after a usage error: its usage line and where to read
// more.
QString usageHint(const CliCommand &command);

// The command names and where to read more, for a line that names no
// command.
QString commandListHint();

// The palette rows that new accepts: each row's type code and text, with a
// heading line and without.
QString paletteRowsText();
QString paletteRowsTable();
// "ESP8266, ESP32, ESP32C3 or ESP32S3"
QString chipListText();
