/*
 * Turns one device entry into the texts of its card. describeCard decodes the payload, takes byte
 * 0 as the type code, looks up the template for it and hands the payload to one section builder.
 * The builder asks a Reader for bytes, turns those present into texts with add or row, and ends
 * with finish, which copies the Reader's missing mark into the section. A byte the Reader cannot
 * supply therefore costs its own text only, and the mark travels on to the card's invalid flag.
 */
#include "ui/cardtext.h"

#include "model/catalogue.h"
#include "model/typecode.h"
#include "ui/icons.h"

#include <functional>
#include <optional>

namespace {

// Reads bytes of one payload and remembers whether any wanted byte was
// missing, so a short payload shows what it has and says it is invalid.
class Reader
{
public:
    explicit Reader(const Payload &payload)
        : m_payload(payload)
    {
    }

    // With 3 bytes, at(2) gives the last one and at(3) gives nothing and sets the mark. Ask only
    // for bytes the card shows: one needless call can mark an otherwise complete payload invalid.
    std::optional<int> at(int index)
    {
        if (index < m_payload.size())
            return m_payload.at(index);
        m_missing = true;
        return std::nullopt;
    }
    bool missing() const { return m_missing; }

private:
    // A reference, so the payload must outlive the Reader; the builders each keep theirs on the
    // stack for one call.
    const Payload &m_payload;
    // Goes from false to true and is not reset, so one absent byte marks the whole section.
    bool m_missing = false;
};

// A plain function because QString::number is overloaded, and an overloaded name cannot be deduced
// as the `show` argument of add.
QString number(int value)
{
    return QString::number(value);
}

// Adds "label" + value when the byte is there; the value text comes from
// `show`.
template<typename Show>
void add(QStringList &column, const QString &label, std::optional<int> byte, Show show)
{
    // An absent byte drops the label too; the Reader has already noted it by the time the optional
    // gets here.
    if (byte)
        column.append(label + show(*byte));
}

void add(QStringList &column, const QString &label, std::optional<int> byte)
{
    add(column, label, byte, number);
}

// Drops empty columns and groups, which draw nothing.
void append(CardSection &section, CardGroup group)
{
    // Columns after an empty one move left. The group is a by-value copy, so the caller's lists
    // stay as they were.
    group.removeIf([](const QStringList &column) { return column.isEmpty(); });
    if (!group.isEmpty())
        section.groups.append(group);
}

// Must come last in a builder: the mark is copied at this moment, so a byte asked for later would
// not count.
CardSection finish(CardSection section, const Reader &reader)
{
    section.invalid = reader.missing();
    return section;
}

} // namespace

QString activeLevel(int value)
{
    return value == 0 ? QStringLiteral("Active_HIGH") : QStringLiteral("Active_LOW");
}

// Appends up to three groups, chosen by template name, template type and type code together. For a
// "Relay" of a type and code with no special case, byte 6 = 0, byte 1 = 1 and byte 4 = 0 read
// "HIGH OR LOW:Active_HIGH", "PULL:Active_LOW" and "S||P:Push", in the first, second and last
// group.
CardSection oldwidgetDefault(const Payload &payload, const QString &templateName,
                             const QString &templateType)
{
    Reader r(payload);
    CardSection section;
    // The fallback of -1 lets an empty payload through to the reads below, which then mark it
    // missing.
    const TypeCode code = typeCodeOf(payload.value(0, -1));
    const bool switchLike = templateName == QLatin1StringView("Relay") || templateName == QLatin1StringView("RGB")
                            || templateName == QLatin1StringView("Dimmer");

    QStringList first;
    // Byte 6 is read without the Reader, so its absence alone does not make the section invalid: a
    // six-byte payload shows Active_HIGH and stays valid.
    if (switchLike) {
        // A payload of fewer than 7 bytes counts as level 0 here.
        first.append(QStringLiteral("HIGH OR LOW:") + activeLevel(payload.size() >= 7 ? payload.at(6) : 0));
    }
    if (code != TypeCode::SerialSensor) {
        add(first, QStringLiteral("Pin Output:"), r.at(2), [](int v) {
            return v == PayloadValue::Serial ? QStringLiteral("Serial") : number(v);
        });
    }
    if (code == TypeCode::Remote) {
        add(first, QStringLiteral("type:"), r.at(3),
            [](int v) { return v == PayloadValue::Rf ? QStringLiteral("rf") : QStringLiteral("ir"); });
    }
    append(section, {first});

    if (templateName != QLatin1StringView("Dht") && templateType != QLatin1StringView("Remote")) {
        // This code gives bytes 1, 3 and 4 meanings of their own, so it takes a separate branch.
        // Its two columns stand side by side in one group.
        if (code == TypeCode::WifiLed) {
            QStringList state;
            add(state, QStringLiteral("Led State:"), r.at(1), [](int v) {
                return v == 1 ? QStringLiteral("ON When Wifi Connected") : QStringLiteral("Off When Wifi Connected");
            });
            add(state, QStringLiteral("loop state:"), r.at(3),
                [](int v) { return v == 1 ? QStringLiteral("true") : QStringLiteral("false"); });
            QStringList blink;
            add(blink, QStringLiteral("LED WIFI FAIL Blink:"), r.at(4),
                [](int v) { return v == 1 ? QStringLiteral("true") : QStringLiteral("false"); });
            append(section, {state, blink});
        } else {
            QStringList column;
            // Here only 1 means Active_LOW, while activeLevel gives Active_LOW for every value but
            // 0. A byte of 2 reads differently in the two, so they are not interchangeable.
            if (code != TypeCode::SerialSensor) {
                add(column, QStringLiteral("PULL:"), r.at(1),
                    [](int v) { return v == 1 ? QStringLiteral("Active_LOW") : QStringLiteral("Active_HIGH"); });
            }
            if (switchLike) {
                add(column, QStringLiteral("LED:"), r.at(5),
                    [](int v) { return v == PayloadValue::NoPin ? QStringLiteral("none") : number(v); });
            }
            append(section, {column});
        }
    }

    if (templateName == QLatin1StringView("Dht")) {
        QStringList column;
        // Values other than 21 and 22 fall through to DHT11.
        add(column, QStringLiteral("type:"), r.at(4), [](int v) {
            return v == 21 ? QStringLiteral("DHT21") : v == 22 ? QStringLiteral("DHT22") : QStringLiteral("DHT11");
        });
        append(section, {column});
    }

    QStringList last;
    // Byte 3 is the loop state on a WifiLed card, so that code must stay excluded or the byte
    // would appear twice under different labels.
    if (templateType != QLatin1StringView("sensor") && templateType != QLatin1StringView("Remote")
        && code != TypeCode::WifiLed && code != TypeCode::PairingButton && code != TypeCode::SerialSensor) {
        add(last, QStringLiteral("Input:"), r.at(3),
            [](int v) { return v == PayloadValue::NoPin ? QStringLiteral("none") : number(v); });
    }
    if (switchLike) {
        add(last, QStringLiteral("S||P:"), r.at(4),
            [](int v) { return v == 0 ? QStringLiteral("Push") : QStringLiteral("Switch"); });
    }
    append(section, {last});
    return finish(section, r);
}

// Needs seven bytes, 0 to 6, to be valid. Outputs and inputs are two columns of one group, so
// either can be absent without leaving a gap.
CardSection data6(const Payload &payload)
{
    Reader r(payload);
    CardSection section;
    QStringList outs;
    add(outs, QStringLiteral("Out 1:"), r.at(1));
    add(outs, QStringLiteral("Out 2:"), r.at(2));
    add(outs, QStringLiteral("HIGH OR LOW:"), r.at(3), activeLevel);
    QStringList ins;
    add(ins, QStringLiteral("IN 1:"), r.at(4));
    add(ins, QStringLiteral("IN 2:"), r.at(5));
    add(ins, QStringLiteral("Stop:"), r.at(6));
    append(section, {outs, ins});
    return finish(section, r);
}

// Byte 4 selects which other bytes are shown and what they mean: byte 1 is "R0:" for kind 0 but
// "Reverse:" for kind 1.
CardSection data11(const Payload &payload)
{
    Reader r(payload);
    CardSection section;
    QStringList column;
    const std::optional<int> kind = r.at(4);
    // An absent kind marks the section invalid, while a present but different one, such as 3,
    // gives a valid section without texts. The first test also guards the dereferences.
    if (kind && (*kind == 0 || *kind == 1 || *kind == 2)) {
        add(column, QStringLiteral("Analog Pin:"), r.at(2));
        if (*kind == 0) {
            add(column, QStringLiteral("R0:"), r.at(1));
            add(column, QStringLiteral("R1:"), r.at(3));
        } else if (*kind == 1) {
            add(column, QStringLiteral("Reverse:"), r.at(1),
                [](int v) { return v == 0 ? QStringLiteral("false") : QStringLiteral("true"); });
        } else {
            // The byte holds R0 in steps of 500, so 3 is shown as "R0:1500".
            add(column, QStringLiteral("R0:"), r.at(3), [](int v) { return number(v * 500); });
        }
    }
    append(section, {column});
    return finish(section, r);
}

// Shows byte 2 above byte 1, so at least three bytes are needed.
CardSection data17(const Payload &payload)
{
    Reader r(payload);
    CardSection section;
    QStringList column;
    add(column, QStringLiteral("Input:"), r.at(2));
    add(column, QStringLiteral("Count:"), r.at(1));
    append(section, {column});
    return finish(section, r);
}

// The rows that replace the general layout: one text per group, in a row.
namespace {
// The caller's r.at calls run while the argument list is built, before this body, so the Reader
// has seen every wanted byte when finish reads its mark. Without a `show` function, values appear
// as plain decimals.
CardSection row(Reader &r, const QList<std::pair<QString, std::optional<int>>> &values,
                const std::function<QString(const QString &, int)> &show = {})
{
    CardSection section;
    for (const auto &[label, byte] : values) {
        // Each present value becomes a group of one column with one text; an absent one is skipped
        // and the rest close up.
        if (byte)
            section.groups.append(CardGroup{QStringList{show ? show(label, *byte) : label + number(*byte)}});
    }
    return finish(section, r);
}
} // namespace

CardSection irhb(const Payload &payload)
{
    Reader r(payload);
    return row(r, {{QStringLiteral("Transmitter Pin:"), r.at(2)}, {QStringLiteral("Receiver Pin:"), r.at(3)}});
}

// The pull byte is shown as its raw number here, unlike "PULL:" in oldwidgetDefault. Five bytes
// are needed.
CardSection stopbut(const Payload &payload)
{
    Reader r(payload);
    return row(r, {{QStringLiteral("Input:"), r.at(2)},
                   {QStringLiteral("Pull Up Or Down:"), r.at(1)},
                   {QStringLiteral("GPio:"), r.at(3)},
                   {QStringLiteral("GPio:"), r.at(4)}});
}

// The list sets the order on screen, not in the payload: byte 6 comes before byte 5. Byte 4 is not
// shown.
CardSection data13(const Payload &payload)
{
    Reader r(payload);
    return row(r,
               {{QStringLiteral("Out 1:"), r.at(1)},
                {QStringLiteral("Out 2:"), r.at(2)},
                {QStringLiteral("Out 3:"), r.at(3)},
                {QStringLiteral("HIGH OR LOW:"), r.at(6)},
                {QStringLiteral("analog control:"), r.at(5)}},
               [](const QString &label, int v) -> QString {
                   // The label doubles as the key that picks the format, so changing its text in
                   // the list above means changing it here too.
                   if (label == QLatin1StringView("HIGH OR LOW:"))
                       return label + activeLevel(v);
                   if (label == QLatin1StringView("analog control:") && v == PayloadValue::FanNoPin)
                       return label + QStringLiteral("none");
                   return label + number(v);
               });
}

// An entry without a name gives just "Relay", and one with neither name nor template gives "no
// template".
QString cardLabel(const CardContent &content)
{
    const QString layout = content.templateName.isEmpty() ? QStringLiteral("no template") : content.templateName;
    return content.name.isEmpty() ? layout : content.name + QStringLiteral(", ") + layout;
}

// Name, icon and id are filled first, so every return below carries them, whether or not the card
// shows them.
CardContent describeCard(const DeviceEntry &entry)
{
    CardContent card;
    card.name = entryText(entry, "name").value_or(QString());
    card.iconIndex = iconIndexFromText(entryText(entry, "Icon").value_or(QString()));
    card.idText = QStringLiteral("id:") + entryText(entry, "idc").value_or(QString());

    const std::optional<Payload> payload = entryPayload(entry);
    if (!payload || payload->isEmpty()) {
        // Nothing says which card this is: show the entry's own texts and
        // the mark, so the user can still find and remove it.
        card.layout = CardContent::Layout::General;
        card.showId = true;
        card.showHeader = true;
        card.invalid = true;
        return card;
    }
    card.typeCode = payload->at(0);
    const int index = findIndexWithKeyValue(QString::number(card.typeCode));
    // The layout stays Empty and invalid stays false: an unknown type code is not treated as a
    // damaged payload.
    if (index < 0)
        return card; // an empty card
    const CardTemplate &tmpl = configdata().at(index);
    card.templateName = tmpl.name;

    const TypeCode code = typeCodeOf(card.typeCode);
    switch (code) {
    case TypeCode::StopInput:
        card.layout = CardContent::Layout::StopInput;
        card.section = stopbut(*payload);
        break;
    case TypeCode::IrHub:
        card.layout = CardContent::Layout::IrHub;
        card.showHeader = true;
        card.section = irhb(*payload);
        break;
    case TypeCode::Fan:
        card.layout = CardContent::Layout::Fan;
        card.section = data13(*payload);
        break;
    // Codes without a layout of their own come here, including those typeCodeOf does not single
    // out. A new code with its own row needs a case above; one with only its own section needs a
    // branch below.
    default:
        card.layout = CardContent::Layout::General;
        card.showId = true;
        card.showHeader = code != TypeCode::WifiLed && code != TypeCode::PairingButton;
        card.templateLabel = QStringLiteral("name:") + tmpl.name;
        if (code == TypeCode::Latching)
            card.section = data6(*payload);
        else if (code == TypeCode::AnalogSensor)
            card.section = data11(*payload);
        else if (code == TypeCode::Ds18b20)
            card.section = data17(*payload);
        else
            card.section = oldwidgetDefault(*payload, tmpl.name, tmpl.type);
        break;
    }
    // Runs after the switch, since each branch assigns the section that holds the mark.
    card.invalid = card.section.invalid;
    return card;
}
