#include "app/configstate.h"
#include "cli/clicontext.h"
#include "cli/commands.h"
#include "model/catalogue.h"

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

// Adds each row in order through the same operation as the palette, on the
// chosen chip, and prints the resulting list.
int runNew(CliContext &context)
{
    QList<CatalogueRow> rows;
    for (const QString &argument : context.arguments()) {
        const std::optional<CatalogueRow> row = rowFor(argument);
        if (!row) {
            context.err(QStringLiteral("ixo-config: \"") + argument
                        + QStringLiteral("\" is no palette row (give its palette text or type code)"));
            return CliExit::Usage;
        }
        rows << *row;
    }

    ConfigState::Services services;
    services.console = &context.console();
    ConfigState state(services);
    state.ct = context.parser().value(QStringLiteral("chip"));
    for (const CatalogueRow &row : std::as_const(rows))
        state.callback(paletteRowJson(row));
    context.outRaw(toCompactJson(deviceListToJson(state.deviceList)) + '\n');
    return CliExit::Ok;
}
