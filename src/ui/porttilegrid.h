#pragma once

#include "app/provisioningrun.h"
#include "ui/porttilestate.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class LinePreferences;
class PortTile;
class QGridLayout;

// The tiles of a production run, one per port in the order the run found
// them, in as many columns as the width holds. It follows the run: the
// ports' slots, each job's steps and each board's end. The arrow keys move
// between the tiles; a tile renamed keeps its name in the preferences.
class PortTileGrid : public QWidget
{
    Q_OBJECT
public:
    explicit PortTileGrid(LinePreferences &preferences, QWidget *parent = nullptr);

    // Shows `run`'s ports from now on (the tiles of an earlier run go).
    void follow(const ProvisioningRun &run);
    // A tile for each port the run knows now, in its slot (the ports given
    // by name are known from its start, before any of them changes).
    void showPorts();
    // The run is being aborted: the boards that end now were stopped.
    void setAborting(bool aborting) { m_aborting = aborting; }

    PortTile *tile(const QString &port) const { return m_tiles.value(port); }
    const QList<PortTile *> &tiles() const { return m_order; }
    // Boards at work now.
    int boardsRunning() const;

    static constexpr int minTileWidth = 340;

Q_SIGNALS:
    // A board's end is shown on its tile.
    void boardEnded(const QString &port, const TileEnd &end);
    // A tile could not keep its new name (the settings file).
    void problem(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PortTile *tileFor(const QString &port);
    void onSlotChanged(const QString &port, PortSlot slot);
    void onJobStarted(ProvisionJob *job);
    void showJob(const ProvisionJob &job);
    void onDeviceEnded(const JobEnd &end);
    void moveFocus(PortTile *from, Qt::Key key);
    void arrange();
    int columns() const;
    void tick();

    LinePreferences &m_preferences;
    const ProvisioningRun *m_run = nullptr;
    QGridLayout *m_grid;
    QHash<QString, PortTile *> m_tiles;
    QList<PortTile *> m_order;
    QHash<QString, QPointer<const ProvisionJob>> m_jobs;
    QTimer m_ticker;
    int m_arrangedColumns = 0;
    bool m_aborting = false;
};

// The activity a job's step shows.
TileActivity tileActivity(const ProvisionJob &job);
