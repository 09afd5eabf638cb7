/*
 * Puts a PortProblem into words of advice for the user. portHint() chooses by the problem's kind
 * and leaves the two longer cases, no ports and refused permission, to helpers. Empty fields
 * select more general wording, so partly known facts still give whole sentences. The text depends
 * on the arguments alone: the system is not asked and no state is kept. The reader matters only
 * where hidden ports are mentioned.
 */
#include "link/porthint.h"

namespace {

// An Unknown state gives an empty text, which noPortsHint() takes as the sign to leave that driver
// out.
QString driverState(const BridgeDriver &driver)
{
    switch (driver.state) {
    case BridgeDriver::State::Loaded:
        return QStringLiteral("loaded");
    case BridgeDriver::State::BuiltIn:
        return QStringLiteral("built in");
    case BridgeDriver::State::Available:
        return QStringLiteral("not loaded (sudo modprobe ") + driver.module + QLatin1Char(')');
    case BridgeDriver::State::Absent:
        return QStringLiteral("missing from this system (") + driver.module + QLatin1Char(')');
    case BridgeDriver::State::Unknown:
        break;
    }
    return {};
}

QString noPortsHint(const PortProblem &problem, HintReader reader)
{
    QString hint = QStringLiteral("No serial port found. Check that the USB cable carries data (a charge-only"
                                  " cable powers the board but shows no port) and that this system has the driver"
                                  " of the board's USB bridge");
    QStringList drivers;
    for (const BridgeDriver &driver : problem.drivers) {
        const QString state = driverState(driver);
        if (!state.isEmpty())
            drivers << driver.families + QStringLiteral(": ") + state;
    }
    // Known states give, for example, ": CP210x: loaded; CH340: built in." With no driver to
    // report, because the list is empty or each state is Unknown, the general bridge names end the
    // sentence instead.
    hint += drivers.isEmpty() ? QStringLiteral(" (CP210x, CH340).")
                              : QStringLiteral(": ") + drivers.join(QStringLiteral("; ")) + QLatin1Char('.');
    if (problem.hiddenPorts <= 0)
        return hint;
    // The number decides the noun, the verb and the closing pronoun: 3 gives "3 on-board ports are
    // hidden; add --all to list them." on the command line.
    const bool one = problem.hiddenPorts == 1;
    hint += one ? QStringLiteral(" 1 on-board port is hidden")
                : QStringLiteral(" %1 on-board ports are hidden").arg(problem.hiddenPorts);
    if (reader == HintReader::CommandLine)
        hint += one ? QStringLiteral("; add --all to list it.") : QStringLiteral("; add --all to list them.");
    else
        hint += one ? QStringLiteral("; show all ports to see it.") : QStringLiteral("; show all ports to see them.");
    return hint;
}

// The group that owns the port is named to be joined, except root: that
// would give the user the whole system, so the port needs a group instead.
QString permissionHint(const PortProblem &problem)
{
    // An empty group means that the lookup failed; dialout is the usual owner of serial ports on
    // many Linux systems.
    const QString group = problem.group.isEmpty() ? QStringLiteral("dialout") : problem.group;
    // Tested before the membership, so that a user already listed in root is not simply told to
    // log in again.
    if (group == QLatin1StringView("root")) {
        return QStringLiteral("You may not open ") + problem.port
               + QStringLiteral(": it belongs to the group root, and joining root would give you the whole system."
                                " Ask the administrator to give serial ports to the group dialout (a udev rule with"
                                " GROUP=\"dialout\", MODE=\"0660\"), then join that group.");
    }
    // A session keeps the groups it got at log-in, so running usermod again would not help this
    // user.
    if (problem.groupListsUser) {
        return QStringLiteral("You may not open ") + problem.port + QStringLiteral(" yet: you were added to the group ")
               + group + QStringLiteral(" after you logged in. Log out and in again.");
    }
    // The "a" in -aG matters: without it usermod would replace the user's other supplementary
    // groups instead of adding one.
    return QStringLiteral("You may not open ") + problem.port + QStringLiteral(": it belongs to the group ") + group
           + QStringLiteral(". Run: sudo usermod -aG ") + group + QStringLiteral(" $USER, then log out and in again.");
}

} // namespace

QString portHint(const PortProblem &problem, HintReader reader)
{
    switch (problem.kind) {
    case PortProblemKind::None:
        return {};
    case PortProblemKind::NoPorts:
        return noPortsHint(problem, reader);
    case PortProblemKind::Missing:
        if (problem.existingPorts.isEmpty())
            return QStringLiteral("There is no port ") + problem.port + QStringLiteral(", nor any other port.");
        return QStringLiteral("There is no port ") + problem.port + QStringLiteral(". Ports there are: ")
               + problem.existingPorts.join(QStringLiteral(", ")) + QLatin1Char('.');
    case PortProblemKind::PermissionRefused:
        return permissionHint(problem);
    case PortProblemKind::Busy:
        // Either fact is enough to name the holder: PID 1234 without a name gives "a program (PID
        // 1234)", a name without a PID stands alone.
        if (!problem.holderProgram.isEmpty() || problem.holderPid > 0) {
            const QString program = problem.holderProgram.isEmpty() ? QStringLiteral("a program") : problem.holderProgram;
            const QString pid = problem.holderPid > 0 ? QStringLiteral(" (PID %1)").arg(problem.holderPid) : QString();
            return QStringLiteral("Another program holds ") + problem.port + QStringLiteral(": ") + program + pid
                   + QStringLiteral(". Close it and try again.");
        }
        // With neither fact, as diagnoseOpenFailure() reports it on Windows, the hint lists likely
        // kinds of holder instead.
        return QStringLiteral("Another program holds ") + problem.port
               + QStringLiteral(" (a serial monitor, a flasher, another IXO Config). Close it and try again.");
    case PortProblemKind::NoAnswer:
        return problem.port + QStringLiteral(" opened, but no device answered. Check that the board is powered and not"
                                             " held in its flashing mode (release BOOT, press RESET), then try again.");
    }
    // Each case above returns, so only a kind that the switch does not list gets here and yields
    // no hint.
    return {};
}
