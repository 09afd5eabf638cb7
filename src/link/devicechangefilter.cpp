/*
 * Turns the Windows message about an added or removed COM port into portsChanged(), listening to
 * the application's native events from construction to destruction. On other platforms the filter
 * is installed but reports nothing.
 */
#include "link/devicechangefilter.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>

#include <dbt.h>
#endif

DeviceChangeFilter::DeviceChangeFilter(QObject *parent)
    : QObject(parent)
{
    // The application object must exist by now; the destructor also copes with one that is already
    // gone.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DeviceChangeFilter::~DeviceChangeFilter()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool DeviceChangeFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
#ifdef Q_OS_WIN
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->message != WM_DEVICECHANGE
        || (msg->wParam != DBT_DEVICEARRIVAL && msg->wParam != DBT_DEVICEREMOVECOMPLETE))
        return false;
    // For these two events lParam points to a header whose device type tells ports from other
    // devices.
    const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(msg->lParam);
    if (header && header->dbch_devicetype == DBT_DEVTYP_PORT)
        Q_EMIT portsChanged();
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false; // others may want the message too
}
