#pragma once

#include "app/devicesession.h"
#include "link/porthint.h"
#include "model/deviceentry.h"
#include "model/payload.h"
#include "model/pinclash.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

class AppServices;
class Screen;
class SerialLink;

// The working state of the main screen and the operations that carry the
// program's logic. It knows no widgets: it reaches the screen through
// Screen and tells it to rebuild through changed(). The device on the chosen
// port is one DeviceSession; this class turns what the session reports into
// the screen's texts and dialogs. Its fields change only through its
// operations.
class ConfigState : public QObject
{
    Q_OBJECT
public:
    // The services and the screen are owned by the caller and outlive the
    // state.
    ConfigState(AppServices &services, Screen &screen, const SessionTimings &timings = {},
                QObject *parent = nullptr);
    ~ConfigState() override;

    // --- Fields, in declaration order -----------------------------------
    bool loadingOpen() const { return m_loadingOpen; }
    const QString &ct() const { return m_session.identity().ct; }
    const QString &mac() const { return m_session.identity().mac; }
    const QString &deviceId() const { return m_session.identity().deviceId; }
    const QString &deviceKey() const { return m_session.identity().deviceKey; }
    const DeviceList &deviceList() const { return m_deviceList; }
    bool configDone() const { return m_session.configDone(); }
    bool registered() const { return m_session.registered(); }
    bool keyReceived() const { return m_session.identity().keyReceived; }
    const QStringList &ports() const { return m_ports; }
    bool portOpen() const { return m_portOpen; }
    SerialLink *port() const { return m_session.port(); }
    const QString &portName() const { return m_portName; }
    const QString &rxBuffer() const { return m_session.receiveState().buffer; }
    int rxParts() const { return m_session.receiveState().parts; }
    bool rxCollecting() const { return m_session.receiveState().collecting; }
    const QString &portState() const { return m_portState; }
    bool paletteOpen() const { return m_paletteOpen; }
    // The widget description from its build until its registration request
    // has ended; an empty object otherwise.
    const nlohmann::ordered_json &fullwidget() const { return m_session.fullwidget(); }
    // Progress of a running flasher, 0 to 100, or -1 when none is known.
    int flashProgress() const { return m_session.flashProgress(); }
    const DeviceSession &session() const { return m_session; }
    // The drawer offers the hidden on-board ports too.
    bool showAllPorts() const { return m_showAllPorts; }
    // Why the port cannot serve, for the hint beside portState; kind None
    // while all is well.
    const PortProblem &portProblem() const { return m_portProblem; }

    // --- Lifecycle -------------------------------------------------------
    void init();
    void dispose();

    // --- Device list -----------------------------------------------------
    void callback(const QString &rowJson);            // add from a palette row
    void Callback(const QString &data, int position); // replace a payload text
    void changetimerremove(int position);             // remove an entry
    // Replaces the whole list (a loaded file): positions held by an open
    // editor no longer name the entries it was opened for.
    void replaceDeviceList(DeviceList list);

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
    // Fails only when an open port refused the bytes.
    Result<void> send(const QString &text);
    // The receive handler: one chunk from the device.
    void onChunk(const QByteArray &chunk);

    // --- Flashing --------------------------------------------------------
    void uploadFirmware();
    void command(const QString &portName);
    void newdata();

    // --- Upload ----------------------------------------------------------
    void upload();
    void IXOAlertloding();
    void deviceregister(const QStringList &payloads);

    // --- Files -----------------------------------------------------------
    void save();
    void pickFile();
    // Loads the .ixo file at `path` (the open dialog's answer, or a file
    // named at start).
    void loadFile(const QString &path);

    // --- Entry properties ------------------------------------------------
    void setIcon(int position, int index);
    void applyName(int position, const QString &name);
    void applyAnalog(int position, Payload payload, const QString &name, const QString &min,
                     const QString &max, int kind);
    void applySerialSensor(int position, const Payload &payload, const QString &name,
                           const QString &min, const QString &max, const QString &unit,
                           const QString &step, const QString &vari);

    void togglePalette();

    // The main pins the last upload refused because entries share them;
    // empty again at the next change of the list, which may have mended it.
    const QList<SharedPin> &pinClashes() const { return m_pinClashes; }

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
    // After every change of the list: clears what was found for the list
    // before it, then asks the screen to rebuild.
    void listEdited();
    void onPortChanged(const PortEvent &event);
    void onDeviceConfirmed();
    void onUploadFinished(const UploadOutcome &outcome);
    void onFlashFinished(const FlashOutcome &outcome);
    void onConnectFinished(const ConnectOutcome &outcome);
    void onStepChanged(SessionStep step);
    void takePortList();
    void clearOpenProblem();
    QStringList extraPorts() const;

    AppServices &m_services;
    Screen &m_screen;
    DeviceSession m_session;

    bool m_loadingOpen = false;
    DeviceList m_deviceList;
    QStringList m_ports;
    bool m_portOpen = false;
    QString m_portName;
    QString m_portState;
    // What the port state said before a flasher took the port.
    std::optional<QString> m_portStateBeforeFlash;
    bool m_paletteOpen = false;
    bool m_showAllPorts = false;
    PortProblem m_portProblem;
    QList<SharedPin> m_pinClashes;
    // Bumped by every file load; a large file decoded on a worker thread
    // replaces the list only when no later load has started since.
    int m_loadRound = 0;
};
