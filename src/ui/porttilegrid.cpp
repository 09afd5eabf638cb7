/*
 * Keeps one tile for each port of a provisioning run and arranges the tiles in as many columns as
 * fit. follow() connects to a run and drops the tiles of the one before; from then on the run's
 * signals create and change tiles through tileFor(). Jobs at work are held in m_jobs by port and
 * shown by showJob(), both on their own signals and on each tick. The end of a board comes
 * separately through onDeviceEnded(), which removes the job and passes the result on with
 * boardEnded().
 */
#include "ui/porttilegrid.h"

#include "app/linepreferences.h"
#include "ui/accessibility.h"
#include "ui/porttile.h"

#include <QGridLayout>
#include <QResizeEvent>

TileActivity tileActivity(const ProvisionJob &job)
{
    // Tested before the step, because a restarting job still reports some step, which would
    // otherwise be shown.
    if (job.restarting())
        return TileActivity::Restarting;
    switch (job.step()) {
    case JobStep::Identifying:
        return TileActivity::Identifying;
    case JobStep::Waiting:
        return TileActivity::WaitingForClaim;
    case JobStep::Flashing:
        return TileActivity::Flashing;
    case JobStep::Uploading:
        return TileActivity::Uploading;
    case JobStep::Registering:
        return TileActivity::Registering;
    case JobStep::Ended:
        return TileActivity::Ended;
    }
    return TileActivity::Identifying;
}

PortTileGrid::PortTileGrid(LinePreferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_grid(new QGridLayout(this))
{
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("productionTiles"));
    setAccessibleName(QStringLiteral("Ports and their boards"));
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    // Elapsed times, and a restart after the flash (which no signal tells).
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &PortTileGrid::tick);
}

// Starts over for another run. Deleting the tiles also cuts the job connections made in
// onJobStarted(), as a tile is their context object; the containers are cleared because their
// pointers are then invalid. No tile is made here: that is left to showPorts() and the run's
// signals.
void PortTileGrid::follow(const ProvisioningRun &run)
{
    if (m_run)
        disconnect(m_run, nullptr, this, nullptr);
    qDeleteAll(m_order);
    m_order.clear();
    m_tiles.clear();
    m_jobs.clear();
    m_arrangedColumns = 0;
    m_aborting = false;
    m_run = &run;
    connect(&run, &ProvisioningRun::portSlotChanged, this, &PortTileGrid::onSlotChanged);
    connect(&run, &ProvisioningRun::jobStarted, this, &PortTileGrid::onJobStarted);
    connect(&run, &ProvisioningRun::deviceEnded, this, &PortTileGrid::onDeviceEnded);
    // The run may be destroyed before the grid. Clearing m_run makes showPorts() return early and
    // onSlotChanged() do without the run.
    connect(&run, &QObject::destroyed, this, [this] {
        m_run = nullptr;
        m_ticker.stop();
    });
    connect(&run, &ProvisioningRun::finished, this, [this] { m_ticker.stop(); });
    m_ticker.start();
}

// Fills in the ports no signal has named yet. Ports that have a tile are skipped, so what their
// signals have shown stays.
void PortTileGrid::showPorts()
{
    if (!m_run)
        return;
    for (const QString &port : m_run->ports()) {
        if (!m_tiles.contains(port))
            onSlotChanged(port, m_run->slot(port));
    }
}

int PortTileGrid::boardsRunning() const
{
    int running = 0;
    // Adds 1 for each job that still exists and has not ended; the pointer is tested first because
    // a job may be deleted while its entry remains.
    for (const QPointer<const ProvisionJob> &job : m_jobs)
        running += !job.isNull() && job->step() != JobStep::Ended;
    return running;
}

// Creates the tile on first use. m_order keeps the order of creation, which sets the place in the
// grid, the focus chain and the arrow keys' steps.
PortTile *PortTileGrid::tileFor(const QString &port)
{
    if (PortTile *tile = m_tiles.value(port))
        return tile;
    auto *tile = new PortTile(port, this);
    tile->setName(m_preferences.portName(port));
    m_tiles.insert(port, tile);
    m_order << tile;
    connect(tile, &PortTile::renamed, this, [this](const QString &renamedPort, const QString &name) {
        if (const Result<void> kept = m_preferences.setPortName(renamedPort, name); !kept)
            Q_EMIT problem(kept.error().reason);
    });
    connect(tile, &PortTile::neighbourRequested, this, [this, tile](Qt::Key key) { moveFocus(tile, key); });
    // The focus chain follows the tiles' order.
    if (m_order.size() > 1)
        setTabOrder(m_order[m_order.size() - 2], tile);
    arrange();
    tile->show();
    return tile;
}

void PortTileGrid::onSlotChanged(const QString &port, PortSlot slot)
{
    PortTile *tile = tileFor(port);
    switch (slot) {
    case PortSlot::Absent:
        // A port given by name that is not there says so; a USB port of a
        // run that follows them all waits for its next board.
        if (m_run && m_run->givenPorts())
            return tile->showIdle(TileActivity::Absent, portAbsentText(port));
        return tile->showIdle(TileActivity::WaitingForBoard);
    case PortSlot::Queued:
        return tile->showIdle(TileActivity::Queued);
    case PortSlot::InUse:
        // The configuration screen keeps its port; the run leaves it alone
        // and says who has it.
        return tile->showIdle(TileActivity::InUse, m_run ? m_run->inUseReason(port) : QString());
    case PortSlot::Running:
    case PortSlot::Finished:
        return; // the job tells, and its end stays until unplugged
    }
}

void PortTileGrid::onJobStarted(ProvisionJob *job)
{
    PortTile *tile = tileFor(job->port());
    m_jobs.insert(job->port(), job);
    // Must come before showJob(): a tile still showing the last board's end ignores progress until
    // startBoard() has reset it.
    tile->startBoard();
    const auto show = [this, job] { showJob(*job); };
    // With the tile as context, the connection ends when either the job or the tile is deleted.
    connect(job, &ProvisionJob::stepChanged, tile, show);
    connect(job, &ProvisionJob::flashProgressChanged, tile, show);
    showJob(*job);
}

void PortTileGrid::showJob(const ProvisionJob &job)
{
    PortTile *tile = m_tiles.value(job.port());
    const TileActivity activity = tileActivity(job);
    if (!tile || activity == TileActivity::Ended)
        return; // the end comes with its record
    tile->showProgress(activity, job.flashPercent(), job.waitingFor(), job.identity().deviceId, job.identity().mac);
}

void PortTileGrid::onDeviceEnded(const JobEnd &end)
{
    const ProvisioningRecord &record = end.record;
    PortTile *tile = tileFor(record.port);
    m_jobs.remove(record.port);
    TileEnd shown;
    shown.outcome = record.outcome;
    // Reads the tile's activity before endBoard() overwrites it with Ended, so boardEnd() still
    // learns which step the board had reached.
    shown.kind = boardEnd(record.outcome, tile->state().activity, m_aborting);
    shown.reason = record.reason;
    shown.writeError = end.writeError;
    shown.durationMs = record.durationMs();
    tile->endBoard(shown, record.deviceId, record.mac);
    Q_EMIT boardEnded(record.port, shown);
}

void PortTileGrid::tick()
{
    for (auto it = m_jobs.cbegin(); it != m_jobs.cend(); ++it) {
        if (!it.value().isNull())
            showJob(*it.value());
    }
    for (PortTile *tile : std::as_const(m_order))
        tile->tick();
}

// n tiles need n widths and n - 1 gaps, so one gap is added to the width before dividing. If
// minTileWidth were 300, with gaps of 12, a width of 924 would give 936 / 312 = 3 columns and 923
// only 2. A grid too narrow for one tile still gets one column.
int PortTileGrid::columns() const
{
    return qMax(1, (width() + m_grid->spacing()) / (minTileWidth + m_grid->spacing()));
}

void PortTileGrid::arrange()
{
    const int perRow = columns();
    for (PortTile *tile : std::as_const(m_order))
        m_grid->removeWidget(tile);
    // With three columns, tile 5 goes to row 1, column 2, both counted from 0.
    for (int i = 0; i < m_order.size(); ++i)
        m_grid->addWidget(m_order[i], i / perRow, i % perRow);
    // Runs over the old column count as well, so that columns no longer used lose their stretch
    // and take no width from the others.
    for (int column = 0; column < qMax(perRow, m_arrangedColumns); ++column)
        m_grid->setColumnStretch(column, column < perRow ? 1 : 0);
    m_arrangedColumns = perRow;
}

void PortTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Most resizes leave the column count as it was, and the layout then only stretches the tiles.
    if (columns() != m_arrangedColumns)
        arrange();
}

// Steps through m_order, so Left and Right run on across row ends: with three columns, Left on
// tile 3 goes to tile 2 in the row above. A target outside the list leaves the focus where it is.
void PortTileGrid::moveFocus(PortTile *from, Qt::Key key)
{
    const int index = int(m_order.indexOf(from));
    const int perRow = m_arrangedColumns > 0 ? m_arrangedColumns : 1;
    int target = index;
    switch (key) {
    case Qt::Key_Left:
        target = index - 1;
        break;
    case Qt::Key_Right:
        target = index + 1;
        break;
    case Qt::Key_Up:
        target = index - perRow;
        break;
    case Qt::Key_Down:
        target = index + perRow;
        break;
    default:
        return;
    }
    if (target >= 0 && target < m_order.size())
        m_order[target]->setFocus(Qt::OtherFocusReason);
}
