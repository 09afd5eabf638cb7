#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Enter (Return, or Enter on the keypad) activates the focused push or tool
// button of the window, as Space does: Qt's buttons take Enter only as the default
// button of a QDialog, and the window's dialogs, drawer and sheet are
// layers of the window, not QDialogs. Buttons of real dialogs (the file
// dialogs) keep Qt's own rule: Enter presses the dialog's default button.
//
// It covers every button under `root`, popup menus opened from there
// included, for as long as it lives (it is a child of `root`).
class EnterActivatesButtons : public QObject
{
    Q_OBJECT
public:
    explicit EnterActivatesButtons(QWidget *root);
    ~EnterActivatesButtons() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool covers(const QWidget *widget) const;

    QPointer<QWidget> m_root;
};
