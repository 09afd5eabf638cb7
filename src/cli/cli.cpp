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
};

// Options that take a value, so their value is not taken for the command.
const QStringList valueOptions = {QStringLiteral("--settings"), QStringLiteral("--chip"),
                                  QStringLiteral("--port"), QStringLiteral("--timeout"),
                                  QStringLiteral("-o"), QStringLiteral("--output"), QStringLiteral("--db"),
                                  QStringLiteral("--since")};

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
    parser.addOption({QStringLiteral("verbose"), QStringLiteral("Echo console lines to standard error.")});
    parser.addOption({QStringLiteral("all"), QStringLiteral("ports: include the hidden on-board ports.")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("ports: print JSON.")});
    parser.addOption({QStringLiteral("watch"), QStringLiteral("ports: then print each port that comes or goes.")});
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."));

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(usageText()));
        return CliExit::Usage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(usageText()), stdout);
        return CliExit::Ok;
    }
    QStringList positional = parser.positionalArguments();
    const Command *command = positional.isEmpty() ? nullptr : findCommand(positional.first());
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
