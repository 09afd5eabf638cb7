/*
 * Turns a user's choices and the settings into a run that can start, or into the list of problems
 * that stop it. prepareRun drives the helpers in a fixed order: a record to redo comes first
 * because it overrides the port and the chip, then the chip, the template that is checked against
 * that chip, the firmware and flasher, the registration settings and the ports. The helpers add to
 * one shared problem list, and a failed step does not end the preparation, so one attempt can
 * report several mistakes. The record store is opened last unless a redo has opened it already.
 */
#include "app/runpreparation.h"

#include "cloud/registration.h"
#include "files/ixofile.h"
#include "files/listfile.h"
#include "link/portregistry.h"
#include "model/pintables.h"
#include "model/validation.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The template as a run puts it on every device; nothing when a problem
// stops it (each problem is added to `problems`).
std::optional<ProvisioningTemplate> prepareTemplate(const RunChoices &choices, const QString &chip,
                                                    bool chipFromLastRun, const Settings &settings,
                                                    RunProblems &problems)
{
    if (choices.templatePath.trimmed().isEmpty()) {
        problems << RunProblem{RunInput::Template, QStringLiteral("choose the template file"), true};
        return std::nullopt;
    }
    // The key is handed over as a function, so a cipher setting that failed to load becomes a
    // template problem only when the key is asked for. It captures `settings` by reference and
    // must not outlive this call.
    const IxoFileKeySource fileKey = [&settings]() -> Result<IxoFileKey> {
        if (!settings.fileCipher)
            return settings.fileCipher.error();
        return IxoFileKey{settings.fileCipher->key, settings.fileCipher->iv};
    };
    Result<DeviceList> list = readDeviceListFile(choices.templatePath, fileKey);
    if (!list) {
        problems << RunProblem{RunInput::Template, list.error().reason};
        return std::nullopt;
    }
    if (const ValidationAnswer answer = validateList(list.value()); !answer.ok()) {
        problems << RunProblem{RunInput::Template, QStringLiteral("the list does not pass validation: ") + answer.text};
        return std::nullopt;
    }
    // Tested only after the read and the validation, so that a bad template is reported together
    // with a missing or unknown chip, not on the next attempt.
    if (chip.isEmpty())
        return std::nullopt; // the chip's own problem says so
    // The list is valid: what make() refuses now is a pin the chip lacks.
    Result<ProvisioningTemplate> made
        = ProvisioningTemplate::make(QFileInfo(choices.templatePath).completeBaseName(), std::move(list).value(), chip);
    if (!made) {
        QString text = made.error().reason;
        // The user never typed this chip, so the message says where it came from; otherwise a pin
        // error about it would be puzzling.
        if (chipFromLastRun)
            text += QStringLiteral(" (the chip of the last run: choose the template's chip)");
        problems << RunProblem{RunInput::Chip, text};
        return std::nullopt;
    }
    return std::move(made).value();
}

// The typed chip wins, then the one the file name tells, then the last run's. An empty answer
// means that a problem has been added, which prepareTemplate relies on when it returns without one
// of its own.
QString chipFor(const RunChoices &choices, const Settings &settings, bool &fromLastRun, RunProblems &problems)
{
    fromLastRun = false;
    QString chip = choices.chip.trimmed();
    if (chip.isEmpty()) {
        chip = defaultChip(choices.templatePath.trimmed(), settings).value_or(QString());
        // defaultChip does not tell which source answered, so the file name is asked again: if it
        // names no chip, the answer can only be the last run's. With ESP32 as a known last chip,
        // "test.ixo" gives true, while a name that itself tells a chip gives false.
        fromLastRun = !chip.isEmpty() && !chipFromTemplateName(choices.templatePath.trimmed());
    }
    if (chip.isEmpty()) {
        problems << RunProblem{RunInput::Chip, QStringLiteral("give the chip the template is made for"), true};
        return {};
    }
    // Defaults are already known chips; this catches a typed chip or one taken from a record. The
    // comparison is exact, so upper and lower case matter.
    if (const QStringList chips = knownChips(); !chips.contains(chip)) {
        problems << RunProblem{RunInput::Chip, QStringLiteral("unknown chip \"") + chip
                                                   + QStringLiteral("\"; give one of ") + chips.join(u", ")};
        return {};
    }
    return chip;
}

// "" or "auto": every USB serial port. Otherwise names separated by commas,
// each once however it is written (a name and its /dev path are one port).
std::optional<QStringList> portsFor(const QString &text, RunProblems &problems)
{
    const QString trimmed = text.trimmed();
    // An empty list means every USB port and is a good answer; nothing at all means that a problem
    // was added. Callers must keep the two apart.
    if (trimmed.isEmpty() || trimmed == QLatin1StringView("auto"))
        return QStringList();
    QStringList ports;
    for (const QString &part : trimmed.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        if (name == QLatin1StringView("auto")) {
            problems << RunProblem{RunInput::Ports,
                                   QStringLiteral("give auto or port names separated by commas; \"auto\" stands "
                                                  "alone, not in a list")};
            return std::nullopt;
        }
        // Duplicates are found on the canonical path, and the order typed is kept: "ttyUSB1,
        // /dev/ttyUSB1,, ttyUSB0" gives /dev/ttyUSB1 and /dev/ttyUSB0.
        const QString path = PortRegistry::portPath(name);
        if (!ports.contains(path))
            ports << path;
    }
    // Text such as "," is not empty yet names no port. Returned as an empty list, it would start a
    // run on every USB port.
    if (ports.isEmpty()) {
        problems << RunProblem{RunInput::Ports, QStringLiteral("give auto or port names separated by commas")};
        return std::nullopt;
    }
    return ports;
}

// Both ways to a store, openRecords and prepareRun, pass through here, so the secrets are set
// before the store opens and replace whatever the caller's options held.
Result<std::unique_ptr<RecordStore>> openStore(const RecordsLocation &location, const Settings &settings,
                                               RecordStore::Options options)
{
    options.secrets = secretTexts(settings);
    return RecordStore::open(location, std::move(options));
}

// The record whose board is provisioned again, or nothing with its problem
// added.
std::optional<ProvisioningRecord> recordToRedo(RecordStore &store, const QString &id, RunProblems &problems)
{
    // Two layers: the outer result fails when the store cannot be read, the inner optional is
    // empty when the read worked but no record has this id.
    const Result<std::optional<ProvisioningRecord>> found = store.record(id);
    if (!found) {
        problems << RunProblem{RunInput::Records, QStringLiteral("cannot read record ") + id + QStringLiteral(": ")
                                                      + found.error().reason};
        return std::nullopt;
    }
    if (!found.value()) {
        problems << RunProblem{RunInput::Records, QStringLiteral("no record has the id ") + id
                                                      + QStringLiteral(" in ") + store.location().display()
                                                      + QStringLiteral(" (records --json lists the ids)")};
        return std::nullopt;
    }
    const ProvisioningRecord &record = *found.value();
    // The MAC is what ties the redo to one board. An empty one would reach the set-up as the same
    // empty text a usual run passes, and the tie would be lost.
    if (record.mac.trimmed().isEmpty()) {
        problems << RunProblem{RunInput::Records, QStringLiteral("record ") + id
                                                      + QStringLiteral(" names no board (its board told no MAC): "
                                                                       "provision its port as usual")};
        return std::nullopt;
    }
    return record;
}

// The choices of a one-board run for `record`; a choice that contradicts
// the record is a problem.
RunChoices choicesToRedo(const RunChoices &choices, const ProvisioningRecord &record, RunProblems &problems)
{
    RunChoices redo = choices;
    const QString chosenChip = choices.chip.trimmed();
    // A record without a chip leaves the user's choice in place, and chipFor then settles it as
    // for a usual run. On a contradiction the record's chip is still used, so the later checks go
    // on with it, but the added problem stops the run.
    if (!record.chip.isEmpty()) {
        if (!chosenChip.isEmpty() && chosenChip != record.chip)
            problems << RunProblem{RunInput::Chip, QStringLiteral("the record's board is an ") + record.chip
                                                       + QStringLiteral(", not an ") + chosenChip};
        redo.chip = record.chip;
    }
    const QString chosenPorts = choices.portsText.trimmed();
    // Compared in canonical form, so "ttyUSB0" agrees with a record's "/dev/ttyUSB0". Empty text
    // and "auto" contradict nothing.
    if (!chosenPorts.isEmpty() && chosenPorts != QLatin1StringView("auto")
        && PortRegistry::portPath(chosenPorts) != record.port)
        problems << RunProblem{RunInput::Ports, QStringLiteral("the record's board was on ") + record.port
                                                    + QStringLiteral(": it is provisioned again there")};
    redo.portsText = record.port;
    // Unlike the chip and the port, these choices are overridden without a problem being told.
    redo.count = 1;
    redo.parallel = 1;
    redo.untilStopped = false;
    redo.again = false;
    return redo;
}

} // namespace

// Works backwards from the names the save dialog suggests, so a change to suggestedFileName
// changes what is recognised here. Folder and last extension are ignored, but only the last:
// "device_ESP32.old.json" is compared as "device_ESP32.old" and names no chip.
std::optional<QString> chipFromTemplateName(const QString &templatePath)
{
    const QString name = QFileInfo(templatePath).completeBaseName();
    if (name.isEmpty())
        return std::nullopt;
    for (const QString &chip : knownChips()) {
        if (QFileInfo(suggestedFileName(chip)).completeBaseName() == name)
            return chip;
    }
    return std::nullopt;
}

std::optional<QString> defaultChip(const QString &templatePath, const Settings &settings)
{
    if (std::optional<QString> named = chipFromTemplateName(templatePath))
        return named;
    // The stored chip comes from a file that can be edited by hand; one that is not known is
    // passed over, as if none had been stored.
    if (!settings.lastChip.isEmpty() && knownChips().contains(settings.lastChip))
        return settings.lastChip;
    return std::nullopt;
}

Result<QString> findFlasherProgram(const QString &program)
{
    const QString how = QStringLiteral(": install it, or give its path in the ") + settingName(SettingSources::Flasher)
                        + QStringLiteral(" setting");
    if (program.trimmed().isEmpty())
        return Failure{QStringLiteral("no flasher program is set") + how};
    // A name without a folder is looked for as the system starts it.
    QString path = program;
    // Text with a slash is taken as a path, relative to the current folder unless it is absolute,
    // and PATH is not searched for it.
    if (!program.contains(u'/')) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return Failure{QStringLiteral("the flasher program \"") + program
                           + QStringLiteral("\" is not found in the folders of PATH") + how};
    }
    const QFileInfo info(path);
    if (!info.exists())
        return Failure{QStringLiteral("the flasher program ") + program + QStringLiteral(" does not exist") + how};
    // Both tests are needed: a folder usually has its execute bit set and would pass the second
    // one alone.
    if (!info.isFile() || !info.isExecutable())
        return Failure{QStringLiteral("the flasher program ") + program
                       + QStringLiteral(" is not a program that may be run (make it executable, chmod +x)") + how};
    return info.absoluteFilePath();
}

Result<std::unique_ptr<RecordStore>> openRecords(const QString &recordsDb, const Settings &settings,
                                                 RecordStore::Options options)
{
    const Result<RecordsLocation> location = parseRecordsLocation(recordsDb);
    if (!location)
        return location.error();
    return openStore(location.value(), settings, std::move(options));
}

Result<PreparedRun, RunProblems> prepareRun(const RunChoices &choices, Settings &settings,
                                            RecordStore::Options storeOptions)
{
    RunProblems problems;
    // A location that does not parse is only remembered here and reported further down. Until then
    // it just keeps the redo from being tried, so it is told once.
    const Result<RecordsLocation> location = parseRecordsLocation(choices.recordsDb);
    // A record provisioned again tells the port and the chip: it is read
    // before anything else.
    std::unique_ptr<RecordStore> store;
    std::optional<ProvisioningRecord> redone;
    RunChoices chosen = choices;
    if (const QString id = choices.againRecordId.trimmed(); !id.isEmpty() && location) {
        Result<std::unique_ptr<RecordStore>> opened = openStore(location.value(), settings, storeOptions);
        if (!opened) {
            problems << RunProblem{RunInput::Records, opened.error().reason};
        } else {
            store = std::move(opened).value();
            // When the record cannot be used, `chosen` stays as the user gave it and the remaining
            // checks run on that.
            redone = recordToRedo(*store, id, problems);
            if (redone)
                chosen = choicesToRedo(choices, *redone, problems);
        }
    }
    bool chipFromLastRun = false;
    const QString chip = chipFor(chosen, settings, chipFromLastRun, problems);
    std::optional<ProvisioningTemplate> provisioningTemplate
        = prepareTemplate(chosen, chip, chipFromLastRun, settings, problems);
    // The digests decide, not the names: a different template under the same name is refused. The
    // twelve digits are only for the message.
    if (redone && provisioningTemplate && provisioningTemplate->sha256() != redone->templateSha256) {
        problems << RunProblem{RunInput::Template,
                               QStringLiteral("record %1 was made with the template \"%2\" (%3), not with this one "
                                              "(%4): choose that template")
                                   .arg(redone->id, redone->templateName, redone->templateSha256.left(12),
                                        provisioningTemplate->sha256().left(12))};
    }

    std::optional<FirmwareFile> firmware;
    // A redo does not touch the firmware choice. Without a path, `firmware` stays empty and a
    // missing flasher is no problem.
    if (const QString path = choices.firmwarePath.trimmed(); !path.isEmpty()) {
        Result<FirmwareFile> read = readFirmwareFile(path);
        if (read)
            firmware = std::move(read).value();
        else
            problems << RunProblem{RunInput::Firmware, read.error().reason};
        // Every board would fail at its flash: the run does not start.
        if (const Result<QString> flasher = findFlasherProgram(settings.flasher); !flasher)
            problems << RunProblem{RunInput::Flasher, flasher.error().reason};
    }
    if (const Result<void> usable = checkRegistrationSettings(settings.server, settings.token, settings.accessCode);
        !usable)
        problems << RunProblem{RunInput::Registration, usable.error().reason};

    const std::optional<QStringList> ports = portsFor(chosen.portsText, problems);

    // The database is opened (and written, and created when new) only for
    // a set-up that is right otherwise.
    if (!location) {
        problems << RunProblem{RunInput::Records, location.error().reason};
    } else if (problems.isEmpty() && !store) {
        Result<std::unique_ptr<RecordStore>> opened = openStore(location.value(), settings, storeOptions);
        if (opened)
            store = std::move(opened).value();
        else
            problems << RunProblem{RunInput::Records, opened.error().reason};
    }

    if (!problems.isEmpty()) {
        // Problems were added in the order of the checks, so a record not found comes before a
        // missing template; sorting by input puts the template first. The stable sort keeps
        // problems of one input in the order they were found.
        std::stable_sort(problems.begin(), problems.end(),
                         [](const RunProblem &a, const RunProblem &b) { return a.input < b.input; });
        return problems;
    }
    PreparedRun prepared;
    // Dereferencing the template and, below, the ports relies on the return above: each is empty
    // only when a problem was added, by its own helper or by chipFor.
    prepared.setup = std::make_unique<ProvisionSetup>(ProvisionSetup{
        std::move(*provisioningTemplate), firmware, chosen.again, settings.station, redone ? redone->mac : QString()});
    prepared.options.ports = *ports;
    prepared.options.parallel = chosen.parallel;
    prepared.options.count = chosen.count;
    prepared.options.untilStopped = chosen.untilStopped;
    prepared.store = std::move(store);
    prepared.chipFromLastRun = chipFromLastRun;
    // Done last, so a refused run leaves the remembered chip as it was. After a redo, the chip it
    // used becomes the next default.
    rememberLastChip(settings, chip);
    return prepared;
}
