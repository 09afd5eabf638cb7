#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Windows: tells when a COM port arrives or goes. Windows announces it to
// the program's top-level windows as WM_DEVICECHANGE, so this works where
// the program has a window; the command line polls instead.
class DeviceChangeFilter : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit DeviceChangeFilter(QObject *parent = nullptr);
    ~DeviceChangeFilter() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void portsChanged();
};
