#pragma once

#include "app/appservices.h"
#include "cli/headlessscreen.h"

#include <QString>

#include <optional>

class CliContext;

// "Failed to open port NAME: reason" for the port `state` could not open,
// then what to do about it when the system tells.
QString openFailureText(const ConfigState &state);

// The core as a command uses it with a device: the services, a headless
// screen and one ConfigState, wired as the window wires them.
class CliDevice
{
public:
    explicit CliDevice(CliContext &context);
    ~CliDevice();

    enum class Handshake { Answered, NotOpened, NoAnswer };

    // Chooses `port`, connects (the window's Connect) and runs the event loop
    // until the first complete key answer or `timeoutMs`.
    Handshake identify(const QString &port, int timeoutMs);

    // The hint for a port that opened but whose device did not answer.
    QString noAnswerHint() const;

    // {"ct":..,"deviceId":..,"mac":..,"key":..} as compact JSON.
    QString identityJson() const;

    // The --timeout option in milliseconds, `defaultSeconds` when it is not
    // given; nothing when it is not a positive number.
    static std::optional<int> timeoutMs(CliContext &context, double defaultSeconds);

    AppServices services;
    HeadlessScreen screen;
    ConfigState state;
};
