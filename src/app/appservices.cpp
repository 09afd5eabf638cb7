/*
 * Wires one run's services together; settings is declared before portWatcher, which is built from
 * it.
 */
#include "app/appservices.h"

AppServices::AppServices(Settings settings_, Console::Echo echo)
    : console(echo)
    , settings(std::move(settings_))
    , portWatcher(settings.extraPorts)
{
}

SessionServices AppServices::forSession()
{
    return SessionServices{console, settings, ports, registration, flasher};
}
