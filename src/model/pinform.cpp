#include "model/pinform.h"

#include "model/catalogue.h"
#include "model/pintables.h"
#include "model/typecode.h"

#include <array>

namespace {

// Where a row's menu comes from.
enum class Menu {
    Output,
    OutputSerial, // the output list followed by "Serial"
    Input,
    Analog,
    AnalogNone, // the analog list followed by "none"
    Level,
    InputMode,
    WifiState,
    Dht,
    RfIr,
    TrueFalse,
    FalseTrue,
    ResistorSteps,
    ResistorValues,
    Counts,
};

struct RowSpec
{
    const char *title;
    int byte;
    PinRule rule;
    Menu menu;
};

QString levelText(int value)
{
    return value == 0 ? QStringLiteral("Active_HIGH") : QStringLiteral("Active_LOW");
}

QStringList choicesFor(Menu menu, const QString &chip)
{
    switch (menu) {
    case Menu::Output:
        return gettype(QStringLiteral("o"), chip);
    case Menu::OutputSerial:
        return gettype(QStringLiteral("o"), chip) << QStringLiteral("Serial");
    case Menu::Input:
        return gettype(QStringLiteral("i"), chip);
    case Menu::Analog:
        return gettype(QStringLiteral("a"), chip);
    case Menu::AnalogNone:
        return gettype(QStringLiteral("a"), chip) << QStringLiteral("none");
    case Menu::Level:
        return {QStringLiteral("Active_LOW"), QStringLiteral("Active_HIGH")};
    case Menu::InputMode:
        return {QStringLiteral("Switch"), QStringLiteral("Push")};
    case Menu::WifiState:
        return {QStringLiteral("ON When Wifi Connected"), QStringLiteral("Off When Wifi Connected")};
    case Menu::Dht:
        return {QStringLiteral("DHT11"), QStringLiteral("DHT22"), QStringLiteral("DHT21")};
    case Menu::RfIr:
        return {QStringLiteral("rf"), QStringLiteral("ir")};
    case Menu::TrueFalse:
        return {QStringLiteral("true"), QStringLiteral("false")};
    case Menu::FalseTrue:
        return {QStringLiteral("false"), QStringLiteral("true")};
    case Menu::ResistorSteps:
        return generateResistorValues();
    case Menu::ResistorValues:
        return generateResistorValuesres();
    case Menu::Counts: {
        QStringList counts;
        for (int n = 1; n <= 8; ++n)
            counts << QString::number(n);
        return counts;
    }
    }
    return {};
}

// The role of the pin list a menu draws on; "" for menus of other values.
QString pinRoleOf(Menu menu)
{
    switch (menu) {
    case Menu::Output:
    case Menu::OutputSerial:
        return QStringLiteral("o");
    case Menu::Input:
        return QStringLiteral("i");
    case Menu::Analog:
    case Menu::AnalogNone:
        return QStringLiteral("a");
    default:
        return QString();
    }
}

// The rows of one type code, top to bottom. An analog sensor's depend on its
// kind in byte 4; the serial sensor and the unused codes have no rows.
QList<RowSpec> rowSpecs(const Payload &payload)
{
    if (payload.isEmpty())
        return {};
    using R = PinRule;
    const TypeCode type = typeCodeOf(payload.at(0));
    switch (type) {
    case TypeCode::Dht:
        return {{"Pin Output", 2, R::Decimal, Menu::Output}, {"type", 4, R::Decimal, Menu::Dht}};
    case TypeCode::Contact:
        return {{"Pin Output", 2, R::Decimal, Menu::Output},
                {"Pull Up OR Down For Input", 1, R::Level, Menu::Level}};
    case TypeCode::Relay:
    case TypeCode::Rgb:
    case TypeCode::Dimmer:
        // Only relays and dimmers can drive their output over the serial line.
        return {{"HIGH OR LOW", 6, R::RelayLevel, Menu::Level},
                {"Pin Output", 2, R::OutputSerial, type == TypeCode::Rgb ? Menu::Output : Menu::OutputSerial},
                {"Pull Up OR Down For Input", 1, R::Level, Menu::Level},
                {"Input", 3, R::Decimal, Menu::Input},
                {"Input type", 4, R::InputMode, Menu::InputMode},
                {"LED", 5, R::LedPin, Menu::Input}};
    case TypeCode::Remote:
        return {{"Pin Output", 2, R::Decimal, Menu::Output}, {"type:", 3, R::RemoteKind, Menu::RfIr}};
    case TypeCode::Latching:
        return {{"Out1:", 1, R::Decimal, Menu::Output}, {"Out2:", 2, R::Decimal, Menu::Output},
                {"HIGH OR LOW", 3, R::Level, Menu::Level}, {"IN 1:", 4, R::Decimal, Menu::Output},
                {"IN 2:", 5, R::Decimal, Menu::Output},     {"Stop:", 6, R::Decimal, Menu::Output}};
    case TypeCode::IrHub:
        return {{"Transmitter Pin", 2, R::Decimal, Menu::Output},
                {"Receiver Pin", 3, R::Decimal, Menu::Input}};
    case TypeCode::WifiLed:
        return {{"Pin Output", 2, R::Decimal, Menu::Output},
                {"State", 1, R::Decimal, Menu::WifiState},
                {"loop state", 3, R::TrueFalse, Menu::TrueFalse},
                {"LED WIFI FAIL Blink", 4, R::TrueFalse, Menu::TrueFalse}};
    case TypeCode::PairingButton:
        return {{"Pin Output", 2, R::Decimal, Menu::Output}, {"PULL UP||DOWN", 1, R::Level, Menu::Level}};
    case TypeCode::AnalogSensor: {
        // The kind, set in the property dialog, decides how bytes 1 and 3 read.
        if (payload.size() <= 4)
            return {};
        const RowSpec pin{"Pin Analog Input", 2, R::Decimal, Menu::Analog};
        switch (payload.at(4)) {
        case 0:
            return {pin, {"RES (Analog pin -GND)", 1, R::Decimal, Menu::ResistorSteps},
                    {"RES (Source-Analog pin )", 3, R::Decimal, Menu::ResistorSteps}};
        case 1:
            return {pin, {"Reverse", 1, R::Reverse, Menu::FalseTrue}};
        case 2:
            return {pin, {"Resistor Value", 3, R::ResistorValue, Menu::ResistorValues}};
        default:
            return {};
        }
    }
    case TypeCode::StopInput:
        return {{"Input:", 2, R::Decimal, Menu::Output},
                {"Pull Up OR Down For Input", 1, R::Level, Menu::Level},
                {"Gpio Stop 1:", 3, R::Decimal, Menu::Output},
                {"Gpio Stop 2:", 4, R::Decimal, Menu::Output}};
    case TypeCode::Fan:
        return {{"Out 1", 1, R::Decimal, Menu::Output},      {"Out 2", 2, R::Decimal, Menu::Output},
                {"Out 3", 3, R::Decimal, Menu::Output},      {"HIGH OR LOW", 6, R::Level, Menu::Level},
                {"analog pin control", 5, R::FanAnalog, Menu::AnalogNone}};
    case TypeCode::ThreeInputs:
        return {{"IN 1", 1, R::Decimal, Menu::Output},
                {"IN 2", 2, R::Decimal, Menu::Output},
                {"IN 3", 3, R::Decimal, Menu::Output},
                {"ACTIVE_HIGH OR ACTIVE_LOW", 4, R::Level, Menu::Level}};
    case TypeCode::Ds18b20:
        return {{"Input:", 2, R::Decimal, Menu::Output}, {"Count:", 1, R::Count, Menu::Counts}};
    default:
        return {};
    }
}

// The shown text of a row's byte; "" when a short payload from a file lacks
// the byte (a relay's missing byte 6 reads as Active_HIGH, as on its card).
QString currentText(PinRule rule, int byte, const Payload &payload)
{
    if (rule == PinRule::RelayLevel)
        return levelText(payload.size() > 6 ? payload.at(6) : 0);
    if (byte >= payload.size())
        return QString();
    const int value = payload.at(byte);
    switch (rule) {
    case PinRule::Decimal:
    case PinRule::Count:
        return QString::number(value);
    case PinRule::Level:
    case PinRule::RelayLevel:
        return levelText(value);
    case PinRule::OutputSerial:
        return value == PayloadValue::Serial ? QStringLiteral("Serial") : QString::number(value);
    case PinRule::InputMode:
        return value == 0 ? QStringLiteral("Push") : QStringLiteral("Switch");
    case PinRule::LedPin:
        return value == PayloadValue::NoPin ? QStringLiteral("none") : QString::number(value);
    case PinRule::RemoteKind:
        return value == PayloadValue::Rf ? QStringLiteral("rf") : QStringLiteral("ir");
    case PinRule::TrueFalse:
        return value == 1 ? QStringLiteral("true") : QStringLiteral("false");
    case PinRule::Reverse:
        return value == 0 ? QStringLiteral("false") : QStringLiteral("true");
    case PinRule::ResistorValue:
        return QString::number(value * 500);
    case PinRule::FanAnalog:
        return value == PayloadValue::FanNoPin ? QStringLiteral("none") : QString::number(value);
    }
    return QString();
}

std::optional<int> parseByte(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 0 || value > 255)
        return std::nullopt;
    return value;
}

} // namespace

QStringList generateResistorValues()
{
    QStringList values;
    for (int step = 0; step <= 50; ++step)
        values << QString::number(step);
    return values;
}

QStringList generateResistorValuesres()
{
    QStringList values;
    for (int step = 0; step <= 50; ++step)
        values << QString::number(step * 500);
    return values;
}

Payload extendForEditing(Payload payload)
{
    if (payload.size() < 6)
        payload << 0 << 0;
    return payload;
}

QList<PinRow> pinFormRows(const Payload &payload, const QString &chip)
{
    QList<PinRow> rows;
    const QList<RowSpec> layouts = rowSpecs(payload);
    for (const RowSpec &layout : layouts) {
        PinRow row;
        row.title = QString::fromLatin1(layout.title);
        row.byte = layout.byte;
        row.rule = layout.rule;
        row.pinRole = pinRoleOf(layout.menu);
        row.pins = !row.pinRole.isEmpty();
        row.choices = choicesFor(layout.menu, chip);
        row.current = currentText(layout.rule, layout.byte, payload);
        rows << row;
    }
    return rows;
}

QString translatePick(const QString &picked)
{
    if (picked == u"none")
        return QStringLiteral("200");
    if (picked == u"Active_LOW" || picked == u"Switch" || picked == u"ON When Wifi Connected")
        return QStringLiteral("1");
    if (picked == u"Active_HIGH" || picked == u"Push" || picked == u"Off When Wifi Connected")
        return QStringLiteral("0");
    if (picked == u"DHT11")
        return QStringLiteral("11");
    if (picked == u"DHT21")
        return QStringLiteral("21");
    if (picked == u"DHT22")
        return QStringLiteral("22");
    return picked;
}

QString displayValue(const QString &value)
{
    return value == u"200" ? QStringLiteral("none") : value;
}

std::optional<int> encodePick(const PinRow &row, const QString &handedOn)
{
    switch (row.rule) {
    case PinRule::Decimal:
    case PinRule::Level:
    case PinRule::RelayLevel:
    case PinRule::InputMode:
    case PinRule::LedPin:
        return parseByte(handedOn);
    case PinRule::OutputSerial:
        if (handedOn == u"Serial")
            return PayloadValue::Serial;
        return parseByte(handedOn);
    case PinRule::RemoteKind:
        return handedOn == u"rf" ? PayloadValue::Rf : 0;
    case PinRule::TrueFalse:
    case PinRule::Reverse:
        return handedOn == u"true" ? 1 : 0;
    case PinRule::ResistorValue: {
        bool ok = false;
        const qint64 value = handedOn.toLongLong(&ok, 10);
        if (!ok || value < 0)
            return std::nullopt;
        return int(qMin<qint64>(value / 500, 50));
    }
    case PinRule::FanAnalog:
        if (handedOn == u"none" || handedOn == u"200")
            return PayloadValue::FanNoPin;
        return parseByte(handedOn);
    case PinRule::Count: {
        bool ok = false;
        const qint64 value = handedOn.toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        return int(qBound(qint64(1), value, qint64(8)));
    }
    }
    return std::nullopt;
}

std::optional<Payload> applyPick(const Payload &payload, const PinRow &row, const QString &picked)
{
    if (row.byte < 0 || row.byte >= payload.size())
        return std::nullopt;
    const std::optional<int> value = encodePick(row, translatePick(picked));
    if (!value)
        return std::nullopt;
    Payload changed = payload;
    changed[row.byte] = *value;
    return changed;
}

QMap<int, QStringList> mainPinUsers(const DeviceList &list, int except)
{
    QMap<int, QStringList> users;
    std::array<int, 256> unnamed{}; // users beyond the named ones, by pin
    for (int position = 0; position < int(list.size()); ++position) {
        if (position == except)
            continue;
        const DeviceEntry &entry = list[size_t(position)];
        // Only bytes 0 and 2 are read: decoded in place, without a list.
        if (!entry.is_object())
            continue;
        const auto data = entry.find("data");
        if (data == entry.end() || !data->is_string())
            continue;
        const std::optional<PayloadHead> payload = payloadHead(data->get_ref<const std::string &>());
        if (!payload || payload->size < 3)
            continue;
        const TypeCode type = typeCodeOf(payload->bytes[0]);
        const int pin = payload->bytes[2];
        if (type == TypeCode::SerialSensor || pin == PayloadValue::Serial)
            continue;
        QStringList &names = users[pin];
        if (names.size() >= MaxNamedPinUsers) {
            ++unnamed[std::size_t(pin)];
            continue;
        }
        QString name = entryText(entry, "name").value_or(QString()).trimmed();
        if (name.isEmpty()) {
            const int index = findIndexWithKeyValue(QString::number(typeByte(type)));
            name = index >= 0 ? configdata().at(index).name
                              : QStringLiteral("device %1").arg(position + 1);
        }
        names << name;
    }
    for (std::size_t pin = 0; pin < unnamed.size(); ++pin) {
        if (unnamed[pin] > 0)
            users[int(pin)] << QStringLiteral("%1 more").arg(unnamed[pin]);
    }
    return users;
}

QString choiceLabel(const QString &choice, const QMap<int, QStringList> &users)
{
    bool ok = false;
    const int pin = choice.toInt(&ok, 10);
    if (ok && users.contains(pin))
        return QStringLiteral("%1 (used by %2)").arg(choice, users.value(pin).join(QStringLiteral(", ")));
    return displayValue(choice);
}
