/*
 * Holds two fixed tables, the palette rows and the card templates, with the lookups over them.
 * Each table is built on the first call of its function and handed out by const reference, so
 * callers share one copy. The lookups scan from the front and compare whole texts, which makes the
 * first match win. paletteRowJson() writes a row as the JSON text that addDefaults() can read
 * back.
 */
#include "model/catalogue.h"

#include "model/deviceentry.h"

const QList<CatalogueRow> &catalogue()
{
    // The values are assigned by position, so their order must follow the fields of CatalogueRow.
    // The numbers are texts on purpose: they go into the JSON unchanged, and addDefaults() accepts
    // only strings there.
    static const QList<CatalogueRow> rows = {
        {QStringLiteral("Dht(temperature and humidity)"), QStringLiteral("5"), QStringLiteral("sensor"), QStringLiteral("0")},
        {QStringLiteral("Contact(Alarm Sensor)"), QStringLiteral("5"), QStringLiteral("sensor"), QStringLiteral("1")},
        {QStringLiteral("Relay(Relay or Digital Out)"), QStringLiteral("5"), QStringLiteral("switch"), QStringLiteral("2")},
        {QStringLiteral("RGB(WS2812b)"), QStringLiteral("5"), QStringLiteral("switch"), QStringLiteral("3")},
        {QStringLiteral("Dimmer(duty)"), QStringLiteral("5"), QStringLiteral("switch"), QStringLiteral("4")},
        {QStringLiteral("Remote(ir and rf)"), QStringLiteral("12"), QStringLiteral("Remote"), QStringLiteral("5")},
        {QStringLiteral("latching"), QStringLiteral("5"), QStringLiteral("latching"), QStringLiteral("6")},
        {QStringLiteral("irhub(ir Hub)"), QStringLiteral("2"), QStringLiteral("irhub"), QStringLiteral("7")},
        {QStringLiteral("Wifi Led(pairing and wifi status)"), QStringLiteral("2"), QStringLiteral("w"), QStringLiteral("9")},
        {QStringLiteral("pairing button"), QStringLiteral("0"), QStringLiteral("p"), QStringLiteral("10")},
        {QStringLiteral("Analog Sensor"), QStringLiteral("17"), QStringLiteral("an"), QStringLiteral("11")},
        {QStringLiteral("Fan"), QStringLiteral("13"), QStringLiteral("fn"), QStringLiteral("13")},
        {QStringLiteral("Serial Sensor"), QStringLiteral("16"), QStringLiteral("ss"), QStringLiteral("16")},
        {QStringLiteral("DS18b20"), QStringLiteral("4"), QStringLiteral("ds"), QStringLiteral("17")},
    };
    return rows;
}

QString paletteRowJson(const CatalogueRow &row)
{
    // An ordered object keeps the members in the order they are set; the plain json type would
    // sort them by key.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["name"] = row.name.toStdString();
    object["type"] = row.type.toStdString();
    object["v"] = row.v.toStdString();
    // The row's c goes out under the name "id". The DS18b20 row thus carries "v" as "4" and "id"
    // as "17".
    object["id"] = row.c.toStdString();
    return toCompactJsonText(object);
}

// The name must match in full, case included: "Relay" finds nothing, because the row is called
// "Relay(Relay or Digital Out)". The row is returned as a copy.
std::optional<CatalogueRow> catalogueRowByName(const QString &name)
{
    for (const CatalogueRow &row : catalogue()) {
        if (row.name == name)
            return row;
    }
    return std::nullopt;
}

std::optional<CatalogueRow> catalogueRowByCode(int code)
{
    // The code is turned into text because the rows store it so: 6 becomes "6" and finds the
    // latching row. Code 12 gives nothing, as it stands only among the card templates.
    const QString text = QString::number(code);
    for (const CatalogueRow &row : catalogue()) {
        if (row.c == text)
            return row;
    }
    return std::nullopt;
}

const QList<CardTemplate> &configdata()
{
    // The position in this list is not the code: "9" stands at index 6 and "6" at index 10. Moving
    // a row changes what findIndexWithKeyValue() returns for it and for the rows it passes.
    static const QList<CardTemplate> templates = {
        {QStringLiteral("Dht"), QStringLiteral("sensor"), QStringLiteral("0")},
        {QStringLiteral("Contact"), QStringLiteral("sensor"), QStringLiteral("1")},
        {QStringLiteral("Relay"), QStringLiteral("switch"), QStringLiteral("2")},
        {QStringLiteral("RGB"), QStringLiteral("switch"), QStringLiteral("3")},
        {QStringLiteral("Dimmer"), QStringLiteral("switch"), QStringLiteral("4")},
        {QStringLiteral("Remote"), QStringLiteral("Remote"), QStringLiteral("5")},
        {QStringLiteral("Wifi Led"), QStringLiteral("w"), QStringLiteral("9")},
        {QStringLiteral("pairing button"), QStringLiteral("p"), QStringLiteral("10")},
        {QStringLiteral("Analog Sensor"), QStringLiteral("an"), QStringLiteral("11")},
        {QStringLiteral("Stop Input"), QStringLiteral("p"), QStringLiteral("12")},
        {QStringLiteral("latching"), QStringLiteral("latching"), QStringLiteral("6")},
        {QStringLiteral("irhub"), QStringLiteral("irhub"), QStringLiteral("7")},
        {QStringLiteral("Fan"), QStringLiteral("fn"), QStringLiteral("13")},
        {QStringLiteral("Serial Sensor"), QStringLiteral("ss"), QStringLiteral("16")},
        {QStringLiteral("DS18b20"), QStringLiteral("ds"), QStringLiteral("17")},
    };
    return templates;
}

// Gives a position in configdata(), or -1 when no template has the code, so test the result before
// indexing with it. The texts are compared as they are: "06" does not find "6".
int findIndexWithKeyValue(const QString &code)
{
    const QList<CardTemplate> &templates = configdata();
    for (qsizetype i = 0; i < templates.size(); ++i) {
        if (templates[i].c == code)
            return int(i);
    }
    return -1;
}
