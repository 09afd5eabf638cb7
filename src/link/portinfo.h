#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What sits behind a serial port in the system's device tree.
enum class PortBus {
    None,     // nothing: a virtual terminal, a pseudo-terminal, a name from the settings
    Usb,      // a USB device: an adapter or a board's own USB port
    Platform, // a serial controller of the machine's own chip (a SoC UART)
    Other,    // another bus, such as the legacy UARTs a PC's firmware announces
};

// One serial port as the system describes it.
struct PortInfo
{
    QString name;     // the port name the selector stores: "ttyUSB0", "COM3", or an extraPorts entry
    QString location; // the path to open: "/dev/ttyUSB0"
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    PortBus bus = PortBus::None;
    bool fromSettings = false; // named in extraPorts

    bool operator==(const PortInfo &) const = default;
};

// Whether hidden ports are offered too.
enum class PortChoice {
    Usual, // without legacy on-board ports that have no device behind them
    All,
};

// A recognised USB-serial bridge: most likely a board of this tool.
bool isLikelyBoard(const PortInfo &port);
// A USB device of any kind: an adapter, a board's USB port, a modem...
bool isUsbPort(const PortInfo &port);
// A PC's legacy on-board port ("ttyS0") with neither a USB nor a platform
// device behind it: listed by every PC, almost never the board.
bool isLegacyOnboard(const PortInfo &port);

// "10c4:ea60", or "" without USB identifiers.
QString portUsbId(const PortInfo &port);
// Which adapter this is: the bridge table's name, else what the adapter
// says of itself, else its maker; "" when nothing is known.
QString portAdapter(const PortInfo &port);
// "ttyUSB0 — CP210x USB to UART (10c4:ea60)", or the bare name when nothing
// is known of it.
QString portLabel(const PortInfo &port);

// The offered list: likely boards first, then the other ports of the
// system, then the extraPorts the system does not list, in their order.
// Within a group ports go by name, numbers counted (ttyUSB2 before
// ttyUSB10). Legacy on-board ports are left out for PortChoice::Usual
// unless extraPorts names them.
QList<PortInfo> arrangePorts(const QList<PortInfo> &system, const QStringList &extraPorts, PortChoice choice);

// Names of `ports` as the drop-down holds them: with no port at all, the one
// empty name "".
QStringList offeredNames(const QList<PortInfo> &ports);
