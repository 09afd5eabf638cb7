#pragma once

#include "app/configstate.h"
#include "app/console.h"
#include "app/settings.h"
#include "cloud/registration.h"
#include "link/flasher.h"
#include "link/messages.h"
#include "link/portwatcher.h"
#include "link/serialport.h"

// The services of one run of the program, made from its settings. The window
// and the command line both build their ConfigState from one of these, so
// they work with the same parts wired the same way.
class AppServices
{
public:
    AppServices(Settings settings, Console::Echo echo);

    Console console;
    Settings settings;
    ObservableText messages; // the flasher's last output line
    PortRegistry ports;
    PortWatcher portWatcher;
    RegistrationClient registration;
    FlasherRunner flasher;

    ConfigState::Services forScreen(Screen *screen);
};
