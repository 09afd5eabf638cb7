#pragma once

#include "app/sessionoutcomes.h"
#include "cloud/registration.h"
#include "link/portregistry.h"
#include "link/receiver.h"
#include "model/deviceentry.h"
#include "model/result.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json.hpp>

class Console;
class FlasherRun;
class FlasherRunner;
class PortRegistry;
class RegistrationClient;
class SerialLink;
struct Settings;

// What a session works with; all owned by the caller and outliving it.
struct SessionServices
{
    Console &console;
    const Settings &settings;
    PortRegistry &ports;
    RegistrationClient &registration;
    FlasherRunner &flasher;
};

// What the device on a session's port told about itself.
struct DeviceIdentity
{
    QString ct = QStringLiteral("ESP8266"); // chip type; kept when the device goes
    QString deviceId;
    QString mac;
    QString deviceKey;
    // A device on this session's port has answered since the screen was
    // created and has not been disconnected or lost since.
    bool keyReceived = false;
};

// One device on one serial port: the port and its receive state, the
// device's identity, the upload's two confirmations and the flasher run.
// It runs the connect handshake, the upload (device message and
// registration) and the flash with its reconnect, and tells how each ended
// through typed outcomes. It needs no screen: the window maps the outcomes
// to its dialogs, the command line to its exit codes, and several sessions
// run side by side in one process.
class DeviceSession : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSession(const SessionServices &services, const SessionTimings &timings = {},
                           QObject *parent = nullptr);
    // Gives back the port it holds.
    ~DeviceSession() override;

    // How a refusal names this session to another that asks for its port
    // ("the configuration screen", "the production run"), and what to do.
    void setHolder(const PortHolder &holder) { m_holder = holder; }
    const PortHolder &holder() const { return m_holder; }
    // Starts each console line of this session, so that the lines of
    // sessions running side by side can be told apart ("ttyUSB0: ").
    void setLogPrefix(const QString &prefix) { m_logPrefix = prefix; }

    // --- What it holds -----------------------------------------------------
    const QString &portName() const { return m_portName; }
    SerialLink *port() const { return m_port; } // none while it holds no port
    bool portIsOpen() const;
    const DeviceIdentity &identity() const { return m_identity; }
    const ReceiveState &receiveState() const { return m_receive; }
    bool configDone() const { return m_configDone; }
    bool registered() const { return m_registered; }
    UploadPhase uploadPhase() const { return m_uploadPhase; }
    bool uploadWaiting() const;
    // The widget description from its build until its request has ended.
    const nlohmann::ordered_json &fullwidget() const { return m_fullwidget; }
    // Progress of the running flasher, 0 to 100, or -1 when none is known.
    int flashProgress() const { return m_flashProgress; }
    bool flashing() const { return m_flasherRuns > 0; }
    // A flasher started here has the port: from the flash until the flasher
    // has ended, or until the reconnect after its reset. Connect, upload and
    // another flash are refused meanwhile, as two writers on one port leave
    // a half-written firmware.
    bool flashInProgress() const;
    // The port the last flasher run got.
    const QString &flashPortName() const { return m_flashPortName; }
    SessionStep step() const;
    const SessionTimings &timings() const { return m_timings; }

    // --- Serial link -------------------------------------------------------
    // Takes `portName` from the port registry and opens it (giving back
    // the port held so far), then starts the key handshake. Reports
    // portChanged() at once and connectFinished() when the device has
    // answered, the port failed, or the wait ran out. A port that a flasher
    // writes or another session holds is refused at once (PortInUse), and
    // nothing changes.
    void connect(const QString &portName);
    // Closes the port and gives it back; the device's identity goes with it.
    void close();
    // Writes one JSON text as a device frame, echoed to the console. Fails
    // only when an open port refused the bytes; a closed port drops them.
    Result<void> send(const QString &text);
    // Asks the device for its identity once more.
    void refresh();
    // The receive handler: one chunk from the port.
    void receive(const QByteArray &chunk);

    // --- Upload --------------------------------------------------------------
    // Validates `list`, builds its description (writing the entries' ids
    // into it), sends the device its payloads and registers it. Reports
    // uploadAccepted() once validation passed, then exactly one
    // uploadFinished().
    void upload(DeviceList &list);
    // The device message and the registration, for a built description.
    void deviceregister(const QStringList &payloads);

    // --- Flashing ------------------------------------------------------------
    // Releases the port and runs the flasher on `portName`; after the
    // flasher's reset line and the reset wait, reconnects to it.
    // `extraArguments` follow "-port NAME" (a production run's firmware).
    void flash(const QString &portName, const QStringList &extraArguments = {});
    // Only the flasher run, on `portName`.
    void runFlasher(const QString &portName, const QStringList &extraArguments = {});
    // Ends the flasher run started here, if one is going (stopped, then
    // killed after a bound).
    void stopFlasher();

    // Stops everything pending (key requests, waits, the reconnect), closes
    // the port and gives it back. A running flasher is left to finish.
    void dispose();

Q_SIGNALS:
    void stepChanged(SessionStep step);
    void portChanged(const PortEvent &event);
    void connectFinished(const ConnectOutcome &outcome);
    // A complete "getkey" answer has set the identity.
    void identityAnswered();
    // The device reported "configdone" (before uploadFinished() when that
    // made the upload done).
    void deviceConfirmed();
    // Validation passed; the upload goes on.
    void uploadAccepted();
    // Once per upload, with how it ended.
    void uploadFinished(const UploadOutcome &outcome);
    // A line of the flasher's standard output, before the session acts on it.
    void flasherOutput(const QString &line);
    void flashProgressChanged(int percent);
    void flashFinished(const FlashOutcome &outcome);
    // Each console line of this session (its serial frames and its
    // flasher's lines), as the console got it, prefix and all.
    void lineLogged(const QString &line);

private:
    // Link.
    void sendKeyRequests(int round, int remaining);
    void onPortFailed(SerialLink *failedPort, const QString &reason);
    void openPort(const QString &portName);
    // Gives back the port held, closing it.
    void releasePort();
    // A port is held, and it is not `portName`'s device.
    bool holdsOtherPort(const QString &portName) const;
    // Reports a refused flash and answers true when `portName` may not be
    // flashed now.
    bool refuseFlash(const QString &portName);
    // Whether this session may open `portName`, or start a flasher there;
    // the failure says why not.
    Result<void> mayOpen(const QString &portName) const;
    Result<void> mayFlash(const QString &portName) const;
    void onHandshakeWaitOver();
    void applyIdentity(const ReceiveEvent &result);
    void onConfigDone();
    void forgetDevice();
    // Upload.
    void createwidget(DeviceList &list);
    void onRegistered(int upload, const RegistrationResult &result);
    void onConfigDoneWaitOver();
    // Done once both confirmations are in; otherwise the phase says which
    // is awaited.
    void settleUpload();
    // The upload's one end: reported only while it waits.
    void endUpload(const UploadOutcome &outcome);
    // Flashing.
    void onFlasherLine(const QString &line, bool isError);
    void onFlasherEnded();
    void setFlashProgress(int percent);
    void onResetWaitOver();

    void log(const QString &text);
    // A console line of the flasher's (its output, its errors, its exit).
    void logFlasher(const QString &text);
    void updateStep();

    SessionServices m_services;
    SessionTimings m_timings;

    PortHolder m_holder{QStringLiteral("another device session"), {}};
    QString m_logPrefix;
    QString m_portName;
    // The port lent to this session by the registry, and its name.
    SerialLink *m_port = nullptr;
    bool m_holdsPort = false;
    QString m_heldPortName;
    ReceiveState m_receive;
    DeviceIdentity m_identity;
    // The device on the open port has answered since the port was opened.
    bool m_answeredSinceOpen = false;
    // Bumped by every connect (and by dispose), so the key
    // requests still pending from an earlier connect are dropped.
    int m_keyRequestRound = 0;
    QTimer m_handshakeWait;

    bool m_configDone = false;
    bool m_registered = false;
    nlohmann::ordered_json m_fullwidget = nlohmann::ordered_json::object();
    UploadPhase m_uploadPhase = UploadPhase::None;
    // Counts the uploads that wrote their list, so a registration answer
    // of an earlier upload never counts for the current one.
    int m_uploadNumber = 0;
    QTimer m_configDoneWait;

    // Flasher runs started here and not yet ended, the port the last one
    // flashes (the reconnect's port) and its last output line.
    int m_flasherRuns = 0;
    QPointer<FlasherRun> m_flasherRun;
    QString m_flashPortName;
    QString m_lastFlasherLine;
    int m_flashProgress = -1;
    QTimer m_resetWait;

    SessionStep m_step = SessionStep::Idle;
};
