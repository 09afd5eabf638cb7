#include "app/configstate.h"

#include "app/console.h"
#include "model/adddefaults.h"

ConfigState::ConfigState(const Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
}

ConfigState::~ConfigState() = default;

void ConfigState::log(const QString &text)
{
    if (m_services.console)
        m_services.console->line(text);
}

void ConfigState::togglePalette()
{
    paletteOpen = !paletteOpen;
    Q_EMIT changed();
}

void ConfigState::callback(const QString &rowJson)
{
    AddOutcome outcome = addDefaults(rowJson, ct);
    for (const QString &line : std::as_const(outcome.diagnostics))
        log(line);
    if (!outcome.entry)
        return;
    deviceList.push_back(std::move(*outcome.entry));
    Q_EMIT changed();
}

void ConfigState::Callback(const QString &data, int position)
{
    if (position < 0 || size_t(position) >= deviceList.size())
        return;
    log(data);
    DeviceEntry &entry = deviceList[size_t(position)];
    // An entry loaded from a file may be no object at all; it becomes one
    // holding the new payload rather than keeping an unusable value.
    if (!entry.is_object())
        entry = DeviceEntry::object();
    setEntryText(entry, "data", data);
    Q_EMIT changed();
}

void ConfigState::changetimerremove(int position)
{
    if (position < 0 || size_t(position) >= deviceList.size())
        return;
    deviceList.erase(deviceList.begin() + position);
    Q_EMIT changed();
}
