#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Why a port cannot serve, as far as the system tells. The window's state
// line and the command line both turn it into the same hint with
// portHint().
enum class PortProblemKind {
    None,
    NoPorts,           // the system lists no serial port at all
    Missing,           // the chosen port does not exist
    PermissionRefused, // the system refuses this user the port (Linux)
    Busy,              // another program holds the port
    NoAnswer,          // the port opened, but no device answered the key requests
};

// Whether the kernel can serve one of the boards' USB bridges (Linux).
struct BridgeDriver
{
    enum class State { Loaded, BuiltIn, Available, Absent, Unknown };
    QString families; // "CP210x", or "CH9102, ESP32 built-in USB" when several share a driver
    QString module;   // "cp210x"
    State state = State::Unknown;

    bool operator==(const BridgeDriver &) const = default;
};

struct PortProblem
{
    PortProblemKind kind = PortProblemKind::None;
    QString port; // the port concerned; "" for NoPorts

    // PermissionRefused: the group that owns the port, and whether that
    // group already lists the user (then only a new log-in is missing).
    QString group;
    bool groupListsUser = false;

    // Busy: the program that holds the port, when the system tells.
    qint64 holderPid = 0;
    QString holderProgram;

    // Missing: the ports there are. NoPorts: how many the list hides, and
    // the bridge drivers (empty where the system does not tell).
    QStringList existingPorts;
    int hiddenPorts = 0;
    QList<BridgeDriver> drivers;

    bool operator==(const PortProblem &) const = default;
};

// Where a hint is read: its advice names the controls there (the window's
// "Show all ports", the command line's --all).
enum class HintReader { Window, CommandLine };

// What to do about `problem`, in one or two sentences; "" for None.
QString portHint(const PortProblem &problem, HintReader reader);
