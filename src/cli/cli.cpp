#include "cli/cli.h"

#include "cli/clicontext.h"
#include "cli/commands.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

struct Command
{
    const char *name;
    int (*run)(CliContext &);
    const char *usage;
    // More for the command's own --help, or none.
    const char *details = nullptr;
};

const Command commands[] = {
    {"new", runNew, "new [--chip CHIP] ROW...     print a device list built from palette rows"},
    {"check", runCheck, "check FILE                   validate a device list (.ixo or JSON)"},
    {"ports", runPorts, "ports [--all] [--json] [--watch]  list the serial ports (then follow plugging)"},
    {"identify", runIdentify, "identify --port P [--timeout S]  ask a device for its identity"},
    {"flash", runFlash, "flash --port P [--timeout S]  run the flasher, then identify the device"},
    {"describe", runDescribe, "describe FILE                print the widget description"},
    {"encrypt", runEncrypt, "encrypt FILE [-o OUT]        JSON device list to .ixo text"},
    {"decrypt", runDecrypt, "decrypt FILE                 .ixo file to JSON text"},
    {"upload", runUpload, "upload --port P FILE [--timeout S]  upload a device list"},
    {"records", runRecords, "records [--since DATE] [--csv] [--db PATH|URL]  list or export the production records"},
    {"provision", runProvision,
     "provision --template FILE --chip CHIP [--firmware FILE] [--ports auto|LIST] [--parallel N]\n"
     "            [--count N | --until-stopped] [--again] [--db PATH|URL] [--json]\n"
     "                               provision every device plugged in: the production line",
     "Provisions each device that appears on the ports: handshake, chip check, optional\n"
     "flash (the flasher gets \"-port NAME -firmware FILE\"), upload and registration, and\n"
     "writes one record per device. Devices done before with the same template are\n"
     "skipped (\"already provisioned\") unless --again. Unplug a finished device and\n"
     "plug the next: it starts by itself.\n\n"
     "  --template FILE   the device list (.ixo or JSON), validated before anything starts\n"
     "  --chip CHIP       the chip it is made for (device_CHIP.ixo names it)\n"
     "  --firmware FILE   flash this firmware first\n"
     "  --ports auto|LIST every USB serial port (default), or port names separated by commas\n"
     "  --parallel N      at most N devices at once (default: all)\n"
     "  --count N         end after N devices (default with LIST: one per port)\n"
     "  --until-stopped   go on until Ctrl+C (the running devices end first)\n"
     "  --again           provision devices that are done already\n"
     "  --db PATH|URL     the records: an SQLite file or a postgresql:// URL\n"
     "  --json            one JSON object per device instead of a line\n\n"
     "One line per device as it ends on standard output. Exit 0 when every device was\n"
     "done or skipped, 1 when one was refused or failed, 2 on usage or setup errors."},
};

// Options that take a value, so their value is not taken for the command.
const QStringList valueOptions = {QStringLiteral("--settings"), QStringLiteral("--chip"),
                                  QStringLiteral("--port"), QStringLiteral("--timeout"),
                                  QStringLiteral("-o"), QStringLiteral("--output"), QStringLiteral("--db"),
                                  QStringLiteral("--since"), QStringLiteral("--template"),
                                  QStringLiteral("--firmware"), QStringLiteral("--ports"),
                                  QStringLiteral("--parallel"), QStringLiteral("--count")};

const Command *findCommand(const QString &name)
{
    for (const Command &command : commands) {
        if (name == QLatin1StringView(command.name))
            return &command;
    }
    return nullptr;
}

// The first argument after the program name that is not an option or an
// option's value.
qsizetype commandIndex(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1StringView("--"))
            return i + 1 < arguments.size() ? i + 1 : -1;
        if (argument.startsWith(u'-')) {
            if (valueOptions.contains(argument))
                ++i;
            continue;
        }
        return i;
    }
    return -1;
}

QString usageText()
{
    QString text = QStringLiteral("Usage: ixo-config [options] [command] [arguments]\n"
                                  "Without a command (or with a FILE) the window opens.\n\nCommands:\n");
    for (const Command &command : commands)
        text += QStringLiteral("  ") + QLatin1StringView(command.usage) + u'\n';
    return text;
}

// A command's own --help: its usage, then what it says of itself.
QString commandHelp(const Command &command)
{
    QString text = QStringLiteral("Usage: ixo-config ") + QLatin1StringView(command.usage) + u'\n';
    if (command.details)
        text += u'\n' + QString::fromUtf8(command.details) + u'\n';
    return text;
}

} // namespace

bool isCommandLine(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h")))
        return true;
    const qsizetype index = commandIndex(arguments);
    if (index < 0)
        return false;
    if (findCommand(arguments[index]))
        return true;
    // A word that names no command and no file, after none of Qt's own
    // window options (one dash: -platform offscreen, -style fusion), is a
    // mistyped command: the window would open without it.
    const bool qtOptions = std::any_of(arguments.cbegin() + 1, arguments.cbegin() + index, [](const QString &argument) {
        return argument.startsWith(u'-') && !argument.startsWith(QLatin1StringView("--"));
    });
    return !qtOptions && !QFile::exists(arguments[index]);
}

int runCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.setApplicationDescription(QStringLiteral("IXO Config: configure IXO smart-home devices."));
    parser.addOption({QStringLiteral("settings"), QStringLiteral("Settings file."), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("chip"), QStringLiteral("Chip type for new entries."), QStringLiteral("CHIP"),
                      QStringLiteral("ESP8266")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Serial port name or device path."), QStringLiteral("P")});
    parser.addOption({QStringLiteral("timeout"), QStringLiteral("Seconds to wait."), QStringLiteral("S")});
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("Output file."),
                      QStringLiteral("OUT")});
    parser.addOption({QStringLiteral("db"), QStringLiteral("Records database: an SQLite file or a postgresql:// URL."),
                      QStringLiteral("PATH|URL")});
    parser.addOption({QStringLiteral("since"), QStringLiteral("Records started at or after DATE (UTC)."),
                      QStringLiteral("DATE")});
    parser.addOption({QStringLiteral("csv"), QStringLiteral("Records as CSV.")});
    parser.addOption({QStringLiteral("template"), QStringLiteral("provision: the device list to put on every device."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("firmware"), QStringLiteral("provision: flash this firmware first."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("ports"), QStringLiteral("provision: auto, or port names separated by commas."),
                      QStringLiteral("auto|LIST")});
    parser.addOption({QStringLiteral("parallel"), QStringLiteral("provision: devices at once."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("provision: end after N devices."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("until-stopped"), QStringLiteral("provision: go on until Ctrl+C.")});
    parser.addOption({QStringLiteral("again"), QStringLiteral("provision: provision devices done already.")});
    parser.addOption({QStringLiteral("verbose"), QStringLiteral("Echo console lines to standard error.")});
    parser.addOption({QStringLiteral("all"), QStringLiteral("ports: include the hidden on-board ports.")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("ports, provision: print JSON.")});
    parser.addOption({QStringLiteral("watch"), QStringLiteral("ports: then print each port that comes or goes.")});
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."));

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(usageText()));
        return CliExit::Usage;
    }
    QStringList positional = parser.positionalArguments();
    const Command *command = positional.isEmpty() ? nullptr : findCommand(positional.first());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(command ? commandHelp(*command) : usageText()), stdout);
        return CliExit::Ok;
    }
    if (!command) {
        if (!positional.isEmpty())
            std::fprintf(stderr, "ixo-config: %s is neither a command nor a file\n", qPrintable(positional.first()));
        std::fputs(qPrintable(usageText()), stderr);
        return CliExit::Usage;
    }
    positional.removeFirst();
    CliContext context(parser, positional);
    const int code = command->run(context);
    // Output that did not arrive is a failed command, whatever it found.
    if (!context.outputError().isEmpty()) {
        context.err(QStringLiteral("ixo-config: cannot write to standard output: ") + context.outputError());
        return CliExit::Usage;
    }
    return code;
}
