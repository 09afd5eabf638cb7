#include "app/configstate.h"

// The apply steps of the entry property dialogs. Each runs as one change of
// the state, so the cards show the result at once. Positions outside the
// list and entries that are no JSON object are left alone.

namespace {

DeviceEntry *entryAt(DeviceList &list, int position)
{
    if (position < 0 || size_t(position) >= list.size())
        return nullptr;
    DeviceEntry &entry = list[size_t(position)];
    return entry.is_object() ? &entry : nullptr;
}

} // namespace

void ConfigState::setIcon(int position, int index)
{
    DeviceEntry *entry = entryAt(m_deviceList, position);
    if (!entry || index < 0)
        return;
    const QString text = QString::number(index);
    setEntryText(*entry, "Icon", text);
    log(text);
    listEdited();
}

void ConfigState::applyName(int position, const QString &name)
{
    DeviceEntry *entry = entryAt(m_deviceList, position);
    if (!entry)
        return;
    setEntryText(*entry, "name", name);
    listEdited();
}

void ConfigState::applyAnalog(int position, Payload payload, const QString &name, const QString &min,
                              const QString &max, int kind)
{
    DeviceEntry *entry = entryAt(m_deviceList, position);
    if (!entry)
        return;
    // The members are written in this order so that an entry lacking some of
    // them gains them in the order files have always held them.
    setEntryText(*entry, "name", name);
    setEntryText(*entry, "Min", min);
    if (payload.size() > 4 && kind >= 0 && kind <= 255) {
        // Percentage reads byte 1 as "reverse"; the other kinds as a resistor.
        payload[1] = kind == 1 ? 0 : 1;
        payload[4] = kind;
        const QString data = byteListToHexString(payload);
        setEntryText(*entry, "data", data);
        log(data);
    } else {
        log(QStringLiteral("analog kind not stored: the payload has no byte 4"));
    }
    setEntryText(*entry, "Max", max);
    listEdited();
}

void ConfigState::applySerialSensor(int position, const Payload &payload, const QString &name,
                                    const QString &min, const QString &max, const QString &unit,
                                    const QString &step, const QString &vari)
{
    DeviceEntry *entry = entryAt(m_deviceList, position);
    if (!entry)
        return;
    setEntryText(*entry, "name", name);
    setEntryText(*entry, "Min", min);
    setEntryText(*entry, "Unit", unit);
    setEntryText(*entry, "step", step);
    setEntryText(*entry, "vari", vari);
    // The payload decoded when the dialog opened goes back unchanged.
    const QString data = byteListToHexString(payload);
    setEntryText(*entry, "data", data);
    log(data);
    setEntryText(*entry, "Max", max);
    listEdited();
}
