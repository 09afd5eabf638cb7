#pragma once

#include "app/console.h"
#include "app/devicesession.h"
#include "app/settings.h"
#include "cloud/registration.h"
#include "link/flasher.h"
#include "link/messages.h"
#include "link/portwatcher.h"
#include "link/portregistry.h"

// The services of one run of the program, made from its settings. The
// window's ConfigState and the command line's sessions work with these, so
// they use the same parts wired the same way.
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

    // What a device session needs of these.
    SessionServices forSession();
};
