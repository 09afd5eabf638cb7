#include "cli/clicontext.h"
#include "cli/clihelp.h"
#include "cli/commands.h"
#include "model/adddefaults.h"
#include "model/catalogue.h"
#include "model/pintables.h"

#include <optional>

namespace {

// A ROW argument: a palette text, or a type code in decimal.
std::optional<CatalogueRow> rowFor(const QString &argument)
{
    if (std::optional<CatalogueRow> row = catalogueRowByName(argument))
        return row;
    if (argument.isEmpty() || argument.size() > 3)
        return std::nullopt;
    for (QChar c : argument) {
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    }
    return catalogueRowByCode(argument.toInt());
}

} // namespace

// Adds each row in order with the palette's defaults on the chosen chip, as
// the palette's add does, and prints the resulting list.
int runNew(CliContext &context)
{
    // The window's chip is whatever the device reports; here a chip is
    // chosen by hand, and a mistyped one would quietly give the defaults
    // of another chip.
    QString chip = QStringLiteral("ESP8266");
    if (context.parser().isSet(QStringLiteral("chip"))) {
        chip = context.parser().value(QStringLiteral("chip"));
        if (!knownChips().contains(chip))
            return context.usageError(QStringLiteral("\"") + chip + QStringLiteral("\" is no chip: --chip takes ")
                                      + chipListText() + QStringLiteral(" (case matters)"));
    }
    QList<CatalogueRow> rows;
    for (const QString &argument : context.arguments()) {
        const std::optional<CatalogueRow> row = rowFor(argument);
        if (!row) {
            context.err(QStringLiteral("ixo-config: \"") + argument
                        + QStringLiteral("\" is no palette row; a ROW is one of these texts or its code:\n")
                        + paletteRowsTable().chopped(1));
            return CliExit::Usage;
        }
        rows << *row;
    }

    DeviceList list;
    for (const CatalogueRow &row : std::as_const(rows)) {
        AddOutcome added = addDefaults(paletteRowJson(row), chip);
        for (const QString &line : std::as_const(added.diagnostics))
            context.console().line(line);
        if (added.entry)
            list.push_back(std::move(*added.entry));
    }
    context.outRaw(toCompactJson(deviceListToJson(list)) + '\n');
    return CliExit::Ok;
}
