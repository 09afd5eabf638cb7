#include "app/configstate.h"

#include "app/console.h"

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
