#pragma once

#include "link/porthint.h"
#include "model/deviceentry.h"
#include "model/payload.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

class Console;
struct IxoList;
class Screen;
class SerialLink;
class PortRegistry;
class PortWatcher;
class RegistrationClient;
class FlasherRunner;
class ObservableText;
struct Settings;

// The working state of the main screen and the operations that carry the
// program's logic. It knows no widgets: it reaches the screen through
// Screen and tells it to rebuild through changed().
class ConfigState : public QObject
{
    Q_OBJECT
public:
    // The services the state works with; all are owned by the caller and
    // outlive the state.
    struct Services
    {
        Console *console = nullptr;
        Screen *screen = nullptr;
        const Settings *settings = nullptr;
        PortRegistry *ports = nullptr;
        PortWatcher *portWatcher = nullptr; // the system's ports as they come and go
        RegistrationClient *registration = nullptr;
        FlasherRunner *flasher = nullptr;
        ObservableText *messages = nullptr; // the flasher's last line ("Messages")
    };

    explicit ConfigState(const Services &services, QObject *parent = nullptr);
    ~ConfigState() override;

    // --- Fields, in declaration order -----------------------------------
    bool loadingOpen = false;
    QString ct = QStringLiteral("ESP8266");
    QString mac;
    QString deviceId;
    QString deviceKey;
    DeviceList deviceList;
    bool configDone = false;
    bool registered = false;
    bool keyReceived = false;
    QStringList ports;
    bool portOpen = false;
    SerialLink *port = nullptr;
    QString portName;
    QString rxBuffer;
    int rxParts = 0;
    bool rxCollecting = false;
    QString portState;
    bool paletteOpen = false;

    // The widget description from its build until its registration request
    // has ended; an empty object otherwise.
    nlohmann::ordered_json fullwidget = nlohmann::ordered_json::object();

    // Progress of a running flasher, 0 to 100, or -1 when none is known.
    int flashProgress = -1;

    // The drawer offers the hidden on-board ports too.
    bool showAllPorts = false;
    // Why the port cannot serve, for the hint beside portState; kind None
    // while all is well.
    PortProblem portProblem;

    // File cipher key (32 bytes) and initialisation vector (16 bytes), the
    // same for every file of the installation.
    static inline QByteArray key;
    static inline QByteArray iv;

    // --- Lifecycle -------------------------------------------------------
    void init();
    void dispose();

    // --- Device list -----------------------------------------------------
    void callback(const QString &rowJson);            // add from a palette row
    void Callback(const QString &data, int position); // replace a payload text
    void changetimerremove(int position);             // remove an entry

    // --- Serial link -----------------------------------------------------
    void getPortsAndOpen();
    void setShowAllPorts(bool all);
    // "ttyUSB0 — CP210x USB to UART (10c4:ea60)" for a port of `ports`; the
    // bare name when nothing is known of it.
    QString portLabelOf(const QString &name) const;
    void choosePort(const QString &name);
    void connect();
    void close();
    void refresh(); // the drawer's Refresh: clears mac and deviceId, then asks again
    // Answers false only when an open port refused the bytes.
    bool send(const QString &text);
    void onChunk(const QByteArray &chunk);

    // --- Flashing --------------------------------------------------------
    void uploadFirmware();
    void command(const QString &portName);
    void newdata();

    // --- Upload ----------------------------------------------------------
    void upload();
    void IXOAlertloding();
    void createwidget();
    void deviceregister(const QStringList &payloads);

    // --- Files -----------------------------------------------------------
    void save();
    void pickFile();

    // --- Entry properties ------------------------------------------------
    void setIcon(int position, int index);
    void applyName(int position, const QString &name);
    void applyAnalog(int position, Payload payload, const QString &name, const QString &min,
                     const QString &max, int kind);
    void applySerialSensor(int position, const Payload &payload, const QString &name,
                           const QString &min, const QString &max, const QString &unit,
                           const QString &step, const QString &vari);

    void togglePalette();

    // Writes one console line.
    void log(const QString &text);

Q_SIGNALS:
    // Every change of a field asks the screen to rebuild.
    void changed();
    // A device's "getkey" answer has set ct, deviceKey, deviceId and mac.
    void keyAnswered();
    // A loaded file has replaced the whole device list: positions held by
    // an open editor no longer name the entries it was opened for.
    void deviceListReplaced();

private:
    void loadFile(const QString &path);
    void applyLoadedFile(IxoList loaded);
    void sendKeyRequests(int round, int remaining);
    void onPortFailed(SerialLink *failedPort, const QString &reason);
    void takePortList();
    void clearOpenProblem();
    void checkAnswered(int round);
    QStringList extraPorts() const;
    void onFlasherOutput(const QString &line);
    void onFlasherProgress(const QString &line);

    Services m_services;
    // Bumped by every connect (and by dispose), so the key requests still
    // pending from an earlier connect are dropped.
    int m_keyRequestRound = 0;
    // Bumped by dispose, so a reset wait still pending does not reconnect.
    int m_resetRound = 0;
    // The connect round whose key requests a device has answered.
    int m_answeredRound = 0;
    // Bumped by every file load; a large file decoded on a worker thread
    // replaces the list only when no later load has started since.
    int m_loadRound = 0;
};
