#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CliContext;

// One line of a help table: a name (an argument, an option, an exit code)
// and what it means.
struct HelpItem
{
    QString name;
    QString meaning;
};

// A command of the command line with everything its help tells. A new
// command is one more row in cliCommands().
struct CliCommand
{
    QString name;
    int (*run)(CliContext &) = nullptr;
    QString usage;   // after "ixo-config ", e.g. "check FILE"
    QString summary; // one line, for the list of commands
    QString description;
    QList<HelpItem> arguments;
    QList<HelpItem> options; // the options of this command besides the common ones
    QList<HelpItem> exitCodes;
    QString example;
    // More help after the example (the palette rows of new), or nothing.
    QString (*appendix)() = nullptr;
};

// The commands, in the order the help lists them.
const QList<CliCommand> &cliCommands();
const CliCommand *findCliCommand(const QString &name);

// An option of the command line. Options may stand before or after the
// command.
struct CliOption
{
    QStringList names; // "o", "output": one letter for "-o", words for "--output"
    QString valueName; // empty for a switch
    QString meaning;
    bool common = false; // taken by every command, listed in the general help
    bool withoutCommand = false; // means something only without a command (--version)
};

const QList<CliOption> &cliOptions();
