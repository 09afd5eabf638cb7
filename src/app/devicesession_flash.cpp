// The flasher run of a device session: it releases the port, follows the
// flasher's lines and reconnects once the flasher has reset the device.

#include "app/devicesession.h"

#include "app/console.h"
#include "app/flashernotice.h"
#include "app/outcometext.h"
#include "app/settings.h"
#include "link/flasher.h"
#include "link/flasherlines.h"
#include "link/portregistry.h"

#include <QDir>

namespace {
// The flasher's line after it has written the firmware and reset the chip.
const QString resetLine = QStringLiteral("Hard resetting via RTS pin...");
// What the last line counts as once the reset wait is over.
const QString readyLine = QStringLiteral("Ready For Config");
} // namespace

Result<void> DeviceSession::mayFlash(const QString &portName) const
{
    if (flashInProgress())
        return Failure{flashInProgressText(m_flashPortName)};
    if (const std::optional<PortRefusal> refused = m_services.ports.flasherRefusal(portName, this))
        return Failure{portRefusalText(*refused)};
    return {};
}

bool DeviceSession::refuseFlash(const QString &portName)
{
    const Result<void> may = mayFlash(portName);
    if (may)
        return false;
    log(may.error().reason);
    Q_EMIT flashFinished({FlashOutcome::Kind::Refused, 0, may.error().reason});
    return true;
}

void DeviceSession::flash(const QString &portName, const QStringList &extraArguments)
{
    if (refuseFlash(portName))
        return;
    // The flasher needs the port: the one held is closed (runFlasher gives
    // it back when it is another). The identity stays: the same device
    // comes back after the flash.
    if (portIsOpen())
        m_port->close();
    m_handshakeWait.stop();
    runFlasher(portName, extraArguments);
}

void DeviceSession::runFlasher(const QString &portName, const QStringList &extraArguments)
{
    if (refuseFlash(portName))
        return;
    m_flashPortName = portName;
    FlasherRun *run = m_services.flasher.runCommand(m_services.settings.flasher, QStringList{QStringLiteral("-port"), portName} + extraArguments,
                                                    QDir::currentPath());
    // The port is this session's until it is given back, and the flasher's
    // to write until it resets the device or ends.
    if (holdsOtherPort(portName))
        releasePort();
    m_services.ports.flasherStarted(portName, this, m_holder, run);
    m_holdsPort = true;
    m_heldPortName = portName;
    m_flasherRun = run;
    ++m_flasherRuns;
    QObject::connect(run, &FlasherRun::outputLine, this, [this](const QString &line) { onFlasherLine(line, false); });
    QObject::connect(run, &FlasherRun::errorLine, this, [this](const QString &line) { onFlasherLine(line, true); });
    QObject::connect(run, &FlasherRun::problem, this,
                     [this](const QString &text) { logFlasher(QStringLiteral("Error: ") + text); });
    QObject::connect(run, &FlasherRun::exited, this, [this](int exitCode) {
        logFlasher(QStringLiteral("Process exited with code ") + QString::number(exitCode));
        onFlasherEnded();
        Q_EMIT flashFinished({FlashOutcome::Kind::Exited, exitCode, {}});
    });
    QObject::connect(run, &FlasherRun::startFailed, this, [this](const QString &reason) {
        logFlasher(QStringLiteral("Error: ") + flasherNotStartedText(m_services.settings.flasher, reason));
        onFlasherEnded();
        Q_EMIT flashFinished({FlashOutcome::Kind::CouldNotStart, 0, reason});
    });
    updateStep();
}

void DeviceSession::stopFlasher()
{
    if (m_flasherRun)
        m_flasherRun->stop(m_timings.flasherStopGraceMs);
}

void DeviceSession::onFlasherEnded()
{
    --m_flasherRuns;
    if (m_flasherRuns == 0)
        setFlashProgress(-1);
    updateStep();
}

void DeviceSession::onFlasherLine(const QString &line, bool isError)
{
    // The progress comes on either stream, depending on the flasher.
    if (const std::optional<int> percent = flashPercent(line))
        setFlashProgress(*percent);
    if (isError) {
        logFlasher(QStringLiteral("Error: ") + line);
        return;
    }
    Q_EMIT flasherOutput(line);
    logFlasher(line);
    // A line repeated does not count again, as Messages notifies only on a
    // change of its value.
    const bool reset = line == resetLine && m_lastFlasherLine != resetLine;
    m_lastFlasherLine = line;
    if (reset) {
        m_resetWait.start(m_timings.resetWaitMs);
        updateStep();
    }
}

void DeviceSession::logFlasher(const QString &text)
{
    const QString line = m_logPrefix + text;
    m_services.console.line(line, Console::Source::Flasher);
    Q_EMIT lineLogged(line);
}

void DeviceSession::setFlashProgress(int percent)
{
    if (percent == m_flashProgress)
        return;
    m_flashProgress = percent;
    Q_EMIT flashProgressChanged(percent);
}

void DeviceSession::onResetWaitOver()
{
    log(QStringLiteral("Hard resetting via RTS pin"));
    m_lastFlasherLine = readyLine;
    // The flasher may still be ending; the port is free again all the same.
    m_services.ports.flasherResetDevice(m_flashPortName);
    Q_EMIT flashFinished({FlashOutcome::Kind::Reset, 0, {}});
    openPort(m_flashPortName);
}
