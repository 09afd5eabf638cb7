#pragma once

#include "ui/porttilestate.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>

class QLabel;
class QLineEdit;
class QProgressBar;

// One port of the production line, large enough to read from across the
// bench: its name, the step of its board, the board's id and MAC, the time
// the board has taken, and its end in colour with the reason and what to do
// next. The words carry everything the colour does.
//
// F2, Enter or a double click renames the port ("slot 1"); Enter keeps the
// name, Escape leaves it. The arrow keys ask for the neighbouring tile.
class PortTile : public QFrame
{
    Q_OBJECT
public:
    explicit PortTile(const QString &port, QWidget *parent = nullptr);

    const PortTileState &state() const { return m_state; }
    const QString &port() const { return m_state.port; }

    void setName(const QString &name);
    // The port has no board at work: waiting for one, absent, queued or in
    // use (`detail` says why). The last board's end stays below.
    void showIdle(TileActivity activity, const QString &detail = {});
    // A board has come: its clock starts.
    void startBoard();
    // The board's progress.
    void showProgress(TileActivity activity, int flashPercent, const QString &detail, const QString &deviceId,
                      const QString &mac);
    // The board has ended: its clock stops, and the tile lights up briefly.
    void endBoard(const TileEnd &end, const QString &deviceId, const QString &mac);

    // How long the board has taken (the whole of it once ended); none
    // before the first board.
    std::optional<qint64> elapsedMs() const;
    // Shows the elapsed time again; the view calls it every second.
    void tick();

    // Whether the end's brief highlight shows now.
    bool cueShowing() const { return m_cue.isActive(); }
    static constexpr int cueMs = 1500;

    // The tile in words: its step or end, the board and its time.
    QString spokenText() const;

    void startRename();
    QLineEdit *renameEdit() const { return m_rename; }

Q_SIGNALS:
    void renamed(const QString &port, const QString &name);
    // An arrow key: the tile in that direction should take the focus.
    void neighbourRequested(Qt::Key key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    // `keep`: the name typed holds; `refocus`: the tile takes the focus back
    // (a key ended the edit, not a click elsewhere).
    void finishRename(bool keep, bool refocus);
    QString lastBoardText() const;
    QRgb fill() const;
    QRgb textColour() const;

    PortTileState m_state;
    QElapsedTimer m_clock;
    bool m_clockRuns = false;
    QTimer m_cue;

    QLabel *m_title;
    QLabel *m_portLabel;
    QLabel *m_elapsed;
    QLabel *m_step;
    QProgressBar *m_progress;
    QLabel *m_detail;
    QLabel *m_device;
    QLineEdit *m_rename;
};
