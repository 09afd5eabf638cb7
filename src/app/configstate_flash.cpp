// Firmware flashing as the window shows it: the drawer's Upload Firmware
// action and newdata, the listener of the flasher's last line (Messages).

#include "app/configstate.h"

#include "app/appservices.h"
#include "app/screen.h"

void ConfigState::uploadFirmware()
{
    if (m_portName.isEmpty())
        return;
    // The session releases the port for the flasher. portOpen stays as it
    // is: the drawer keeps showing Disconnect and Refresh.
    m_session.flash(m_portName);
}

void ConfigState::command(const QString &portName)
{
    m_session.runFlasher(portName);
}

void ConfigState::newdata()
{
    Q_EMIT changed();
}

void ConfigState::onFlashFinished(const FlashOutcome &outcome)
{
    // After the flasher's reset the session reconnects; the drawer says the
    // device is ready for its configuration.
    if (outcome.kind == FlashOutcome::Kind::Refused) {
        log(outcome.reason);
        m_screen.showMessage(outcome.reason);
        return;
    }
    if (outcome.kind == FlashOutcome::Kind::Reset) {
        m_services.messages.setValue(QStringLiteral("Ready For Config"));
        Q_EMIT changed();
    }
}
