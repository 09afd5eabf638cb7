/*
 * Runs the production page: it collects the set-up, starts and stops a provisioning run, and shows
 * the ports, the day's counts and the stored records. start and provisionRecordAgain both fill a
 * RunChoices and go through startRun, which prepares the run, takes over its set-up and store, and
 * connects it. Each board's end then comes back twice: from the tiles for the rate, the beep and
 * the buttons, and from the run for the label, the table and the counts. The run refers to m_setup
 * and m_store, so it must go before either is replaced.
 */
#include "ui/productionview.h"

#include "app/appservices.h"
#include "app/outcometext.h"
#include "app/devicelabel.h"
#include "app/failurereasons.h"
#include "files/ixofile.h"
#include "model/pintables.h"
#include "records/recordfields.h"
#include "records/recordscsv.h"
#include "records/recordstore.h"
#include "ui/failureslist.h"
#include "ui/porttile.h"
#include "ui/porttilegrid.h"
#include "ui/productionheader.h"
#include "ui/recordlogdialog.h"
#include "ui/recordsfilter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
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
#include <QScrollArea>
#include <QStandardItemModel>
#include <QSysInfo>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QLineEdit *pathEdit(const QString &accessibleName, const QString &placeholder)
{
    auto *edit = new QLineEdit;
    edit->setAccessibleName(accessibleName);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Auto-default is off so that, inside a dialog, Enter typed in a path field does not press one of
// these buttons.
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
    , m_preferences(services.settings.path)
    , m_endSound([] { QApplication::beep(); })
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
    m_header = new ProductionHeader;
    column->addWidget(m_header);

    // The set-up: what every device gets.
    auto *form = new QFormLayout;
    m_template = pathEdit(QStringLiteral("Template file"), QStringLiteral("an .ixo file or a JSON list"));
    auto *pickTemplate = formButton(QStringLiteral("Browse…"), QStringLiteral("Choose the template file"));
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(m_template, 1);
    templateRow->addWidget(pickTemplate);
    auto *templateLabel = new QLabel(QStringLiteral("&Template:"));
    // The row holds a layout, not a single widget, so the form cannot link the label to the field
    // by itself; without the buddy the label's Alt key would do nothing. Rows added with a plain
    // text and one widget get this link from QFormLayout.
    templateLabel->setBuddy(m_template);
    form->addRow(templateLabel, templateRow);
    // Must follow the field's own row, as the problem label is appended as the next row, and must
    // come after the field has its accessible name, which the label's name is built from.
    addFieldProblem(form, m_template);
    m_chip = new QComboBox;
    m_chip->addItems(knownChips());
    m_chip->setAccessibleName(QStringLiteral("Chip of the template"));
    // No chip is picked silently: the last run's, or none until chosen.
    m_chip->setPlaceholderText(QStringLiteral("choose the template's chip"));
    // indexOf gives -1 for a chip that is not in the list or was never set, and index -1 leaves
    // the box without a choice, so the placeholder shows.
    m_chip->setCurrentIndex(int(knownChips().indexOf(m_services.settings.lastChip)));
    form->addRow(QStringLiteral("&Chip:"), m_chip);
    addFieldProblem(form, m_chip);
    m_firmware = pathEdit(QStringLiteral("Firmware file"), QStringLiteral("none: no flashing"));
    auto *pickFirmware = formButton(QStringLiteral("Browse…"), QStringLiteral("Choose the firmware file"));
    auto *firmwareRow = new QHBoxLayout;
    firmwareRow->addWidget(m_firmware, 1);
    firmwareRow->addWidget(pickFirmware);
    auto *firmwareLabel = new QLabel(QStringLiteral("&Firmware:"));
    firmwareLabel->setBuddy(m_firmware);
    form->addRow(firmwareLabel, firmwareRow);
    addFieldProblem(form, m_firmware);
    m_ports = pathEdit(QStringLiteral("Ports to watch"), QStringLiteral("auto: every USB serial port"));
    // An empty setting is shown as the word "auto", so the field says what will be watched instead
    // of looking unfilled.
    m_ports->setText(m_services.settings.linePorts.isEmpty() ? QStringLiteral("auto")
                                                                   : m_services.settings.linePorts);
    form->addRow(QStringLiteral("&Ports:"), m_ports);
    addFieldProblem(form, m_ports);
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
    m_stopStatus = new QLabel;
    m_stopStatus->setObjectName(QStringLiteral("productionStopStatus"));
    m_stopStatus->setAccessibleName(QStringLiteral("Run state"));
    QFont stopFont = m_stopStatus->font();
    stopFont.setBold(true);
    m_stopStatus->setFont(stopFont);
    controls->addWidget(m_stopStatus);
    controls->addWidget(m_problem, 1);
    m_sound = new QCheckBox(QStringLiteral("&Beep at each board's end"));
    m_sound->setAccessibleName(QStringLiteral("Beep at each board's end"));
    // Set before the toggled signal is connected further down, so restoring the preference does
    // not write it back.
    m_sound->setChecked(m_preferences.endSound());
    controls->addWidget(m_sound);
    column->addLayout(controls);

    // A tile per port, with its board's live state and end.
    m_tiles = new PortTileGrid(m_preferences);
    auto *tilesArea = new QScrollArea;
    tilesArea->setObjectName(QStringLiteral("productionTilesArea"));
    tilesArea->setWidget(m_tiles);
    // The grid takes the width of the area and gets a resize event when it changes, which lets it
    // choose its number of columns. Without this it would stay at its size hint.
    tilesArea->setWidgetResizable(true);
    tilesArea->setFrameShape(QFrame::NoFrame);
    // The scroll area itself is no stop for the Tab key; the focus belongs to the tiles inside it.
    tilesArea->setFocusPolicy(Qt::NoFocus);
    column->addWidget(tilesArea, 3);

    // The records, filtered by day, outcome, template and the text typed.
    auto *recordsBar = new QHBoxLayout;
    m_filter = pathEdit(QStringLiteral("Filter the records"), QStringLiteral("Filter: MAC, device, outcome…"));
    m_recordsBar = new RecordsFilterBar;
    recordsBar->addWidget(m_filter, 1);
    recordsBar->addWidget(m_recordsBar);
    column->addLayout(recordsBar);
    // The same field list makes the headings here and the cells in reloadRecords, so the columns
    // of both stay in step.
    const QList<const RecordField *> recordColumns = RecordFields::windowFields();
    m_recordsModel = new QStandardItemModel(0, int(recordColumns.size()), this);
    QStringList recordLabels;
    for (const RecordField *field : recordColumns)
        recordLabels << field->label;
    m_recordsModel->setHorizontalHeaderLabels(recordLabels);
    m_recordsFilter = new RecordsFilterModel(this);
    // The table shows the filter model, not m_recordsModel, so a row number in the view is not an
    // index into m_records. selectedRecord and exportCsv map back through the filter first.
    m_recordsFilter->setSourceModel(m_recordsModel);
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
    m_recordsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_recordsView->setSelectionMode(QAbstractItemView::SingleSelection);
    // A record's actions: in its context menu (the menu key or a right
    // click), and by their shortcuts anywhere in the view.
    m_recordsView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *showLogAction = new QAction(QStringLiteral("Show &log"), this);
    connect(showLogAction, &QAction::triggered, this, [this] { showRecordLog(); });
    m_recordsView->addAction(showLogAction);
    m_provisionAgainAction = new QAction(QStringLiteral("Provision &again"), this);
    connect(m_provisionAgainAction, &QAction::triggered, this, [this] { provisionRecordAgain(); });
    m_recordsView->addAction(m_provisionAgainAction);
    m_labelAction = new QAction(QStringLiteral("&Label"), this);
    m_labelAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // The shortcut works while the focus is in a widget the action was added to, or in a child of
    // it. Adding it to this view makes Ctrl+L work all over the page; adding it to the table as
    // well puts it in the context menu.
    m_labelAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_labelAction->setToolTip(QStringLiteral("Write the label of the selected done board (Ctrl+L)"));
    addAction(m_labelAction);
    m_recordsView->addAction(m_labelAction);
    m_failures = new FailuresList;

    // Beside the records: the day's failures, the labels of done boards and
    // the export of the records shown.
    m_labelButton = formButton(QStringLiteral("&Label"), QStringLiteral("Write the label of the selected board"));
    m_labelButton->setToolTip(m_labelAction->toolTip());
    m_labelEachDone = new QCheckBox(QStringLiteral("Label &each done board"));
    m_labelEachDone->setAccessibleName(QStringLiteral("Label each done board"));
    m_labelEachDone->setChecked(m_preferences.labelEachDone());
    m_labelStatus = new QLabel;
    m_labelStatus->setObjectName(QStringLiteral("productionLabelStatus"));
    m_labelStatus->setAccessibleName(QStringLiteral("Labels"));
    m_labelStatus->setWordWrap(true);
    m_labelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *exportButton = formButton(QStringLiteral("Export CSV"), QStringLiteral("Export the records shown as CSV"));
    m_showLog = formButton(QStringLiteral("Show &log"), QStringLiteral("Show the device log of the record selected"));
    m_provisionAgain = formButton(QStringLiteral("Provision &again"),
                                  QStringLiteral("Provision the board of the record selected again, on its port"));
    auto *recordActions = new QHBoxLayout;
    recordActions->addWidget(m_showLog);
    recordActions->addWidget(m_provisionAgain);
    recordActions->addWidget(m_labelButton);
    recordActions->addStretch(1);
    auto *labels = new QHBoxLayout;
    labels->addWidget(m_labelEachDone, 1);
    labels->addWidget(exportButton);
    auto *side = new QVBoxLayout;
    side->addWidget(m_failures, 1);
    side->addLayout(recordActions);
    side->addLayout(labels);
    side->addWidget(m_labelStatus);
    auto *recordsRow = new QHBoxLayout;
    recordsRow->addWidget(m_recordsView, 3);
    recordsRow->addLayout(side, 2);
    column->addLayout(recordsRow, 1);

    connect(back, &QPushButton::clicked, this, &ProductionView::backRequested);
    connect(pickTemplate, &QPushButton::clicked, this, &ProductionView::pickTemplate);
    connect(pickFirmware, &QPushButton::clicked, this, &ProductionView::pickFirmware);
    // Also fires when pickTemplate sets the text, so a browsed file suggests its chip just as a
    // typed one does.
    connect(m_template, &QLineEdit::textChanged, this, &ProductionView::suggestChip);
    connect(m_start, &QPushButton::clicked, this, &ProductionView::start);
    connect(m_stop, &QPushButton::clicked, this, &ProductionView::stop);
    connect(m_filter, &QLineEdit::textChanged, m_recordsFilter, &QSortFilterProxyModel::setFilterFixedString);
    // Another span of days needs a new read from the store, while the outcome and the template
    // only narrow the rows already loaded.
    connect(m_recordsBar, &RecordsFilterBar::daysChanged, this, &ProductionView::reloadRecords);
    connect(m_recordsBar, &RecordsFilterBar::narrowed, this, [this] {
        m_recordsFilter->setOutcome(m_recordsBar->outcome());
        m_recordsFilter->setTemplateName(m_recordsBar->templateName());
    });
    connect(m_recordsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ProductionView::updateLabelAction);
    // A reset or a new sort order can change which record is current without a currentRowChanged,
    // so the label action is checked on these signals too.
    connect(m_recordsFilter, &QAbstractItemModel::modelReset, this, &ProductionView::updateLabelAction);
    connect(m_recordsFilter, &QAbstractItemModel::layoutChanged, this, &ProductionView::updateLabelAction);
    connect(m_labelAction, &QAction::triggered, this, &ProductionView::labelSelected);
    connect(m_labelButton, &QPushButton::clicked, this, &ProductionView::labelSelected);
    connect(m_labelEachDone, &QCheckBox::toggled, this, &ProductionView::onLabelEachDoneToggled);
    connect(exportButton, &QPushButton::clicked, this, &ProductionView::pickExport);
    connect(m_showLog, &QPushButton::clicked, this, &ProductionView::showRecordLog);
    connect(m_provisionAgain, &QPushButton::clicked, this, &ProductionView::provisionRecordAgain);
    connect(m_recordsView, &QTableView::activated, this, [this] { showRecordLog(); });
    connect(m_sound, &QCheckBox::toggled, this, [this](bool on) {
        if (const Result<void> kept = m_preferences.setEndSound(on); !kept)
            showProblem(kept.error().reason);
    });
    connect(m_tiles, &PortTileGrid::boardEnded, this,
            [this](const QString &, const TileEnd &end) { onBoardEnded(end); });
    connect(m_tiles, &PortTileGrid::problem, this, &ProductionView::showProblem);
    m_headerTick.setInterval(1000);
    connect(&m_headerTick, &QTimer::timeout, this, &ProductionView::showHeader);
    // Needs the tiles, the buttons and the status label, so it comes after all of them are made.
    // With no run yet it enables Start and disables Stop.
    updateButtons();
    // The shift so far, before any Start.
    if (openStore()) {
        readTodaysCounts();
        reloadRecords();
    }
    updateLabelAction();
    // The box was checked before its signal was connected, so the handler is called by hand to
    // report a wrong label setting at once.
    if (m_labelEachDone->isChecked())
        onLabelEachDoneToggled(true);
    // Last, so that the line shows the counts just read, or the reason the store could not be
    // opened.
    showHeader();
}

PortTile *ProductionView::tile(const QString &port) const
{
    return m_tiles->tile(port);
}

ProductionView::~ProductionView()
{
    // The jobs close their ports before the store goes.
    m_run.reset();
}

// The template's file name picks its chip; other names leave the choice as
// it is (the last run's, or none yet).
void ProductionView::suggestChip()
{
    // A chip that is not in the list changes nothing: on a box that cannot be edited,
    // setCurrentText only selects an entry that exists.
    if (const std::optional<QString> chip = chipFromTemplateName(m_template->text().trimmed()))
        m_chip->setCurrentText(*chip);
}

void ProductionView::pickTemplate()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Template"), m_template->text(),
                                                      QStringLiteral("Device lists (*.ixo *.json);;All files (*)"));
    // The path is empty when the dialog is cancelled, and the field then keeps its text.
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

namespace {

// How the form names the choice a set-up problem belongs to; "" for the
// settings that have no field here (registration, records database).
QString inputLabel(RunInput input)
{
    switch (input) {
    case RunInput::Template:
        return QStringLiteral("Template");
    case RunInput::Chip:
        return QStringLiteral("Chip");
    case RunInput::Firmware:
        return QStringLiteral("Firmware");
    case RunInput::Flasher:
        return QStringLiteral("Flasher");
    case RunInput::Ports:
        return QStringLiteral("Ports");
    case RunInput::Registration:
    case RunInput::Records:
        return QString();
    }
    return QString();
}

// Used for a problem shown under its own field, where the field's name would only repeat the
// label: "file not found" becomes "File not found". The empty text is returned first because
// front() needs at least one character.
QString sentence(const QString &text)
{
    return text.isEmpty() ? text : text.front().toUpper() + text.mid(1);
}

} // namespace

// Under a field of the form: its problem, hidden while there is none.
QLabel *ProductionView::addFieldProblem(QFormLayout *form, QWidget *field)
{
    auto *label = new QLabel;
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #B00020;"));
    label->setAccessibleName(field->accessibleName() + QStringLiteral(": problem"));
    label->hide();
    form->addRow(QString(), label);
    // showProblems and fieldProblem find the label through this list; a field that is not in it
    // has no place of its own for a problem.
    m_fieldProblems.append({field, label});
    return label;
}

// Null means the form has no field for the setting, and showProblems then tells the problem beside
// Start only.
QWidget *ProductionView::fieldOf(RunInput input) const
{
    switch (input) {
    case RunInput::Template:
        return m_template;
    case RunInput::Chip:
        return m_chip;
    case RunInput::Firmware:
    case RunInput::Flasher: // the flasher runs because there is firmware
        return m_firmware;
    case RunInput::Ports:
        return m_ports;
    case RunInput::Registration:
    case RunInput::Records:
        return nullptr;
    }
    return nullptr;
}

// Each problem under its field, and all of them beside Start; the first
// field with a problem takes the focus.
void ProductionView::showProblems(const RunProblems &problems)
{
    // Problems are gathered by widget, not by input, because two inputs can share a field: one for
    // the firmware and one for the flasher both land under the firmware field, on two lines.
    QHash<QWidget *, QStringList> byField;
    QStringList lines;
    QWidget *first = nullptr;
    for (const RunProblem &problem : problems) {
        const QString label = inputLabel(problem.input);
        lines << (label.isEmpty() ? problem.text : label + QStringLiteral(": ") + problem.text);
        if (QWidget *field = fieldOf(problem.input)) {
            // The flasher's problem stands under the firmware field, so it names the flasher to
            // avoid being read as a fault of the firmware file.
            byField[field] << (problem.input == RunInput::Flasher ? QStringLiteral("Flasher: ") + problem.text
                                                                  : sentence(problem.text));
            if (!first)
                first = field;
        }
    }
    // Goes through every field, not just those with a problem. A field missing from byField gets
    // an empty text and its label is hidden, which is how showProblems({}) clears the whole form
    // and the line beside Start.
    for (const FieldProblem &shown : std::as_const(m_fieldProblems)) {
        const QString text = byField.value(shown.field).join(u'\n');
        shown.label->setText(text);
        shown.label->setVisible(!text.isEmpty());
        shown.field->setAccessibleDescription(text);
    }
    showProblem(lines.join(u'\n'));
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

// Replaces the text shown before, and an empty text clears it. The description carries the same
// words to screen readers, since the label's accessible name stays fixed.
void ProductionView::showProblem(const QString &text)
{
    m_problem->setText(text);
    m_problem->setAccessibleDescription(text);
}

// Starts a run from the form's present values and returns false if one is already going or the
// set-up has a problem. Problems of an earlier try are cleared first, so what remains on the form
// belongs to this one.
bool ProductionView::start()
{
    if (isRunning())
        return false;
    showProblems({});
    RunChoices choices;
    choices.templatePath = m_template->text().trimmed();
    choices.chip = m_chip->currentText();
    choices.firmwarePath = m_firmware->text().trimmed();
    choices.portsText = m_ports->text();
    // A run from the form goes on until it is stopped; provisionRecordAgain leaves this choice at
    // its default.
    choices.untilStopped = true;
    choices.again = m_again->isChecked();
    choices.recordsDb = m_services.settings.recordsDb;
    return startRun(choices);
}

// Shared last step of start and provisionRecordAgain. Both check first that no run is going,
// because a run still held here is destroyed at once.
bool ProductionView::startRun(const RunChoices &choices)
{
    // The old run holds references to *m_setup and *m_store, so it is destroyed before the moves
    // below replace them.
    m_run.reset();
    Result<PreparedRun, RunProblems> prepared = prepareRun(choices, m_services.settings);
    if (!prepared) {
        showProblems(prepared.error());
        return false;
    }
    m_storeProblem.clear();
    // Moved only once preparing has succeeded: after a failure the store used for reading stays
    // open, and the records and counts can still be shown. The store from the new run takes the
    // place of the one openStore opened.
    m_setup = std::move(prepared->setup);
    m_store = std::move(prepared->store);
    const RunOptions options = prepared->options;
    m_run = std::make_unique<ProvisioningRun>(m_services.forSession(), m_services.portWatcher, *m_setup, *m_store,
                                              options, m_timings);
    // Connected before start(), so that an end reported while the run is starting is not missed.
    // The tiles are asked for the ports afterwards, when the run knows those given by name.
    followRun();
    m_run->start();
    m_tiles->showPorts();
    reloadRecords();
    updateButtons();
    return true;
}

// A copy: the records may be read again while it is used.
std::optional<ProvisioningRecord> ProductionView::currentRecord() const
{
    const ProvisioningRecord *record = selectedRecord();
    return record ? std::optional<ProvisioningRecord>(*record) : std::nullopt;
}

bool ProductionView::showRecordLog()
{
    const std::optional<ProvisioningRecord> shown = currentRecord();
    if (!shown) {
        showProblem(QStringLiteral("Select a record to show its device log."));
        return false;
    }
    // The lists leave the logs out: the record is read whole.
    std::unique_ptr<RecordStore> reader;
    // Uses the view's store when there is one. Otherwise a reader is opened for this call only; it
    // is declared outside the block so that it outlives the pointer to it and closes on return.
    RecordStore *store = m_store.get();
    if (!store) {
        const Result<RecordsLocation> location = parseRecordsLocation(m_services.settings.recordsDb);
        if (!location) {
            showProblem(location.error().reason);
            return false;
        }
        RecordStore::Options options;
        options.access = RecordStore::Access::Read;
        Result<std::unique_ptr<RecordStore>> opened = RecordStore::open(location.value(), options);
        if (!opened) {
            showProblem(opened.error().reason);
            return false;
        }
        reader = std::move(opened).value();
        store = reader.get();
    }
    const Result<std::optional<ProvisioningRecord>> found = store->record(shown->id);
    // Two cases end here: the read itself failed, or it succeeded but found no record with this
    // id, for example one deleted since the table was loaded. Each gets its own reason.
    if (!found || !found.value()) {
        showProblem(QStringLiteral("Cannot read the device log of the record: ")
                    + (found ? QStringLiteral("it is no longer in the records") : found.error().reason));
        return false;
    }
    auto *dialog = new RecordLogDialog(*found.value(), this);
    // open() returns at once and the dialog stays up after this method ends, so it deletes itself
    // when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return true;
}

// Starts a run for the board of the selected record, using the template and firmware now in the
// form and the record's id. It returns false with a message when nothing is selected, a run is
// going, or the port is refused.
bool ProductionView::provisionRecordAgain()
{
    const std::optional<ProvisioningRecord> chosen = currentRecord();
    if (!chosen) {
        showProblem(QStringLiteral("Select a record to provision its board again."));
        return false;
    }
    const QString port = chosen->port;
    if (isRunning()) {
        // A run that was not given its ports by name counts as holding this one, whatever the
        // port. With named ports it must be in the run's list; otherwise the message only says
        // that some run is going on.
        const bool holdsPort = !m_run->givenPorts() || m_run->ports().contains(port);
        showProblem(holdsPort ? QStringLiteral("The run holds %1: stop it before provisioning this board again.")
                                    .arg(port)
                              : QStringLiteral("A run is going on: stop it before provisioning this board again "
                                               "on %1.")
                                    .arg(port));
        return false;
    }
    // Asked before the form's problems are cleared and the old run is dropped, so a busy port
    // leaves both as they were.
    if (const std::optional<PortRefusal> refusal = m_services.ports.refusal(port, this)) {
        showProblem(QStringLiteral("Cannot provision this board again now: ") + portRefusalText(*refusal));
        return false;
    }
    showProblems({});
    RunChoices choices;
    choices.templatePath = m_template->text().trimmed();
    // The record's chip, unless the record has none (its board never told).
    choices.chip = chosen->chip.isEmpty() ? m_chip->currentText() : QString();
    choices.firmwarePath = m_firmware->text().trimmed();
    choices.recordsDb = m_services.settings.recordsDb;
    // The id is what ties the run to this record; the text in the ports field is not passed on.
    choices.againRecordId = chosen->id;
    return startRun(choices);
}

// Connects the new run to the view and puts everything measured per run back to its beginning. It
// runs before the run's start(), so the clock also covers the starting itself.
void ProductionView::followRun()
{
    m_tiles->follow(*m_run);
    connect(m_run.get(), &ProvisioningRun::deviceEnded, this, &ProductionView::onDeviceEnded);
    connect(m_run.get(), &ProvisioningRun::finished, this, &ProductionView::onRunFinished);
    m_stopping = false;
    m_aborting = false;
    m_runClock.start();
    // Empty means the run is still going: showHeader then reads the clock. onRunFinished fills it
    // with the final time.
    m_runMs.reset();
    // The rate starts at 0 because the times given to it later are milliseconds since m_runClock
    // started just above.
    m_rate.start(0);
    m_headerTick.start();
    readTodaysCounts();
    showHeader();
}

void ProductionView::stop()
{
    if (!isRunning())
        return;
    // The first press lets the boards at work end; the second ends them now.
    m_aborting = m_stopping;
    m_stopping = true;
    // The tiles learn of the abort before the run does, so boards that end during the call below
    // are already shown as stopped and not as failed.
    m_tiles->setAborting(m_aborting);
    m_run->stop();
    updateButtons();
}

void ProductionView::stopNow()
{
    if (m_run)
        m_run->abort();
    updateButtons();
}

// Called once the tile shows the end, so the count of working boards read by updateButtons already
// leaves this board out.
void ProductionView::onBoardEnded(const TileEnd &end)
{
    // Only a done board with a written record counts for the rate. Skipped, refused and failed
    // boards, and those whose record was lost, do not raise the boards per hour.
    if (end.outcome == RecordOutcome::Done && end.writeError.isEmpty())
        m_rate.add(m_runClock.elapsed());
    // The beep is the same for every outcome. The callable is checked too, as calling an empty one
    // would throw.
    if (m_sound->isChecked() && m_endSound)
        m_endSound();
    // Stop's count of boards still at work.
    updateButtons();
}

void ProductionView::onDeviceEnded(const JobEnd &end)
{
    // A board whose record was not written gets no label, even if it ended done: the first branch
    // keeps it from reaching the second.
    if (!end.writeError.isEmpty())
        showProblem(QStringLiteral("The record of %1 could not be written (%2): its end is not recorded.")
                        .arg(end.record.port, end.writeError));
    else if (end.record.outcome == RecordOutcome::Done && m_labelEachDone->isChecked()
             && labelSettings(m_services.settings)) // a wrong setting is told by the checkbox
        writeLabelOf(end.record);
    // The table is read again from the store rather than extended by this record, so it may also
    // gain records that others wrote in the meantime.
    reloadRecords();
    readTodaysCounts();
    showHeader();
}

void ProductionView::onRunFinished()
{
    // Freezes the run's time before showHeader reads it. From here on the header shows the same
    // length and rate, although m_run is kept until the next run starts.
    m_runMs = m_runClock.elapsed();
    m_headerTick.stop();
    updateButtons();
    showHeader();
    // Sent last, so that a receiver finds the buttons and the header already settled.
    Q_EMIT runFinished();
}

// Opens the records for reading only, so the shift's figures can be shown before a run starts. A
// store already held is kept, and a failure is left in m_storeProblem for the header.
bool ProductionView::openStore()
{
    if (m_store)
        return true;
    RecordStore::Options options;
    options.access = RecordStore::Access::Read;
    Result<std::unique_ptr<RecordStore>> opened = openRecords(m_services.settings.recordsDb, m_services.settings,
                                                              options);
    if (!opened) {
        m_storeProblem = opened.error().reason;
        return false;
    }
    m_store = std::move(opened).value();
    m_storeProblem.clear();
    return true;
}

// This station's counts and failures of today.
void ProductionView::readTodaysCounts()
{
    // Leaves m_storeProblem alone, so the reason openStore gave for having no store still reaches
    // the header.
    if (!m_store)
        return;
    const Result<QList<ProvisioningRecord>> today
        = todaysRecords(*m_store, m_services.settings.station, QDateTime::currentDateTime());
    if (!today) {
        m_storeProblem = today.error().reason;
        // Drops the older counts, because headerText prefers counts to a problem and would
        // otherwise go on showing the old ones. The failures list is not touched here.
        m_today.reset();
        return;
    }
    m_storeProblem.clear();
    m_today = outcomeCounts(*today);
    QStringList failures;
    for (const ProvisioningRecord &record : *today) {
        // Refused and skipped boards are left out of the list of failures, though the header
        // counts them.
        if (record.outcome == RecordOutcome::Failed)
            failures << record.reason;
    }
    // Also called with an empty list, so that failures of the day before go once a new day has
    // none.
    m_failures->showFailures(groupReasons(failures));
}

// Collects the facts anew on each call: every second from the timer during a run, and whenever the
// run or the counts change. It reads no records itself; the counts are those readTodaysCounts left
// in m_today.
void ProductionView::showHeader()
{
    HeaderFacts facts;
    if (m_store) {
        facts.database = m_store->location().display();
    } else {
        const Result<RecordsLocation> location = parseRecordsLocation(m_services.settings.recordsDb);
        // A setting that cannot be parsed shows its reason in the place of the location.
        facts.database = location ? location->display() : location.error().reason;
    }
    facts.station = m_services.settings.station;
    facts.today = m_today;
    facts.todayProblem = m_storeProblem;
    // A finished run is still held, so its time and rate stay in the header. Without a run both
    // are left empty and headerText leaves them out.
    if (m_run) {
        const qint64 runMs = m_runMs ? *m_runMs : m_runClock.elapsed();
        facts.runMs = runMs;
        facts.perHour = m_rate.perHour(runMs);
    }
    m_header->showFacts(facts);
}

// Fills the table from the store. Unlike todaysRecords it sets no station in the filter, so the
// table can list records that the header's counts leave out.
void ProductionView::reloadRecords()
{
    if (!m_store)
        return;
    RecordFilter filter;
    if (!m_recordsBar->allDays())
        filter.since = QDateTime(QDate::currentDate(), QTime(0, 0)).toUTC();
    Result<QList<ProvisioningRecord>> records = m_store->records(filter);
    // On failure the rows loaded before stay, along with the m_records they belong to.
    if (!records) {
        showProblem(QStringLiteral("Cannot read the records: ") + records.error().reason);
        return;
    }
    // Row n of m_recordsModel stands for m_records[n], and selectedRecord and exportCsv rely on
    // it. Both are replaced here together, and the rows are appended in the order of the list.
    m_records = std::move(records).value();
    // Removes the rows but keeps the column headings, which clear() would remove as well.
    m_recordsModel->setRowCount(0);
    QStringList templates;
    for (const ProvisioningRecord &record : std::as_const(m_records)) {
        QList<QStandardItem *> row;
        for (const RecordField *field : RecordFields::windowFields())
            row << new QStandardItem(field->shownText(record));
        // The outcome and the template name go on the row's first cell under roles of their own,
        // as values to filter by, apart from the text shown.
        row.front()->setData(int(record.outcome), RecordRole::Outcome);
        row.front()->setData(record.templateName, RecordRole::Template);
        m_recordsModel->appendRow(row);
        templates << record.templateName;
    }
    m_recordsBar->setTemplates(templates);
    // Emptying the model also took the selection away, so the label action must be settled for the
    // new rows.
    updateLabelAction();
}

// Returns the record behind the current row, or null when there is none. The pointer leads into
// m_records and is good only until reloadRecords replaces that list; currentRecord gives a copy
// for longer use.
const ProvisioningRecord *ProductionView::selectedRecord() const
{
    const QModelIndex current = m_recordsView->currentIndex();
    if (!current.isValid())
        return nullptr;
    // Sorting and filtering move rows: the view's row 0 may be row 7 of the source, and
    // m_records[7] is then the record meant.
    const int row = m_recordsFilter->mapToSource(current).row();
    return row >= 0 && row < m_records.size() ? &m_records[row] : nullptr;
}

// Only a done board has a label: it has its device id and MAC.
void ProductionView::updateLabelAction()
{
    const ProvisioningRecord *record = selectedRecord();
    const bool done = record && record->outcome == RecordOutcome::Done;
    m_labelAction->setEnabled(done);
    m_labelButton->setEnabled(done);
}

// Checks the outcome again instead of relying on the disabled button, so a call from elsewhere
// gets the hint and false.
bool ProductionView::labelSelected()
{
    const ProvisioningRecord *record = selectedRecord();
    if (!record || record->outcome != RecordOutcome::Done) {
        m_labelStatus->setText(QStringLiteral("Select a done board's record to write its label."));
        m_labelStatus->setAccessibleDescription(m_labelStatus->text());
        return false;
    }
    return writeLabelOf(*record);
}

// Writes one label and says in the status line how it went. Both the Label action and the
// labelling of each done board end here, so the line always tells of the last label tried.
bool ProductionView::writeLabelOf(const ProvisioningRecord &record)
{
    QString said;
    bool written = false;
    // The settings are read anew for each label. The label declared here stays in scope in the
    // branches below, where its folder, size and format are used.
    if (const Result<LabelSettings> label = labelSettings(m_services.settings); !label) {
        said = QStringLiteral("No label: ") + label.error().reason;
    } else if (const Result<QString> path
               = writeLabel({record.deviceId, record.mac}, label->folder, label->size, label->format);
               !path) {
        said = QStringLiteral("No label for %1: ").arg(record.mac) + path.error().reason;
    } else {
        said = QStringLiteral("Label of %1 written: ").arg(record.mac) + QDir::toNativeSeparators(*path);
        written = true;
    }
    m_labelStatus->setText(said);
    m_labelStatus->setAccessibleDescription(said);
    return written;
}

// A label setting that is wrong is said here, once, naming the setting,
// rather than at every board.
void ProductionView::onLabelEachDoneToggled(bool on)
{
    // Stays empty when the box is cleared or the settings are right, and the lines below then wipe
    // an earlier message.
    QString problem;
    if (on) {
        if (const Result<LabelSettings> label = labelSettings(m_services.settings); !label)
            problem = QStringLiteral("No labels: ") + label.error().reason;
    }
    m_labelEachDone->setAccessibleDescription(problem);
    m_labelEachDone->setToolTip(problem);
    m_labelStatus->setText(problem);
    m_labelStatus->setAccessibleDescription(problem);
    // The choice is stored even when a label setting is wrong. The box stays checked, and
    // onDeviceEnded passes over the labels until the setting is right.
    if (const Result<void> kept = m_preferences.setLabelEachDone(on); !kept)
        showProblem(kept.error().reason);
}

// Writes the records the table shows now, in its order: the filter model's rows are walked from
// top to bottom and each is mapped back to its entry in m_records.
bool ProductionView::exportCsv(const QString &path)
{
    QList<ProvisioningRecord> shown;
    for (int row = 0; row < m_recordsFilter->rowCount(); ++row)
        shown << m_records.value(m_recordsFilter->mapToSource(m_recordsFilter->index(row, 0)).row());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed export
    // leaves an existing file as it was. The first step that fails ends the chain, and errorString
    // tells why.
    if (!file.open(QIODevice::WriteOnly) || file.write(recordsCsv(shown)) < 0 || !file.commit()) {
        showProblem(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

// Sets the buttons and the run's status from the present state alone, so it can be called at any
// time. It has to be called after each change to the run, to m_stopping or to the number of boards
// at work.
void ProductionView::updateButtons()
{
    const bool running = isRunning();
    m_start->setEnabled(!running);
    m_provisionAgain->setEnabled(!running);
    m_provisionAgainAction->setEnabled(!running);
    m_stop->setEnabled(running);
    // Once stopping, the same button aborts: its words say so.
    const bool offerAbort = running && m_stopping;
    m_stop->setText(offerAbort ? QStringLiteral("Abort &now") : QStringLiteral("S&top"));
    m_stop->setAccessibleName(offerAbort ? QStringLiteral("Abort the running boards now")
                                         : QStringLiteral("Stop the production run"));
    QString status;
    if (offerAbort) {
        const int boards = m_tiles->boardsRunning();
        status = boards == 1 ? QStringLiteral("Stopping: waiting for 1 board")
                             : QStringLiteral("Stopping: waiting for %1 boards").arg(boards);
    } else if (m_run && !running) {
        status = m_aborting ? QStringLiteral("Aborted") : QStringLiteral("Stopped");
    }
    m_stopStatus->setText(status);
    m_stopStatus->setAccessibleDescription(status);
}

// Gives the problem shown under a field, or an empty text both for a field without a problem and
// for a widget that is not in the list.
QString ProductionView::fieldProblem(const QWidget *field) const
{
    for (const FieldProblem &shown : m_fieldProblems) {
        if (shown.field == field)
            return shown.label->text();
    }
    return {};
}
