#pragma once

#include <QList>
#include <QString>

#include <optional>

// One row of the device palette: a device type the user can add.
struct CatalogueRow
{
    QString name; // the text shown in the palette
    QString v;    // default main pin (payload byte 2), decimal text
    QString type; // category text, passed on with the row
    QString c;    // type code, decimal text
};

// The 14 palette rows, in palette order. Built on first use, never changed.
const QList<CatalogueRow> &catalogue();

// The text the palette hands to the add operation for a row: compact JSON
// with the members "name", "type", "v" and "id" (the row's "c"), in that
// order. The palette and the command line both send exactly this text.
QString paletteRowJson(const CatalogueRow &row);

// The row whose palette text is `name`, or whose type code is `code`.
std::optional<CatalogueRow> catalogueRowByName(const QString &name);
std::optional<CatalogueRow> catalogueRowByCode(int code);

// A card template: how a card names and groups an entry of one type code.
struct CardTemplate
{
    QString name;
    QString type;
    QString c; // type code, decimal text
};

// The 15 card templates, in their fixed order. Type code 14 has none.
const QList<CardTemplate> &configdata();

// The index in configdata() of the first template whose "c" equals `code`,
// or -1 when none does.
int findIndexWithKeyValue(const QString &code);
