#pragma once

#include "app/provisioningrun.h"
#include "app/provisionsetup.h"
#include "app/settings.h"
#include "model/result.h"
#include "records/recordstore.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// What the user chose for a production run, as the window's form and the
// command line's options give it.
struct RunChoices
{
    QString templatePath;
    // "": the template's own (a device_<CHIP> file name), else the last one
    // used.
    QString chip;
    QString firmwarePath; // "": no flashing
    QString portsText;    // "" or "auto": every USB serial port
    int parallel = 0;
    int count = 0;
    bool untilStopped = false;
    bool again = false;
    QString recordsDb; // the records location as typed; "": the per-user file
    // Provision the board of this record again, alone, on the record's
    // port, with the record's chip; the template must be the record's.
    // The ports, count, parallel, until-stopped and again choices are the
    // record's run's then: one board, that one again. "": a usual run.
    QString againRecordId;
};

// The choice a problem belongs to, so that a front end shows it by its field.
// In the order of the window's form, which is the order problems are told.
enum class RunInput { Template, Chip, Firmware, Flasher, Ports, Registration, Records };

struct RunProblem
{
    RunInput input;
    QString text; // a sentence without the input's name; never a secret
    // Nothing was chosen (rather than something wrong): a front end may say
    // how to give it.
    bool missing = false;
};
using RunProblems = QList<RunProblem>;

// Everything a run needs, checked. The setup and the store keep their
// addresses when this moves: a ProvisioningRun holds references to both.
struct PreparedRun
{
    std::unique_ptr<ProvisionSetup> setup;
    RunOptions options; // the ports canonical ("ttyUSB0" is "/dev/ttyUSB0")
    std::unique_ptr<RecordStore> store;
    // The chip came from the last run, not from the user or the file name.
    bool chipFromLastRun = false;
};

// The chip a template's file name names: the save dialog's name for a
// chip's list, whatever its extension (device_ESP32.ixo, device_ESP32.json).
std::optional<QString> chipFromTemplateName(const QString &templatePath);

// The chip a run uses when none is chosen: the template's file name's
// (device_ESP32.json is for ESP32), else the last one used; never a guess.
std::optional<QString> defaultChip(const QString &templatePath, const Settings &settings);

// The records database `recordsDb` names ("": the per-user file), opened
// with the settings' secrets hidden from what it stores or shows.
Result<std::unique_ptr<RecordStore>> openRecords(const QString &recordsDb, const Settings &settings,
                                                 RecordStore::Options options = {});

// Checks every choice once, before any port is opened: the template (read,
// deciphered, validated) and its pins on the chip, the firmware file, the
// flasher program when there is firmware, the registration settings, the
// records database (opened and written) and the ports. Answers everything
// a run needs, or every problem found. A run prepared keeps its chip as the
// last one used (rememberLastChip). With a record to provision again, the
// record is read first and tells the port, the chip and the board.
// `storeOptions` are the store's waits;
// the secrets are taken from `settings`.
Result<PreparedRun, RunProblems> prepareRun(const RunChoices &choices, Settings &settings,
                                            RecordStore::Options storeOptions = {});

// The flasher program of `settings` as it will be started, or why it cannot
// be: not found, or not a program that may be run. The failure names the
// program and the setting that sets it.
Result<QString> findFlasherProgram(const QString &program);
