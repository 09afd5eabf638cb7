#include "app/appservices.h"

AppServices::AppServices(Settings settings_, Console::Echo echo)
    : console(echo)
    , settings(std::move(settings_))
    , portWatcher(settings.extraPorts)
{
    ConfigState::key = settings.fileKey;
    ConfigState::iv = settings.fileIv;
}

ConfigState::Services AppServices::forScreen(Screen *screen)
{
    ConfigState::Services services;
    services.console = &console;
    services.screen = screen;
    services.settings = &settings;
    services.ports = &ports;
    services.portWatcher = &portWatcher;
    services.registration = &registration;
    services.flasher = &flasher;
    services.messages = &messages;
    return services;
}
