// Firmware flashing: the drawer's Upload Firmware action, the flasher start
// and newdata, which reconnects once the flasher has reset the device.

#include "app/configstate.h"

#include "app/settings.h"
#include "link/flasher.h"
#include "link/flasherlines.h"
#include "link/messages.h"
#include "link/serialport.h"

#include <QDir>
#include <QTimer>

namespace {
// The flasher's line after it has written the firmware and reset the chip.
const QString resetLine = QStringLiteral("Hard resetting via RTS pin...");
// The reset chip needs this long before it answers again.
constexpr int ResetWaitMs = 4000;
} // namespace

void ConfigState::uploadFirmware()
{
    if (portName.isEmpty())
        return;
    // The flasher needs the port. portOpen stays as it is: the drawer keeps
    // showing Disconnect and Refresh.
    if (port && port->isOpen())
        port->close();
    command(portName);
}

void ConfigState::command(const QString &name)
{
    if (!m_services.flasher)
        return;
    const QString program = m_services.settings ? m_services.settings->flasher : QStringLiteral("ixo.exe");
    m_services.flasher->runCommand(program, {QStringLiteral("-port"), name}, QDir::currentPath());
}

void ConfigState::newdata()
{
    if (m_services.messages && m_services.messages->value() == resetLine) {
        const int round = m_resetRound;
        QTimer::singleShot(ResetWaitMs, Qt::PreciseTimer, this, [this, round] {
            if (round != m_resetRound)
                return; // the screen has gone away
            log(QStringLiteral("Hard resetting via RTS pin"));
            m_services.messages->setValue(QStringLiteral("Ready For Config"));
            connect();
            Q_EMIT changed();
        });
        return;
    }
    Q_EMIT changed();
}

void ConfigState::onFlasherOutput(const QString &line)
{
    onFlasherProgress(line);
    if (m_services.messages)
        m_services.messages->setValue(line);
    log(line);
}

void ConfigState::onFlasherProgress(const QString &line)
{
    const std::optional<int> percent = flashPercent(line);
    if (!percent || *percent == flashProgress)
        return;
    flashProgress = *percent;
    Q_EMIT changed();
}
