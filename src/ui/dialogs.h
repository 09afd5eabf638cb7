#pragma once

#include <QWidget>

#include <functional>

class QTimer;
class Route;
class RouteHost;

// The common dialogs. Each opens over `host` and returns at once with its
// route; nobody waits for a dialog to close. All of them also close on a tap
// outside them and on Escape.

// A message, a rule and an "Ok" button that closes it.
Route *IXOAlertDialogempty(RouteHost &host, const QString &message);
// The "Uploading Done!" notice.
Route *IXOAlertDialogdonewait(RouteHost &host);
// The busy dialog: a spinner over a clear barrier. `closed` runs once when the
// route completes, whatever closed it.
Route *openBusyDialog(RouteHost &host, std::function<void()> closed);
// The remove dialog of a device card: only a red remove button over a clear
// barrier. Pressing the button closes the dialog and then runs `remove`.
// `entry` names the card it removes (cardLabel()): the button sits at the
// window's centre, maybe over another card, so its tooltip and what a screen
// reader reads say which entry goes.
Route *openRemoveDialog(RouteHost &host, const QString &entry, std::function<void()> remove);

// An indeterminate circular progress spinner in IxoTextColor. It turns only
// while it is shown. A screen reader finds it as a busy progress bar.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};
