#pragma once

#include "model/validation.h"

#include <QMetaType>
#include <QSerialPort>
#include <QString>

// What the steps of a device session end with. The window turns them into
// its dialogs and drawer texts, the command line into its lines and exit
// codes (app/outcometext.h holds the texts both show).

// Where a session is, for a live status line.
enum class SessionStep {
    Idle,      // no port open
    Handshake, // the port is open, the device has not answered yet
    Ready,     // the device on the open port has told its identity
    Uploading, // an upload waits for the device and the server
    Flashing,  // the flasher runs on the port
    Resetting, // the flasher has reset the device; the reconnect follows
};

// The waits of a session. The defaults are the tool's own; tests give short
// ones.
struct SessionTimings
{
    // The key request goes out this many times, this far apart, whether or
    // not an answer has come.
    int keyRequests = 3;
    int keyRequestSpacingMs = 1000;
    // From the port's opening, how long a handshake waits for an answer
    // before it reports none (a later answer is still taken): a second
    // after the last key request.
    int handshakeWaitMs = 3000;
    // Once the list is written, how long the device has to confirm it
    // ("configdone").
    int configDoneWaitMs = 30000;
    // How long the registration server may stay silent.
    int registrationTimeoutMs = 30000;
    // The reset chip needs this long before it answers again.
    int resetWaitMs = 4000;
    // Bytes handed to the receive handler at most at once.
    int chunkLimit = 1200;
    // A flasher asked to stop is killed when it has not ended within this.
    int flasherStopGraceMs = 2000;
};

// How a connect ended.
struct ConnectOutcome
{
    enum class Kind {
        Connected,  // the device answered with its identity
        PortFailed, // the port could not be opened or failed; `reason` says why
        NoAnswer,   // the port is open, but no complete answer came in time
        PortInUse,  // nothing was opened: a flasher or another owner has the port; `reason` says so
    };
    Kind kind = Kind::NoAnswer;
    QString reason;
    // PortFailed at the opening: the system's kind of failure.
    QSerialPort::SerialPortError error = QSerialPort::NoError;
};

// Where an upload is. Each upload ends once, in Done or Failed, decided in
// one place of the session.
enum class UploadPhase {
    None,             // no upload has written its list yet
    WaitingForBoth,   // the list is written; neither confirmation has come
    WaitingForDevice, // the server accepted; the device's "configdone" is awaited
    WaitingForServer, // the device confirmed; the server's answer is awaited
    Done,
    Failed,
};

// How an upload ended. Every upload reports exactly one.
struct UploadOutcome
{
    enum class Kind {
        Done,                    // both confirmations came: "Uploading Done!"
        RefusedByValidation,     // `validation` says why, `message` is its text
        BuildFailed,             // the widget description could not be built; `reason` says why
        NotConnected,            // no open port whose device has answered since it was opened
        SettingsMissing,         // `reason` names the registration settings missing; nothing was sent
        RegistrationRefused,     // the server answered `status` with `message` (its body)
        RegistrationFailed,      // the request got no whole answer; `reason` says why
        TimedOut,                // see `deviceAnswered`, `serverAnswered`, `waitedMs`
        PortInUse,               // nothing was sent: a flasher has the port; `reason` says so
        PortLost,                // the port failed while the upload waited; `reason` says why
    };
    Kind kind = Kind::Done;
    QString message;
    QString reason;
    int status = 0;
    // For RefusedByValidation: what the check found.
    ValidationKind validation = ValidationKind::Ok;
    // For TimedOut: what had answered when the wait ran out, and how long it
    // was.
    bool deviceAnswered = false;  // the device confirmed ("configdone")
    bool serverAnswered = false;  // the server answered at all
    bool serverAccepted = false;  // the server accepted the registration
    int waitedMs = 0;
};

// What a flasher run reports.
struct FlashOutcome
{
    enum class Kind {
        Exited,        // the flasher ended with `exitCode`
        CouldNotStart, // the flasher could not be started; `reason` says why
        Reset,         // it has reset the device; the session reconnects now
        Refused,       // not started: a flasher has the port already; `reason` says so
    };
    Kind kind = Kind::Exited;
    int exitCode = 0;
    QString reason;
};

// What happened to a session's port.
struct PortEvent
{
    enum class Kind {
        Opened,
        OpenFailed, // `reason` and `error` say why
        Lost,       // the open port failed (a device unplugged); `reason` says why
    };
    Kind kind = Kind::Opened;
    QString reason;
    QSerialPort::SerialPortError error = QSerialPort::NoError;
};

// How the parts of the program that hold ports are named to each other.
inline const QString ConfigurationScreenHolder = QStringLiteral("the configuration screen");
inline const QString ProductionRunHolder = QStringLiteral("the production run");

Q_DECLARE_METATYPE(SessionStep)
Q_DECLARE_METATYPE(UploadPhase)
Q_DECLARE_METATYPE(ConnectOutcome)
Q_DECLARE_METATYPE(UploadOutcome)
Q_DECLARE_METATYPE(FlashOutcome)
Q_DECLARE_METATYPE(PortEvent)
