#include "cli/cli.h"

#include "cli/clicontext.h"
#include "cli/clihelp.h"
#include "cli/commandtable.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

// Options that take a value, so their value is not taken for the command.
bool takesValue(const QString &argument)
{
    for (const CliOption &option : cliOptions()) {
        if (option.valueName.isEmpty())
            continue;
        for (const QString &name : option.names) {
            if (argument == (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name)
                return true;
        }
    }
    return false;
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
            if (takesValue(argument))
                ++i;
            continue;
        }
        return i;
    }
    return -1;
}

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

bool isCommandLine(const QStringList &arguments)
{
    // Help and version need no display, whatever else stands beside them.
    for (const QString &argument : arguments.sliced(std::min<qsizetype>(1, arguments.size()))) {
        if (argument == QLatin1StringView("--"))
            break;
        if (argument == QLatin1StringView("--help") || argument == QLatin1StringView("-h")
            || argument == QLatin1StringView("--version"))
            return true;
    }
    const qsizetype index = commandIndex(arguments);
    if (index < 0)
        return false;
    if (findCliCommand(arguments[index]))
        return true;
    // A word that names no command and no file, after none of Qt's own
    // window options (one dash: -platform offscreen, -style fusion), is a
    // mistyped command: the window would open without it.
    const bool qtOptions = std::any_of(arguments.cbegin() + 1, arguments.cbegin() + index, [](const QString &argument) {
        return argument.startsWith(u'-') && !argument.startsWith(QLatin1StringView("--"));
    });
    return !qtOptions && !QFile::exists(arguments[index]);
}

bool commandPaints(const QStringList &arguments)
{
    return std::any_of(arguments.cbegin(), arguments.cend(), [](const QString &argument) {
        return argument == QLatin1StringView("--labels") || argument.startsWith(QLatin1StringView("--labels="));
    });
}

int runCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const CliOption &option : cliOptions())
        parser.addOption({option.names, option.meaning, option.valueName});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."));

    if (!parser.parse(arguments)) {
        print(stderr, QStringLiteral("ixo-config: ") + parser.errorText() + u'\n' + commandListHint() + u'\n');
        return CliExit::Usage;
    }
    QStringList positional = parser.positionalArguments();
    const CliCommand *command = positional.isEmpty() ? nullptr : findCliCommand(positional.first());
    if (parser.isSet(QStringLiteral("version")) && !parser.isSet(QStringLiteral("help"))) {
        print(stdout, versionText() + u'\n');
        return CliExit::Ok;
    }
    if (parser.isSet(QStringLiteral("help")) && (command || positional.isEmpty())) {
        print(stdout, command ? commandHelp(*command) : generalHelp());
        return CliExit::Ok;
    }
    if (!command) {
        if (!positional.isEmpty())
            print(stderr, QStringLiteral("ixo-config: ") + positional.first()
                              + QStringLiteral(" is neither a command nor a file\n"));
        print(stderr, commandListHint() + u'\n');
        return CliExit::Usage;
    }
    positional.removeFirst();
    CliContext context(parser, positional, *command);
    const int code = command->run(context);
    // Output that did not arrive is a failed command, whatever it found.
    if (!context.outputError().isEmpty()) {
        context.err(QStringLiteral("ixo-config: cannot write to standard output: ") + context.outputError());
        return CliExit::Usage;
    }
    return code;
}
