// The upload as the window shows it: the busy dialog, the messages and the
// done notice for what the session reports.

#include "app/configstate.h"

#include "app/outcometext.h"
#include "app/screen.h"

#include "model/validation.h"

#include <QPointer>

void ConfigState::upload()
{
    m_session.upload(m_deviceList);
    // The build wrote the entries' ids, which the cards show.
    Q_EMIT changed();
}

void ConfigState::IXOAlertloding()
{
    m_loadingOpen = true;
    QPointer<ConfigState> self(this);
    m_screen.openBusy([self] {
        if (!self)
            return;
        self->m_loadingOpen = false;
        Q_EMIT self->changed();
    });
    Q_EMIT changed();
}

void ConfigState::deviceregister(const QStringList &payloads)
{
    m_session.deviceregister(payloads);
}

void ConfigState::onDeviceConfirmed()
{
    // The device's event closes the busy dialog, whatever the server did.
    if (m_loadingOpen)
        m_screen.closeBusy();
    Q_EMIT changed();
}

void ConfigState::onUploadFinished(const UploadOutcome &outcome)
{
    switch (outcome.kind) {
    case UploadOutcome::Kind::Done:
        if (m_loadingOpen)
            m_screen.closeBusy();
        m_screen.showDone();
        break;
    case UploadOutcome::Kind::RefusedByValidation:
        if (outcome.validation == ValidationKind::SamePin) {
            // The screen marks the entries that share a pin until the list changes.
            m_pinClashes = sharedMainPins(m_deviceList);
        }
        m_screen.showMessage(uploadMessage(outcome));
        break;
    case UploadOutcome::Kind::BuildFailed:
    case UploadOutcome::Kind::NotConnected:
    case UploadOutcome::Kind::RegistrationRefused:
    case UploadOutcome::Kind::PortInUse:
        // The busy dialog, if open, stays under the message: the device's
        // event or a tap closes it.
        m_screen.showMessage(uploadMessage(outcome));
        break;
    case UploadOutcome::Kind::SettingsMissing:
    case UploadOutcome::Kind::RegistrationFailed:
    case UploadOutcome::Kind::TimedOut:
    case UploadOutcome::Kind::PortLost:
        if (m_loadingOpen)
            m_screen.closeBusy();
        m_screen.showMessage(uploadMessage(outcome));
        break;
    }
    Q_EMIT changed();
}
