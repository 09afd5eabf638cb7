#pragma once

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class ConfigState;
class ElidedLabel;
class ObservableText;
class QCheckBox;
class QLabel;

class QProgressBar;

// The drawer's port drop-down: shows the chosen port name (empty while none
// is chosen) and marks no item. Opening it first refreshes the port list.
// A screen reader finds a drop-down named "Serial port" whose value is the
// chosen port.
class PortDropDown : public QPushButton
{
    Q_OBJECT
public:
    explicit PortDropDown(ConfigState &state, QWidget *parent = nullptr);
    QMenu *menu() const { return m_menu; }
    // Ports came or went: an open menu shows the list as it is now.
    void refreshMenu();
    // Shows `name` as the chosen port.
    void setCurrent(const QString &name);

private:
    void open();
    void fillMenu();

    ConfigState &m_state;
    QPointer<QMenu> m_menu;
};

// The drawer of the main screen: the serial connection and the device's
// identity. It shows the state's fields and calls its operations; refresh()
// redraws it from the state.
class Drawer : public QWidget
{
    Q_OBJECT
public:
    Drawer(ConfigState &state, ObservableText &messages, QWidget *parent = nullptr);

    void refresh();
    QSize sizeHint() const override { return {304, 800}; }

Q_SIGNALS:
    void logRequested();

private:
    ConfigState &m_state;
    ObservableText &m_messages;
    PortDropDown *m_ports;
    QCheckBox *m_showAllPorts;
    QPushButton *m_connect;
    QPushButton *m_disconnect;
    QPushButton *m_refresh;
    QWidget *m_closedButtons; // Connect
    QWidget *m_openButtons;   // Disconnect and Refresh
    QPushButton *m_firmware;
    ElidedLabel *m_portState;
    QLabel *m_portHint;
    ElidedLabel *m_inState;
    QProgressBar *m_progress;
    QLabel *m_mac;
    QLabel *m_deviceId;
};
