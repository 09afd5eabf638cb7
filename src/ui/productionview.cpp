#include "ui/productionview.h"

#include "app/appservices.h"
#include "cloud/registration.h"
#include "files/ixofile.h"
#include "files/listfile.h"
#include "model/pintables.h"
#include "records/recordscsv.h"
#include "records/recordstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QSysInfo>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The records table's columns, in the records' own order.
const QStringList recordColumns{QStringLiteral("Started (UTC)"), QStringLiteral("Seconds"), QStringLiteral("Port"),
                                QStringLiteral("Chip"),          QStringLiteral("Device"),  QStringLiteral("MAC"),
                                QStringLiteral("Template"),      QStringLiteral("Firmware"), QStringLiteral("Outcome"),
                                QStringLiteral("Reason")};

QString stepText(const ProvisionJob &job)
{
    switch (job.step()) {
    case JobStep::Identifying:
        return QStringLiteral("identifying");
    case JobStep::Waiting:
        return QStringLiteral("waiting: ") + job.waitingFor();
    case JobStep::Flashing:
        return job.flashPercent() >= 0 ? QStringLiteral("flashing %1 %").arg(job.flashPercent())
                                       : QStringLiteral("flashing");
    case JobStep::Uploading:
        return QStringLiteral("uploading");
    case JobStep::Registering:
        return QStringLiteral("registering");
    case JobStep::Ended:
        return QStringLiteral("ended");
    }
    return {};
}

QString endText(const ProvisioningRecord &record)
{
    const QString outcome = outcomeText(record.outcome);
    return record.reason.isEmpty() ? outcome : outcome + QStringLiteral(": ") + record.reason;
}

QLineEdit *pathEdit(const QString &accessibleName, const QString &placeholder)
{
    auto *edit = new QLineEdit;
    edit->setAccessibleName(accessibleName);
    edit->setPlaceholderText(placeholder);
    return edit;
}

QPushButton *formButton(const QString &text, const QString &accessibleName)
{
    auto *push = new QPushButton(text);
    push->setAccessibleName(accessibleName);
    push->setAutoDefault(false);
    return push;
}

} // namespace

ProductionView::ProductionView(AppServices &services, const ProvisionTimings &timings, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_timings(timings)
{
    setObjectName(QStringLiteral("production"));
    setAccessibleName(QStringLiteral("Production"));
    auto *column = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *back = formButton(QStringLiteral("Back"), QStringLiteral("Back to the configuration"));
    back->setObjectName(QStringLiteral("productionBack"));
    auto *title = new QLabel(QStringLiteral("Production"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    top->addWidget(back);
    top->addWidget(title, 1);
    column->addLayout(top);

    // The set-up: what every device gets.
    auto *form = new QFormLayout;
    m_template = pathEdit(QStringLiteral("Template file"), QStringLiteral("an .ixo file or a JSON list"));
    auto *pickTemplate = formButton(QStringLiteral("Browse…"), QStringLiteral("Choose the template file"));
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(m_template, 1);
    templateRow->addWidget(pickTemplate);
    auto *templateLabel = new QLabel(QStringLiteral("&Template:"));
    templateLabel->setBuddy(m_template);
    form->addRow(templateLabel, templateRow);
    m_chip = new QComboBox;
    m_chip->addItems(knownChips());
    m_chip->setAccessibleName(QStringLiteral("Chip of the template"));
    form->addRow(QStringLiteral("&Chip:"), m_chip);
    m_firmware = pathEdit(QStringLiteral("Firmware file"), QStringLiteral("none: no flashing"));
    auto *pickFirmware = formButton(QStringLiteral("Browse…"), QStringLiteral("Choose the firmware file"));
    auto *firmwareRow = new QHBoxLayout;
    firmwareRow->addWidget(m_firmware, 1);
    firmwareRow->addWidget(pickFirmware);
    auto *firmwareLabel = new QLabel(QStringLiteral("&Firmware:"));
    firmwareLabel->setBuddy(m_firmware);
    form->addRow(firmwareLabel, firmwareRow);
    m_ports = pathEdit(QStringLiteral("Ports to watch"), QStringLiteral("auto: every USB serial port"));
    m_ports->setText(m_services.settings.linePorts.isEmpty() ? QStringLiteral("auto")
                                                                   : m_services.settings.linePorts);
    form->addRow(QStringLiteral("&Ports:"), m_ports);
    m_again = new QCheckBox(QStringLiteral("Provision devices that are done &again"));
    form->addRow(QString(), m_again);
    column->addLayout(form);

    auto *controls = new QHBoxLayout;
    m_start = formButton(QStringLiteral("&Start"), QStringLiteral("Start the production run"));
    m_stop = formButton(QStringLiteral("S&top"), QStringLiteral("Stop the production run"));
    controls->addWidget(m_start);
    controls->addWidget(m_stop);
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("productionProblem"));
    m_problem->setAccessibleName(QStringLiteral("Production problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #B00020;"));
    controls->addWidget(m_problem, 1);
    column->addLayout(controls);

    // One row per port, with its live state.
    m_portTable = new QTableWidget(0, 2);
    m_portTable->setObjectName(QStringLiteral("productionPorts"));
    m_portTable->setAccessibleName(QStringLiteral("Ports and their devices"));
    m_portTable->setHorizontalHeaderLabels({QStringLiteral("Port"), QStringLiteral("State")});
    m_portTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_portTable->horizontalHeader()->setStretchLastSection(true);
    m_portTable->verticalHeader()->hide();
    m_portTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_portTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    column->addWidget(m_portTable, 1);

    m_totals = new QLabel;
    m_totals->setObjectName(QStringLiteral("productionTotals"));
    m_totals->setAccessibleName(QStringLiteral("Totals"));
    column->addWidget(m_totals);

    // The records, filtered as the user types, and their export.
    auto *recordsBar = new QHBoxLayout;
    m_filter = pathEdit(QStringLiteral("Filter the records"), QStringLiteral("Filter: MAC, device, outcome…"));
    auto *exportButton = formButton(QStringLiteral("Export CSV"), QStringLiteral("Export the records shown as CSV"));
    recordsBar->addWidget(m_filter, 1);
    recordsBar->addWidget(exportButton);
    column->addLayout(recordsBar);
    m_recordsModel = new QStandardItemModel(0, int(recordColumns.size()), this);
    m_recordsModel->setHorizontalHeaderLabels(recordColumns);
    m_recordsFilter = new QSortFilterProxyModel(this);
    m_recordsFilter->setSourceModel(m_recordsModel);
    m_recordsFilter->setFilterKeyColumn(-1);
    m_recordsFilter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_recordsView = new QTableView;
    m_recordsView->setObjectName(QStringLiteral("productionRecords"));
    m_recordsView->setAccessibleName(QStringLiteral("Production records"));
    m_recordsView->setModel(m_recordsFilter);
    m_recordsView->setSortingEnabled(true);
    m_recordsView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_recordsView->horizontalHeader()->setStretchLastSection(true);
    m_recordsView->sortByColumn(0, Qt::DescendingOrder); // the latest first
    m_recordsView->verticalHeader()->hide();
    m_recordsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(m_recordsView, 2);

    connect(back, &QPushButton::clicked, this, &ProductionView::backRequested);
    connect(pickTemplate, &QPushButton::clicked, this, &ProductionView::pickTemplate);
    connect(pickFirmware, &QPushButton::clicked, this, &ProductionView::pickFirmware);
    connect(m_template, &QLineEdit::textChanged, this, &ProductionView::suggestChip);
    connect(m_start, &QPushButton::clicked, this, &ProductionView::start);
    connect(m_stop, &QPushButton::clicked, this, &ProductionView::stop);
    connect(m_filter, &QLineEdit::textChanged, m_recordsFilter, &QSortFilterProxyModel::setFilterFixedString);
    connect(exportButton, &QPushButton::clicked, this, &ProductionView::pickExport);
    updateButtons();
    showTotals();
}

ProductionView::~ProductionView()
{
    // The jobs close their ports before the store goes.
    m_run.reset();
}

void ProductionView::suggestChip()
{
    if (const std::optional<QString> chip = chipFromSuggestedFileName(m_template->text().trimmed()))
        m_chip->setCurrentText(*chip);
}

void ProductionView::pickTemplate()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Template"), m_template->text(),
                                                      QStringLiteral("Device lists (*.ixo *.json);;All files (*)"));
    if (!path.isEmpty())
        m_template->setText(path);
}

void ProductionView::pickFirmware()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Firmware"), m_firmware->text(),
                                                      QStringLiteral("Firmware (*.bin);;All files (*)"));
    if (!path.isEmpty())
        m_firmware->setText(path);
}

void ProductionView::pickExport()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"),
                                                      QStringLiteral("records.csv"),
                                                      QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty())
        exportCsv(path);
}

void ProductionView::showProblem(const QString &text)
{
    m_problem->setText(text);
    m_problem->setAccessibleDescription(text);
}

bool ProductionView::start()
{
    if (isRunning())
        return false;
    showProblem(QString());
    const Settings &settings = m_services.settings;
    const IxoFileKeySource fileKey = [&settings]() -> Result<IxoFileKey> {
        if (!settings.fileCipher)
            return settings.fileCipher.error();
        return IxoFileKey{settings.fileCipher->key, settings.fileCipher->iv};
    };
    const QString templatePath = m_template->text().trimmed();
    if (templatePath.isEmpty()) {
        showProblem(QStringLiteral("Choose the template file first."));
        return false;
    }
    Result<ProvisioningTemplate> provisioningTemplate = readTemplateFile(templatePath, m_chip->currentText(), fileKey);
    if (!provisioningTemplate) {
        showProblem(QStringLiteral("Template: ") + provisioningTemplate.error().reason);
        return false;
    }
    std::optional<FirmwareFile> firmware;
    if (const QString path = m_firmware->text().trimmed(); !path.isEmpty()) {
        Result<FirmwareFile> read = readFirmwareFile(path);
        if (!read) {
            showProblem(QStringLiteral("Firmware: ") + read.error().reason);
            return false;
        }
        firmware = std::move(read).value();
    }
    if (const Result<void> usable = checkRegistrationSettings(settings.server, settings.token, settings.accessCode);
        !usable) {
        showProblem(usable.error().reason);
        return false;
    }
    const Result<RecordsLocation> location = parseRecordsLocation(settings.recordsDb);
    if (!location) {
        showProblem(location.error().reason);
        return false;
    }
    RecordStore::Options storeOptions;
    storeOptions.secrets = secretTexts(settings);
    m_run.reset();
    m_store.reset();
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(location.value(), storeOptions);
    if (!store) {
        showProblem(store.error().reason);
        return false;
    }
    m_store = std::move(store).value();

    RunOptions options;
    options.untilStopped = true;
    if (const QString ports = m_ports->text().trimmed(); !ports.isEmpty() && ports != QLatin1StringView("auto")) {
        for (const QString &port : ports.split(u',', Qt::SkipEmptyParts))
            options.ports << port.trimmed();
    }
    m_setup = std::make_unique<ProvisionSetup>(ProvisionSetup{std::move(provisioningTemplate).value(), firmware,
                                                              m_again->isChecked(), settings.station});
    m_portTable->setRowCount(0);
    m_run = std::make_unique<ProvisioningRun>(m_services.forSession(), m_services.portWatcher, *m_setup, *m_store,
                                              options, m_timings);
    connect(m_run.get(), &ProvisioningRun::portSlotChanged, this, [this](const QString &port, PortSlot slot) {
        switch (slot) {
        case PortSlot::Absent:
            return setPortState(port, absentText(port));
        case PortSlot::Queued:
            return setPortState(port, QStringLiteral("waiting for a free place"));
        case PortSlot::InUse:
            // The configuration screen keeps its port; the run leaves it
            // alone and says who has it.
            return setPortState(port, QStringLiteral("in use: ") + m_run->inUseReason(port));
        case PortSlot::Running:
        case PortSlot::Finished:
            return; // the job tells, and its end stays until unplugged
        }
    });
    connect(m_run.get(), &ProvisioningRun::jobStarted, this, &ProductionView::followJob);
    connect(m_run.get(), &ProvisioningRun::deviceEnded, this, &ProductionView::onDeviceEnded);
    connect(m_run.get(), &ProvisioningRun::finished, this, &ProductionView::onRunFinished);
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    m_run->start();
    for (const QString &port : m_run->ports()) {
        if (m_run->slot(port) == PortSlot::Absent)
            setPortState(port, absentText(port));
    }
    reloadRecords();
    showTotals();
    updateButtons();
    return true;
}

void ProductionView::stop()
{
    if (m_run)
        m_run->stop();
    updateButtons();
}

void ProductionView::stopNow()
{
    if (m_run)
        m_run->abort();
    updateButtons();
}

int ProductionView::portRow(const QString &port)
{
    for (int row = 0; row < m_portTable->rowCount(); ++row) {
        if (m_portTable->item(row, 0)->text() == port)
            return row;
    }
    const int row = m_portTable->rowCount();
    m_portTable->insertRow(row);
    m_portTable->setItem(row, 0, new QTableWidgetItem(port));
    m_portTable->setItem(row, 1, new QTableWidgetItem);
    return row;
}

// A port given by name that is not there says so; a USB port of a run that
// follows them all waits for its next device.
QString ProductionView::absentText(const QString &port) const
{
    return m_run && m_run->givenPorts() ? portAbsentText(port) : QStringLiteral("waiting for a device");
}

void ProductionView::setPortState(const QString &port, const QString &state)
{
    m_portTable->item(portRow(port), 1)->setText(state);
}

void ProductionView::followJob(ProvisionJob *job)
{
    const auto show = [this, job] {
        if (job->step() != JobStep::Ended)
            setPortState(job->port(), stepText(*job));
    };
    connect(job, &ProvisionJob::stepChanged, this, show);
    connect(job, &ProvisionJob::flashProgressChanged, this, show);
    show();
}

void ProductionView::onDeviceEnded(const JobEnd &end)
{
    // The port never reads "done" for a device whose record was lost.
    setPortState(end.record.port, end.writeError.isEmpty()
                                      ? endText(end.record)
                                      : QStringLiteral("not recorded: ") + end.writeError
                                            + QStringLiteral("; the device ended ") + endText(end.record));
    if (!end.writeError.isEmpty())
        showProblem(QStringLiteral("The record of %1 could not be written (%2): its end is not recorded.")
                        .arg(end.record.port, end.writeError));
    reloadRecords();
    showTotals();
}

void ProductionView::onRunFinished()
{
    updateButtons();
    showTotals();
    Q_EMIT runFinished();
}

void ProductionView::showTotals()
{
    const RunTotals totals = m_run ? m_run->totals() : RunTotals();
    const double hours = m_run ? double(QDateTime::currentMSecsSinceEpoch() - m_startedMs) / 3.6e6 : 0;
    const QString perHour = hours > 0 && totals.done > 0 ? QString::number(qRound(totals.done / hours)) : QStringLiteral("-");
    const QString text = QStringLiteral("Done %1 · Skipped %2 · Refused %3 · Failed %4 · Devices per hour %5")
                             .arg(totals.done)
                             .arg(totals.skipped)
                             .arg(totals.refused)
                             .arg(totals.failed)
                             .arg(perHour);
    m_totals->setText(text);
    m_totals->setAccessibleDescription(text);
}

void ProductionView::reloadRecords()
{
    if (!m_store)
        return;
    Result<QList<ProvisioningRecord>> records = m_store->records();
    if (!records) {
        showProblem(QStringLiteral("Cannot read the records: ") + records.error().reason);
        return;
    }
    m_records = std::move(records).value();
    m_recordsModel->setRowCount(0);
    for (const ProvisioningRecord &record : std::as_const(m_records)) {
        QList<QStandardItem *> row;
        for (const QString &cell : {record.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                    QString::number(double(record.durationMs()) / 1000.0, 'f', 1), record.port,
                                    record.chip, record.deviceId, record.mac, record.templateName,
                                    record.firmwareName, outcomeText(record.outcome), record.reason})
            row << new QStandardItem(cell);
        m_recordsModel->appendRow(row);
    }
}

bool ProductionView::exportCsv(const QString &path)
{
    QList<ProvisioningRecord> shown;
    for (int row = 0; row < m_recordsFilter->rowCount(); ++row)
        shown << m_records.value(m_recordsFilter->mapToSource(m_recordsFilter->index(row, 0)).row());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(recordsCsv(shown)) < 0 || !file.commit()) {
        showProblem(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

void ProductionView::updateButtons()
{
    m_start->setEnabled(!isRunning());
    m_stop->setEnabled(isRunning());
}
