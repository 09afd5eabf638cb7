#pragma once

#include "app/appservices.h"
#include "app/devicesession.h"
#include "model/result.h"

#include <QString>

#include <optional>

class CliContext;

// "Failed to open port NAME: reason" for a connect that could not open its
// port, then what to do about it when the system tells.
QString openFailureText(PortWatcher &watcher, const QString &port, const ConnectOutcome &outcome);
// The hint for a port that opened but whose device did not answer.
QString noAnswerHint(const QString &port);

// The core as a command uses it with a device: the services and one device
// session on them, as the window's state has.
class CliDevice
{
public:
    explicit CliDevice(CliContext &context, const SessionTimings &timings = {});
    ~CliDevice();

    // Connects to `port` and runs the event loop until the handshake has
    // ended: the device answered, the port failed, or the session's
    // handshake wait ran out.
    ConnectOutcome identify(const QString &port);

    // {"ct":..,"deviceId":..,"mac":..,"key":..} as compact JSON.
    QString identityJson() const;

    // The --timeout option in milliseconds, `defaultSeconds` when it is not
    // given; nothing when it is not a positive number.
    static std::optional<int> timeoutMs(CliContext &context, double defaultSeconds);
    static inline const QString timeoutRule =
        QStringLiteral("--timeout takes seconds above 0, fractions too (2.5), up to a day (86400)");

    // A device command's --port P and --timeout S (`defaultSeconds` when
    // not given), with `arguments` arguments besides. Prints nothing: the
    // failure's reason is the usage problem for context.usageError(), ""
    // when the count of arguments is wrong.
    struct PortOptions
    {
        QString port;
        int timeoutMs = 0;
    };
    static Result<PortOptions> portOptions(CliContext &context, double defaultSeconds, qsizetype arguments = 0);

    AppServices services;
    DeviceSession session;
};
