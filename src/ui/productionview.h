#pragma once

#include "app/provisioningrun.h"
#include "records/record.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>

class AppServices;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QTableWidget;
class RecordStore;

// The production line in the window: a template and its chip, optionally a
// firmware file, the ports to watch, then Start and Stop. One row per port
// with its live state, running totals, and the records below with a filter
// and "Export CSV". It runs the same ProvisioningRun as the command line.
class ProductionView : public QWidget
{
    Q_OBJECT
public:
    // `timings` are the run's waits: the tool's own unless a test gives short ones.
    explicit ProductionView(AppServices &services, const ProvisionTimings &timings = {}, QWidget *parent = nullptr);
    ~ProductionView() override;

    // Checks the set-up (template, firmware, registration settings, records
    // database) and starts the run; false, with the reason shown, when a
    // check fails and no device was touched.
    bool start();
    // Starts no more devices; a second stop ends the running ones.
    void stop();
    // Ends the running devices now, each failed with its record written.
    void stopNow();
    bool isRunning() const { return m_run && !m_run->isFinished(); }

    // Writes the records shown (the filter applies) as CSV to `path`.
    bool exportCsv(const QString &path);

    // The parts, for tests and the screenshot tool.
    QLineEdit *templateEdit() const { return m_template; }
    QComboBox *chipBox() const { return m_chip; }
    QLineEdit *firmwareEdit() const { return m_firmware; }
    QLineEdit *portsEdit() const { return m_ports; }
    QCheckBox *againBox() const { return m_again; }
    QLineEdit *filterEdit() const { return m_filter; }
    QTableWidget *portTable() const { return m_portTable; }
    QTableView *recordsView() const { return m_recordsView; }
    QLabel *totalsLabel() const { return m_totals; }
    QLabel *problemLabel() const { return m_problem; }
    const ProvisioningRun *run() const { return m_run.get(); }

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
    int portRow(const QString &port);
    void setPortState(const QString &port, const QString &state);
    QString absentText(const QString &port) const;
    void followJob(ProvisionJob *job);
    void onDeviceEnded(const JobEnd &end);
    void onRunFinished();
    void showTotals();
    void reloadRecords();
    void updateButtons();

    AppServices &m_services;
    QLineEdit *m_template;
    QComboBox *m_chip;
    QLineEdit *m_firmware;
    QLineEdit *m_ports;
    QCheckBox *m_again;
    QPushButton *m_start;
    QPushButton *m_stop;
    QLabel *m_problem;
    QTableWidget *m_portTable;
    QLabel *m_totals;
    QLineEdit *m_filter;
    QStandardItemModel *m_recordsModel;
    QSortFilterProxyModel *m_recordsFilter;
    QTableView *m_recordsView;
    QList<ProvisioningRecord> m_records;

    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<ProvisionSetup> m_setup;
    std::unique_ptr<ProvisioningRun> m_run;
    ProvisionTimings m_timings;
    qint64 m_startedMs = 0;
};
