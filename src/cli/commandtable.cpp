/*
 * Holds the command line as data: one entry per command with its name, its function and its help
 * texts, and one list of the options. cliCommands() has makeCommands() fill the command table on
 * the first call and returns that same table ever after; findCliCommand() searches it by name and
 * hands out a pointer into it. The texts only describe: the exit codes, defaults and limits they
 * promise are decided in the run functions, so a change there has to be repeated here by hand.
 */
#include "cli/commandtable.h"

#include "cli/clihelp.h"
#include "cli/commands.h"
#include "model/pintables.h"

namespace {

// Shared by identify, flash and upload, so that the three describe --port in the same words.
const QString portOption = QStringLiteral("--port P");
const QString portMeaning = QStringLiteral("the port: a name (ttyUSB0, COM3) or a device path (/dev/ttyUSB0, /dev/pts/3)");

// Fills in the help text of a --timeout: "the answer" and 5 give "seconds to wait for the answer,
// fractions too (2.5), up to a day; default 5". The number is only printed. The default in force
// is set by the command itself, as runUpload() does with its own 30, so both must be changed
// together. The first arg() puts the words in before the second one looks for its marker, so the
// words must not hold a "%2" of their own.
QString timeoutMeaning(const QString &what, int defaultSeconds)
{
    return QStringLiteral("seconds to wait for %1, fractions too (2.5), up to a day; default %2")
        .arg(what)
        .arg(defaultSeconds);
}

// Stands alone as an exit code's meaning in check and describe, and opens a longer list in upload,
// where ", the port cannot be opened" follows it. It therefore has to stay a phrase without a full
// stop.
const QString fileErrors = QStringLiteral("FILE cannot be read, deciphered or parsed");

// Fills one CliCommand per command and appends it; the order of the blocks is the order of the
// table. Each block has a variable of its own, so a member that is not set, such as the options of
// check, stays at its default and cannot carry over from the command before.
QList<CliCommand> makeCommands()
{
    QList<CliCommand> commands;

    // Named make because new is a C++ keyword.
    CliCommand make;
    make.name = QStringLiteral("new");
    // Only the function is stored here; nothing runs while the table is built.
    make.run = runNew;
    make.usage = QStringLiteral("new [--chip CHIP] ROW...");
    make.summary = QStringLiteral("print a device list built from palette rows");
    make.description = QStringLiteral(
        "Adds each ROW in order, exactly as a tap in the palette does, with the defaults for CHIP, and "
        "prints the list as compact JSON on one line. No ROW prints [].");
    make.arguments = {{QStringLiteral("ROW"), QStringLiteral("a palette text or its type code (the rows are below)")}};
    // The chip names come from chipListText(), so this text follows that list. The "none of the
    // four" in the exit codes below is fixed wording and has to be changed by hand when the number
    // of chips changes.
    make.options = {{QStringLiteral("--chip CHIP"),
                     QStringLiteral("the chip whose defaults apply: ") + chipListText()
                         + QStringLiteral("; case matters; default ESP8266")}};
    make.exitCodes = {{QStringLiteral("0"), QStringLiteral("the list is printed")},
                      {QStringLiteral("2"), QStringLiteral("a ROW that is no palette row, or a CHIP that is none of the "
                                                           "four")}};
    // The quotes belong to the example: without them a shell would trip over the spaces and
    // parentheses of the palette text. The 16 shows the other way to name a row, by its type code.
    make.example = QStringLiteral("ixo-config new --chip ESP32 \"Relay(Relay or Digital Out)\" 16 > list.json");
    // The ROW argument above says "the rows are below", which holds only as long as this appendix
    // is set.
    make.appendix = paletteRowsText;
    commands << make;

    CliCommand check;
    check.name = QStringLiteral("check");
    check.run = runCheck;
    check.usage = QStringLiteral("check FILE");
    check.summary = QStringLiteral("validate a device list (.ixo or JSON)");
    check.description = QStringLiteral(
        "Prints the upload's validation answer alone on standard output: ok, or the message the window "
        "would show. When pins clash, standard error names each shared pin and the entries that share it.");
    // The content decides the format, not the file's name: a list in JSON is read as JSON even
    // when the file is called list.ixo.
    check.arguments = {{QStringLiteral("FILE"), QStringLiteral("a JSON device list when its first character (after "
                                                               "white space) is [, an .ixo file otherwise")}};
    // 1 and 2 keep apart a list that was read and refused from one that could not be read, so a
    // script can tell a bad list from a bad file. runUpload() makes the same split with
    // CliExit::Refused and CliExit::Usage.
    check.exitCodes = {{QStringLiteral("0"), QStringLiteral("the list passes (ok)")},
                       {QStringLiteral("1"), QStringLiteral("the list is refused; the message says why")},
                       {QStringLiteral("2"), fileErrors}};
    check.example = QStringLiteral("ixo-config check list.json");
    commands << check;

    CliCommand describe;
    describe.name = QStringLiteral("describe");
    describe.run = runDescribe;
    describe.usage = QStringLiteral("describe FILE");
    describe.summary = QStringLiteral("print the widget description, payloads and ids as one JSON line");
    // As nothing is validated first, a list that check refuses, for instance for clashing pins,
    // may still be described.
    describe.description = QStringLiteral(
        "Runs the widget builder as an upload does, without validating first, and prints "
        "{\"widget\":..,\"payloads\":[..],\"deviceList\":[..]} as one JSON line.");
    describe.arguments = {{QStringLiteral("FILE"), QStringLiteral("a JSON device list or an .ixo file")}};
    describe.exitCodes = {{QStringLiteral("0"), QStringLiteral("the description is printed")},
                          {QStringLiteral("1"), QStringLiteral("an entry cannot be described (\"Unknown Error When "
                                                               "Create Widget!\" and the reason)")},
                          {QStringLiteral("2"), fileErrors}};
    describe.example = QStringLiteral("ixo-config describe list.ixo");
    commands << describe;

    CliCommand encrypt;
    encrypt.name = QStringLiteral("encrypt");
    encrypt.run = runEncrypt;
    encrypt.usage = QStringLiteral("encrypt FILE [-o OUT]");
    encrypt.summary = QStringLiteral("JSON device list to .ixo text");
    encrypt.description = QStringLiteral(
        "Enciphers a JSON device list with the installation's file key, as the window's save does, and "
        "writes the .ixo text without a line end.");
    encrypt.arguments = {{QStringLiteral("FILE"), QStringLiteral("a JSON device list")}};
    // Display text only: both spellings are one option, entered as o and output in cliOptions(). A
    // spelling added here alone would be shown in the help and not be known to the list of
    // options.
    encrypt.options = {{QStringLiteral("-o, --output OUT"),
                        QStringLiteral("write to OUT instead of standard output; a regular file is replaced only "
                                       "once the new one is whole")}};
    // There is no 1 here, nor in decrypt: these two commands pass no judgement on the list, they
    // either write their text or fail.
    encrypt.exitCodes = {{QStringLiteral("0"), QStringLiteral("the text is written")},
                         {QStringLiteral("2"), QStringLiteral("FILE is no JSON list, the file key is unusable, or OUT "
                                                              "cannot be written")}};
    encrypt.example = QStringLiteral("ixo-config encrypt list.json -o list.ixo");
    commands << encrypt;

    CliCommand decrypt;
    decrypt.name = QStringLiteral("decrypt");
    decrypt.run = runDecrypt;
    decrypt.usage = QStringLiteral("decrypt FILE");
    decrypt.summary = QStringLiteral("print the plain JSON text of an .ixo file");
    decrypt.description = QStringLiteral("Deciphers an .ixo file with the installation's file key, as the "
                                         "window's load does, and prints its JSON text.");
    decrypt.arguments = {{QStringLiteral("FILE"), QStringLiteral("an .ixo file")}};
    // The file key has to be the one the file was saved with. An .ixo file from an installation
    // with another key therefore ends in 2, in the same way as a damaged one.
    decrypt.exitCodes = {{QStringLiteral("0"), QStringLiteral("the text is printed")},
                         {QStringLiteral("2"), QStringLiteral("FILE cannot be read, is damaged or was saved with "
                                                              "another file key, or holds no JSON list")}};
    decrypt.example = QStringLiteral("ixo-config decrypt device_ESP32.ixo > list.json");
    commands << decrypt;

    CliCommand ports;
    ports.name = QStringLiteral("ports");
    ports.run = runPorts;
    // The nested brackets carry a rule: --timeout belongs to --watch, and without it the command
    // ends with 2.
    ports.usage = QStringLiteral("ports [--all] [--json] [--watch [--timeout S]]");
    ports.summary = QStringLiteral("list the serial ports, one a line (then follow plugging)");
    // The order of the columns is part of what scripts rely on: the example below takes the name
    // with cut -f1, which splits at tabs. The "-" for an unknown value keeps the later columns in
    // their places.
    ports.description = QStringLiteral(
        "Prints the ports the drawer offers, likely boards first, then the system's other ports, then the "
        "extraPorts setting's, one a line: the name (what --port takes), the adapter, its USB vendor:product "
        "and \"board\" for a likely board, separated by tabs; \"-\" for what is not known. With no port at "
        "all a hint goes to standard error.");
    // With --json this command prints a single array for all ports, unlike records and provision,
    // which print one object a line. A reader written for one form does not fit the other.
    ports.options = {{QStringLiteral("--all"), QStringLiteral("add the hidden legacy on-board ports")},
                     {QStringLiteral("--json"), QStringLiteral("one JSON array on one line, an object a port")},
                     {QStringLiteral("--watch"), QStringLiteral("then print each port that comes or goes, \"+ \" or "
                                                                "\"- \" and its line, until ended")},
                     {QStringLiteral("--timeout S"), QStringLiteral("with --watch: stop after S seconds")}};
    ports.exitCodes = {{QStringLiteral("0"), QStringLiteral("the ports are printed (none when there are none)")},
                       {QStringLiteral("2"), QStringLiteral("--timeout without --watch, or standard output refused "
                                                            "the list")}};
    ports.example = QStringLiteral("ixo-config ports | cut -f1");
    commands << ports;

    CliCommand identify;
    identify.name = QStringLiteral("identify");
    identify.run = runIdentify;
    identify.usage = QStringLiteral("identify --port P [--timeout S]");
    identify.summary = QStringLiteral("connect and print the device's identity");
    identify.description = QStringLiteral(
        "Connects as the drawer's Connect does and prints {\"ct\":..,\"deviceId\":..,\"mac\":..,\"key\":..} "
        "as soon as the device answers.");
    // The 5 seconds here and in flash are for a device that only has to answer; upload allows 30,
    // as it also waits for the device and the server to confirm.
    identify.options = {{portOption, portMeaning},
                        {QStringLiteral("--timeout S"), timeoutMeaning(QStringLiteral("the answer"), 5)}};
    identify.exitCodes = {{QStringLiteral("0"), QStringLiteral("the identity is printed")},
                          {QStringLiteral("2"), QStringLiteral("the port cannot be opened, or no answer comes in time "
                                                               "(\"Device Not Connected!\")")}};
    identify.example = QStringLiteral("ixo-config identify --port ttyUSB0");
    commands << identify;

    CliCommand flash;
    flash.name = QStringLiteral("flash");
    flash.run = runFlash;
    flash.usage = QStringLiteral("flash --port P [--timeout S]");
    flash.summary = QStringLiteral("run the flasher on P, then print the device's identity");
    flash.description = QStringLiteral(
        "Runs the flasher (the flasher setting) on the port as Upload Firmware does: its standard output "
        "on standard output, its standard error as \"Error: \" lines on standard error, a progress bar on a "
        "terminal. After its reset line the device is connected again and its identity printed.");
    // The time counts for the device's answer once the flasher is through, not for the flashing,
    // so a slow flash does not call for a larger S.
    flash.options = {{portOption, portMeaning},
                     {QStringLiteral("--timeout S"),
                      timeoutMeaning(QStringLiteral("the device's answer after the reconnect"), 5)}};
    // The flasher's own code is not passed on: whether it ends with 3 or 127, the command ends
    // with 1. A flasher that could not be started at all counts as 2.
    flash.exitCodes = {{QStringLiteral("0"), QStringLiteral("the flasher exited 0 and the device answered")},
                       {QStringLiteral("1"), QStringLiteral("the flasher exited with another code")},
                       {QStringLiteral("2"), QStringLiteral("the flasher cannot be started, printed no reset line, "
                                                            "or the device does not answer")}};
    flash.example = QStringLiteral("ixo-config flash --port ttyUSB0 --timeout 10");
    commands << flash;

    CliCommand upload;
    upload.name = QStringLiteral("upload");
    upload.run = runUpload;
    upload.usage = QStringLiteral("upload --port P FILE [--timeout S]");
    upload.summary = QStringLiteral("validate, send the list to the device and register it");
    upload.description = QStringLiteral(
        "The Upload button without a window: validates the list (no port is opened when it is refused), "
        "connects, sends the list to the device and registers the device on the server. Prints \"Uploading "
        "Done!\" once both have confirmed.");
    upload.arguments = {{QStringLiteral("FILE"), QStringLiteral("a JSON device list or an .ixo file")}};
    // One deadline covers the whole run: runUpload() starts it just before it connects, so the
    // handshake uses up part of the same S seconds. If the device takes 4 of the 30 seconds to
    // answer, 26 are left for both confirmations.
    upload.options = {{portOption, portMeaning},
                      {QStringLiteral("--timeout S"), timeoutMeaning(QStringLiteral("both confirmations"), 30)}};
    // The codes follow exitCodeFor() in runUpload()'s file: a port or device that cannot be
    // reached or is lost gives 2, a refusal or failure after that gives 1. A timeout can be
    // either: 2 while the device has not yet told its key, 1 once it has.
    upload.exitCodes = {
        {QStringLiteral("0"), QStringLiteral("the device and the server confirmed")},
        {QStringLiteral("1"), QStringLiteral("validation refused the list, the server answered another status than "
                                             "204 (its text is printed), the request failed (\"Error Register "
                                             "Device On Server!\" and why), or a confirmation did not come in time")},
        {QStringLiteral("2"), fileErrors + QStringLiteral(", the port cannot be opened, or the device does not "
                                                          "answer or is gone (\"Device Not Connected!\")")}};
    upload.example = QStringLiteral("ixo-config upload --port ttyUSB0 list.json");
    commands << upload;

    CliCommand records;
    records.name = QStringLiteral("records");
    records.run = runRecords;
    // A new option of records has to be entered in four places: this usage line, the options
    // below, cliOptions(), and RecordsOptions beside runRecords(), which refuses every name it
    // does not hold.
    records.usage = QStringLiteral("records [--since DATE | --today] [--outcome OUTCOME] [--template NAME] "
                                   "[--station NAME] [--csv | --json | --log ID] [--db PATH|URL] [--labels DIR]");
    records.summary = QStringLiteral("list the production records as a table, or export them as CSV or JSON");
    records.description = QStringLiteral(
        "Prints the production records, oldest first, one a line: start time (UTC), seconds taken, station, "
        "port, chip, device id, MAC, template, firmware, outcome and reason. A database file that does not "
        "exist yet holds no records (it is not created). A totals line follows: how many were done, skipped, "
        "refused and failed, and the failures by reason (on standard error with --csv or --json). Each record "
        "also keeps its device's log (the serial and flasher lines of that attempt, secrets hidden), which "
        "--log ID prints.");
    // --today and --since count days differently. On a computer two hours ahead of UTC, --today
    // starts at 22:00 UTC of the day before, while --since with the same date starts at 00:00 UTC.
    // The two are refused together.
    records.options = {
        {QStringLiteral("--today"), QStringLiteral("only records started today (from this computer's midnight)")},
        {QStringLiteral("--outcome OUTCOME"), QStringLiteral("only records of one outcome: done, skipped, refused or "
                                                             "failed")},
        {QStringLiteral("--template NAME"), QStringLiteral("only records of the template of this name")},
        {QStringLiteral("--station NAME"), QStringLiteral("only records of this station (the station setting)")},
        {QStringLiteral("--json"), QStringLiteral("one JSON object a line, with the record's id, as provision --json "
                                                  "prints them")},
        {QStringLiteral("--log ID"), QStringLiteral("print the device log of the record of this id (the \"id\" of "
                                                    "--json) instead of the list")},
        {QStringLiteral("--since DATE"),
         QStringLiteral("only records started at or after DATE: a day (2024-05-02) or a moment "
                        "(2024-05-02T14:30, 2024-05-02T14:30:00+02:00), UTC unless a zone is given")},
        {QStringLiteral("--csv"), QStringLiteral("CSV (RFC 4180) instead of the table; texts that a spreadsheet would "
                                                 "run as a formula start with '")},
        {QStringLiteral("--db PATH|URL"),
         QStringLiteral("the database: an SQLite file or a postgresql:// address (never with a password); default "
                        "the recordsDb setting, then the per-user file")},
        {QStringLiteral("--labels DIR"),
         QStringLiteral("also write the label (device id, MAC and a QR code of them) of each done record listed into "
                        "DIR, as the labelSize and labelFormat settings say")}};
    // 1 is kept for labels alone: by then the list and its totals are printed in full. A record
    // that keeps no device log is not an error and ends with 0, with a note on standard error.
    records.exitCodes = {{QStringLiteral("0"), QStringLiteral("the records are printed (a line saying there are none "
                                                              "when there are none)")},
                         {QStringLiteral("1"), QStringLiteral("a label of --labels could not be written")},
                         {QStringLiteral("2"), QStringLiteral("an argument is wrong, the database cannot be opened "
                                                              "or read, or no record has the --log ID (the reason is "
                                                              "printed)")}};
    // The redirected file holds nothing but CSV, because the totals line goes to standard error.
    records.example = QStringLiteral("ixo-config records --since 2024-05-02 --csv > today.csv");
    commands << records;

    CliCommand provision;
    provision.name = QStringLiteral("provision");
    provision.run = runProvision;
    // The bars mark options that exclude each other; the text of --record below names further ones
    // that it does not go with.
    provision.usage = QStringLiteral("provision --template FILE --chip CHIP [--firmware FILE] [--ports auto|LIST] "
                                     "[--parallel N] [--count N | --until-stopped] [--again | --record ID] [--db PATH|URL] "
                                     "[--labels DIR] [--json]");
    provision.summary = QStringLiteral("provision every device plugged in: the production line");
    provision.description = QStringLiteral(
        "Provisions each device that appears on the ports: handshake, chip check, optional flash (the flasher "
        "gets \"-port NAME -firmware FILE\"), upload and registration, and writes one record per device. Devices "
        "done before with the same template are skipped (\"already provisioned\") unless --again. Unplug a "
        "finished device and plug the next: it starts by itself. One line per device as it ends on standard "
        "output; on a terminal, each running port also has a live line (step, flash percent, time) until then. "
        "Everything a run needs is checked before the first device, the flasher too when there is firmware.");
    // How a run ends depends on --ports: with a list such as COM3,COM4 and no --count it ends
    // after 2 devices, one per port. A number given with --count takes the place of that default.
    provision.options = {
        {QStringLiteral("--template FILE"),
         QStringLiteral("the device list (.ixo or JSON), validated before anything starts")},
        {QStringLiteral("--chip CHIP"),
         QStringLiteral("the chip it is made for, ") + chipListText()
             + QStringLiteral(" (default: the chip a file named device_CHIP.ixo names, else the last run's)")},
        {QStringLiteral("--firmware FILE"), QStringLiteral("flash this firmware first")},
        {QStringLiteral("--ports auto|LIST"),
         QStringLiteral("every USB serial port (default), or port names separated by commas")},
        {QStringLiteral("--parallel N"), QStringLiteral("at most N devices at once (default: all)")},
        {QStringLiteral("--count N"), QStringLiteral("end after N devices (default with LIST: one per port)")},
        {QStringLiteral("--until-stopped"), QStringLiteral("go on until Ctrl+C (the running devices end first)")},
        {QStringLiteral("--again"), QStringLiteral("provision devices that are done already")},
        {QStringLiteral("--record ID"),
         QStringLiteral("provision the board of this record again, alone, on the record's port with its chip (the "
                        "template must be the record's); any other board there is provisioned as usual. Not with "
                        "--ports, --count, --until-stopped, --parallel or --again")},
        {QStringLiteral("--db PATH|URL"), QStringLiteral("the records: an SQLite file or a postgresql:// URL")},
        {QStringLiteral("--labels DIR"),
         QStringLiteral("write a label (device id, MAC and a QR code of them) of each done device into DIR, as the "
                        "labelSize and labelFormat settings say")},
        {QStringLiteral("--json"), QStringLiteral("one JSON object per device instead of a line")}};
    // A skipped device counts as a success, so running the same batch a second time with the same
    // template still ends with 0.
    provision.exitCodes = {
        {QStringLiteral("0"), QStringLiteral("every device was done or skipped")},
        {QStringLiteral("1"), QStringLiteral("a device was refused or failed, or its record or label could not be "
                                             "written")},
        {QStringLiteral("2"), QStringLiteral("usage or setup errors: the template, the chip, the firmware or the "
                                             "flasher, the registration settings, the ports or the records database")}};
    provision.example = QStringLiteral("ixo-config provision --template device_ESP32.ixo --chip ESP32 --count 20");
    commands << provision;

    return commands;
}

} // namespace

// Returns the one command table, in the order in which makeCommands() appends to it.
const QList<CliCommand> &cliCommands()
{
    // Built once, on the first call, and not changed afterwards, so references and pointers into
    // it stay good until the program ends. The first call must not come from the start-up of a
    // global object in another file: portOption, portMeaning and fileErrors are globals here and
    // may not have their texts yet at that point.
    static const QList<CliCommand> commands = makeCommands();
    return commands;
}

// Looks a command up by its full name; case matters and a shortened name does not match. An
// unknown name gives nullptr, which the caller has to test before it uses the result.
const CliCommand *findCliCommand(const QString &name)
{
    // Walks the table by reference: the address returned has to point into the static list, while
    // that of a copy would be dead after the return.
    for (const CliCommand &command : cliCommands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

// One list serves all commands, so an option that several of them take is entered once and its
// text has to speak for each: template is a file to provision but a name to records. Whether a
// command accepts an option is not settled by the text here; runRecords(), for one, checks the
// given names against its own list.
const QList<CliOption> &cliOptions()
{
    // The names stand without dashes, unlike in the help entries above, and names in the same
    // braces, such as h and help, are one option. An empty second member marks a plain switch like
    // csv; a text there, like DATE, names the value the option takes. The members go by position,
    // so a new one in CliOption belongs at the end, where entries that leave it out get its
    // default.
    static const QList<CliOption> options = {
        {{QStringLiteral("settings")}, QStringLiteral("PATH"),
         QStringLiteral("the settings file to read instead of the per-user one"), true},
        {{QStringLiteral("verbose")}, QString(),
         QStringLiteral("echo the console lines (serial texts sent and received, server answers) on standard error"),
         true},
        {{QStringLiteral("h"), QStringLiteral("help")}, QString(),
         QStringLiteral("print the help of the command line, or with a COMMAND that command's"), true},
        {{QStringLiteral("version")}, QString(), QStringLiteral("print the version"), true, true},
        {{QStringLiteral("chip")}, QStringLiteral("CHIP"), QStringLiteral("chip of new entries"), false},
        {{QStringLiteral("port")}, QStringLiteral("P"), QStringLiteral("serial port name or device path"), false},
        {{QStringLiteral("timeout")}, QStringLiteral("S"), QStringLiteral("seconds to wait"), false},
        {{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("OUT"), QStringLiteral("output file"), false},
        {{QStringLiteral("all")}, QString(), QStringLiteral("ports: include the hidden on-board ports"), false},
        {{QStringLiteral("json")}, QString(), QStringLiteral("ports, provision, records: print JSON"), false},
        {{QStringLiteral("today")}, QString(), QStringLiteral("records: started today"), false},
        {{QStringLiteral("outcome")}, QStringLiteral("OUTCOME"), QStringLiteral("records: of one outcome"), false},
        {{QStringLiteral("station")}, QStringLiteral("NAME"), QStringLiteral("records: of one station"), false},
        {{QStringLiteral("watch")}, QString(), QStringLiteral("ports: then follow plugging"), false},
        {{QStringLiteral("since")}, QStringLiteral("DATE"), QStringLiteral("records: started at or after DATE (UTC)"),
         false},
        {{QStringLiteral("csv")}, QString(), QStringLiteral("records: print CSV"), false},
        {{QStringLiteral("db")}, QStringLiteral("PATH|URL"),
         QStringLiteral("records, provision: an SQLite file or a postgresql:// URL"), false},
        {{QStringLiteral("template")}, QStringLiteral("FILE"),
         QStringLiteral("provision: the device list to put on every device; records: a template's name"), false},
        {{QStringLiteral("firmware")}, QStringLiteral("FILE"), QStringLiteral("provision: flash this firmware first"),
         false},
        {{QStringLiteral("ports")}, QStringLiteral("auto|LIST"),
         QStringLiteral("provision: auto, or port names separated by commas"), false},
        {{QStringLiteral("parallel")}, QStringLiteral("N"), QStringLiteral("provision: devices at once"), false},
        {{QStringLiteral("count")}, QStringLiteral("N"), QStringLiteral("provision: end after N devices"), false},
        {{QStringLiteral("until-stopped")}, QString(), QStringLiteral("provision: go on until Ctrl+C"), false},
        {{QStringLiteral("again")}, QString(), QStringLiteral("provision: provision devices done already"), false},
        {{QStringLiteral("labels")}, QStringLiteral("DIR"),
         QStringLiteral("provision, records: write the labels of done devices into DIR"), false},
        {{QStringLiteral("record")}, QStringLiteral("ID"),
         QStringLiteral("provision: provision this record's board again, alone, on its port"), false},
        {{QStringLiteral("log")}, QStringLiteral("ID"), QStringLiteral("records: print this record's device log"),
         false},
    };
    return options;
}
