#pragma once

#include "app/boardrate.h"
#include "app/linepreferences.h"
#include "app/provisioningrun.h"
#include "app/runpreparation.h"
#include "records/record.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppServices;
class FailuresList;
class QAction;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class PortTile;
class PortTileGrid;
class ProductionHeader;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class RecordStore;
class RecordsFilterBar;
class RecordsFilterModel;
struct TileEnd;

// The production line in the window: a template and its chip, optionally a
// firmware file, the ports to watch, then Start and Stop. A header line
// with the records database, the station, today's counts, the rate and the
// run's time; a tile per port with its board's live state and end; the
// records below, read from the database as the view opens, with filters,
// "Export CSV", the labels of done boards and the day's failures ranked by reason.
// It runs the same ProvisioningRun as the command line.
class ProductionView : public QWidget
{
    Q_OBJECT
public:
    // `timings` are the run's waits: the tool's own unless a test gives short ones.
    explicit ProductionView(AppServices &services, const ProvisionTimings &timings = {}, QWidget *parent = nullptr);
    ~ProductionView() override;

    // Prepares the run (prepareRun: template, chip, firmware and flasher,
    // registration settings, records database, ports) and starts it; false,
    // with each problem shown by its field, when a check fails and no
    // device was touched.
    bool start();
    // Starts no more boards ("Stopping: waiting for N boards", and Stop
    // becomes "Abort now"); a second stop ends the running ones.
    void stop();
    // Ends the running devices now, each failed with its record written.
    void stopNow();
    bool isRunning() const { return m_run && !m_run->isFinished(); }

    // The records table's actions on the record selected. "Show log" opens
    // its device log; "Provision again" runs its board alone on its port
    // (prepareRun with the record), refused with the reason shown while a
    // run holds that port or the set-up is incomplete. False when nothing
    // was opened or started.
    bool showRecordLog();
    bool provisionRecordAgain();

    // Writes the records shown (the filter applies) as CSV to `path`.
    bool exportCsv(const QString &path);
    // Writes the label of the record selected in the table when it is done,
    // and says where (labelStatus()); false, with the reason, otherwise.
    bool labelSelected();

    // The parts, for tests and the screenshot tool.
    QLineEdit *templateEdit() const { return m_template; }
    QComboBox *chipBox() const { return m_chip; }
    QLineEdit *firmwareEdit() const { return m_firmware; }
    QLineEdit *portsEdit() const { return m_ports; }
    QCheckBox *againBox() const { return m_again; }
    QLineEdit *filterEdit() const { return m_filter; }
    RecordsFilterBar *recordsFilter() const { return m_recordsBar; }
    FailuresList *failuresList() const { return m_failures; }
    QAction *labelAction() const { return m_labelAction; }
    QPushButton *labelButton() const { return m_labelButton; }
    QCheckBox *labelEachDoneBox() const { return m_labelEachDone; }
    QLabel *labelStatus() const { return m_labelStatus; }
    PortTileGrid *tiles() const { return m_tiles; }
    PortTile *tile(const QString &port) const;
    ProductionHeader *header() const { return m_header; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QLabel *stopStatus() const { return m_stopStatus; }
    QCheckBox *soundBox() const { return m_sound; }
    QTableView *recordsView() const { return m_recordsView; }
    QPushButton *showLogButton() const { return m_showLog; }
    QPushButton *provisionAgainButton() const { return m_provisionAgain; }
    QLabel *problemLabel() const { return m_problem; }
    // The problem shown under a field of the form ("" when none).
    QString fieldProblem(const QWidget *field) const;
    const ProvisioningRun *run() const { return m_run.get(); }

    // What sounds at a board's end while the sound is on; the system's beep
    // unless a test counts them.
    void setEndSound(std::function<void()> sound) { m_endSound = std::move(sound); }

Q_SIGNALS:
    // The "Back" button: the configuration screen again.
    void backRequested();
    void runFinished();

private:
    void pickTemplate();
    void pickFirmware();
    void pickExport();
    void suggestChip();
    void showProblem(const QString &text);
    void showProblems(const RunProblems &problems);
    QLabel *addFieldProblem(QFormLayout *form, QWidget *field);
    QWidget *fieldOf(RunInput input) const;
    // Prepares and starts a run of `choices`, or shows its problems.
    bool startRun(const RunChoices &choices);
    // Shows `m_run` on the tiles and the header from its start.
    void followRun();
    // The record of the records table's current row.
    std::optional<ProvisioningRecord> currentRecord() const;
    void onBoardEnded(const TileEnd &end);
    void onDeviceEnded(const JobEnd &end);
    void onRunFinished();
    // Opens the records database for reading, when no store is open yet.
    bool openStore();
    void readTodaysCounts();
    void showHeader();
    void reloadRecords();
    void updateButtons();
    // The record of the table's current row, if any.
    const ProvisioningRecord *selectedRecord() const;
    void updateLabelAction();
    bool writeLabelOf(const ProvisioningRecord &record);
    void onLabelEachDoneToggled(bool on);

    AppServices &m_services;
    QLineEdit *m_template;
    QComboBox *m_chip;
    QLineEdit *m_firmware;
    QLineEdit *m_ports;
    QCheckBox *m_again;
    QPushButton *m_start;
    QPushButton *m_stop;
    QLabel *m_stopStatus;
    QCheckBox *m_sound;
    QLabel *m_problem;
    struct FieldProblem
    {
        QWidget *field;
        QLabel *label;
    };
    QList<FieldProblem> m_fieldProblems;
    ProductionHeader *m_header;
    PortTileGrid *m_tiles;
    QLineEdit *m_filter;
    RecordsFilterBar *m_recordsBar;
    QStandardItemModel *m_recordsModel;
    RecordsFilterModel *m_recordsFilter;
    QTableView *m_recordsView;
    QPushButton *m_showLog;
    QPushButton *m_provisionAgain;
    QAction *m_provisionAgainAction;
    QList<ProvisioningRecord> m_records;
    FailuresList *m_failures;
    QAction *m_labelAction;
    QPushButton *m_labelButton;
    QCheckBox *m_labelEachDone;
    QLabel *m_labelStatus;
    QString m_storeProblem; // why the records could not be read, "" when they were

    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<ProvisionSetup> m_setup;
    std::unique_ptr<ProvisioningRun> m_run;
    ProvisionTimings m_timings;
    LinePreferences m_preferences;
    std::function<void()> m_endSound;
    // The run's clock, its end and its rate, for the header.
    QElapsedTimer m_runClock;
    std::optional<qint64> m_runMs; // frozen once the run is over
    BoardRate m_rate;
    std::optional<RunTotals> m_today;
    QTimer m_headerTick;
    bool m_stopping = false;
    bool m_aborting = false;
};
