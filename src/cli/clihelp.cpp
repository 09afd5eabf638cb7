/*
 * Builds the help and hint texts as strings and prints nothing itself; runCommandLine and
 * usageError() do that. Commands, options, settings, palette rows and exit codes become pairs of
 * name and meaning, which table() lays out in two columns with the help of wrap(). General help
 * joins these tables, while a command's help shows its own entries and the common options. An
 * entry added to one of the source tables thus appears in the help without a change here.
 */
#include "cli/clihelp.h"

#include "app/settings.h"
#include "cli/clicontext.h"
#include "cli/commandtable.h"
#include "model/catalogue.h"
#include "model/pintables.h"

#include <algorithm>

namespace {

constexpr qsizetype LineWidth = 79;

// `text` cut into lines of at most `width` characters at spaces.
QStringList wrap(const QString &text, qsizetype width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. With width 10, "one two three" breaks after "one
        // two": 7 + 1 + 5 is 13. A word longer than the width is never cut and gets a line of its
        // own, which then overruns.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // Empty text still gives one empty line, so table() prints the name of an item that has no
    // meaning text.
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

QString paragraph(const QString &text)
{
    return wrap(text, LineWidth).join(u'\n') + u'\n';
}

// Two columns: each name, then its meaning wrapped beside it.
QString table(const QList<HelpItem> &items)
{
    qsizetype nameWidth = 0;
    for (const HelpItem &item : items)
        nameWidth = std::max(nameWidth, item.name.size());
    // Two spaces before the name and two after the longest one: names of up to 10 characters put
    // the meanings at column 14 and leave them 65.
    const qsizetype indent = 2 + nameWidth + 2;
    QString text;
    for (const HelpItem &item : items) {
        // At least 30 columns stay for the meaning, so names longer than 45 characters push lines
        // past LineWidth instead of squeezing the text to nothing.
        const QStringList lines = wrap(item.meaning, std::max<qsizetype>(LineWidth - indent, 30));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Only the first line carries the name; on the others the padding of an empty name
            // keeps the meaning in its column.
            const QString name = i == 0 ? item.name : QString();
            text += QStringLiteral("  ") + name.leftJustified(nameWidth + 2) + lines[i];
            text += u'\n';
        }
    }
    return text;
}

QString optionName(const CliOption &option)
{
    QStringList names;
    // The same dash rule as takesValue() in cli/cli.cpp, one dash for a one-letter name and two
    // for a longer one, so the help shows the spelling that is recognised there. Names "h" and
    // "help" give "-h, --help".
    for (const QString &name : option.names)
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        text += u' ' + option.valueName;
    return text;
}

// The options every command takes; a command's own help leaves out those
// that make no sense with a command (--version).
QList<HelpItem> commonOptions(bool general)
{
    QList<HelpItem> items;
    for (const CliOption &option : cliOptions()) {
        if (option.common && (general || !option.withoutCommand))
            items.append(HelpItem{optionName(option), option.meaning});
    }
    return items;
}

// The general list, with its numbers taken from CliExit; a command's own help prints
// command.exitCodes instead, so a changed meaning may need both.
QList<HelpItem> exitCodes()
{
    return {{QString::number(CliExit::Ok), QStringLiteral("success")},
            {QString::number(CliExit::Refused),
             QStringLiteral("the job's own refusal (a validation answer, a server's refusal)")},
            {QString::number(CliExit::Usage),
             QStringLiteral("usage, file or I/O errors (also output that standard output does not take), or no "
                            "answer from the device")}};
}

QString settingsText()
{
    QList<HelpItem> items;
    for (const SettingSource &setting : SettingSources::All)
        items.append(HelpItem{QString(setting.key).leftJustified(11) + setting.variable, setting.meaning});
    // The path is never cut (it may hold spaces): a long one gets a line of
    // its own, which only a path of more than 76 characters overruns.
    QString file = QStringLiteral("  Settings file: ") + defaultSettingsPath() + QStringLiteral(", or --settings PATH\n");
    // The size counts the line end, hence the - 1. The words around the path take 37 characters,
    // so a path of 42 still shares their line and one of 43 moves to the next.
    if (file.size() - 1 > LineWidth)
        file = QStringLiteral("  Settings file (or --settings PATH):\n    ") + defaultSettingsPath() + u'\n';
    return QStringLiteral("Settings (INI key under [General], environment variable; the environment wins):\n")
           + table(items) + file;
}

} // namespace

QString paletteRowsTable()
{
    QList<HelpItem> items;
    // Padded on the left, so one-character codes line up at the right with two-character ones.
    for (const CatalogueRow &row : catalogue())
        items.append(HelpItem{row.c.rightJustified(2), row.name});
    return table(items);
}

QString paletteRowsText()
{
    return QStringLiteral("Palette rows (ROW of new: the type code or the text, quoted):\n") + paletteRowsTable();
}

QString chipListText()
{
    // Works on its own copy, since takeLast() removes the name that goes after "or". It needs a
    // non-empty list, and the sentence reads well only from two chips on.
    QStringList chips = knownChips();
    const QString last = chips.takeLast();
    return chips.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString versionText()
{
    // IXO_VERSION must be a macro for a string literal, as QStringLiteral takes nothing else.
    return QStringLiteral("ixo-config ") + QStringLiteral(IXO_VERSION);
}

QString generalHelp()
{
    // Names only: a usage as long as provision's pushed every description
    // past the line's end. "COMMAND --help" tells each one's usage.
    QList<HelpItem> commands;
    for (const CliCommand &command : cliCommands())
        commands.append(HelpItem{command.name, command.summary});
    return QStringLiteral("Usage: ixo-config [OPTIONS] COMMAND [ARGUMENTS]\n"
                          "       ixo-config [QT OPTIONS] [--settings PATH] [FILE]\n\n")
           + paragraph(QStringLiteral("Without a command the window opens, loading the .ixo FILE when one is given; "
                                      "Qt's own options (-platform offscreen, -style fusion) go before the FILE."))
           + QStringLiteral("\nCommands:\n") + table(commands)
           + paragraph(QStringLiteral("\"ixo-config COMMAND --help\" tells a command's arguments, options, exit "
                                      "codes and an example."))
           + QStringLiteral("\nOptions (before or after the command):\n") + table(commonOptions(true)) + u'\n'
           + settingsText() + u'\n' + paletteRowsText() + u'\n'
           + QStringLiteral("Chips (--chip of new): ") + chipListText() + QStringLiteral("\n\nExit codes:\n")
           + table(exitCodes());
}

QString commandHelp(const CliCommand &command)
{
    QString text = QStringLiteral("Usage: ixo-config ") + command.usage + QStringLiteral("\n\n")
                   + paragraph(command.description);
    if (!command.arguments.isEmpty())
        text += QStringLiteral("\nArguments:\n") + table(command.arguments);
    // The command's own options come before the common ones, in the order of their tables.
    text += QStringLiteral("\nOptions:\n") + table(command.options + commonOptions(false));
    text += QStringLiteral("\nExit codes:\n") + table(command.exitCodes);
    text += QStringLiteral("\nExample:\n  ") + command.example + u'\n';
    // The appendix is optional and is called only here, so its text is made only when this help is
    // asked for.
    if (command.appendix)
        text += u'\n' + command.appendix();
    return text;
}

// Has no line end, because err() adds one; commandListHint() leaves it to its caller too.
QString usageHint(const CliCommand &command)
{
    return QStringLiteral("usage: ixo-config ") + command.usage + QStringLiteral("\n(\"ixo-config ") + command.name
           + QStringLiteral(" --help\" tells more)");
}

QString commandListHint()
{
    QStringList names;
    for (const CliCommand &command : cliCommands())
        names << command.name;
    return QStringLiteral("Commands: ") + names.join(QStringLiteral(", "))
           + QStringLiteral("\n(\"ixo-config --help\" tells more)");
}
