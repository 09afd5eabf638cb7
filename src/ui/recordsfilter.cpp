/*
 * Narrows a table of records by outcome, template and typed text, and provides the row of combo
 * boxes that makes the first two choices. The bar holds no reference to the model: its signals
 * carry no values, so a receiver reads outcome() and templateName() back and hands them to the
 * model's setters. Both sides use the same "no restriction" values, nullopt and the empty string.
 */
#include "ui/recordsfilter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

RecordsFilterModel::RecordsFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // Column -1 makes the base class match the typed text against every column instead of the
    // first alone.
    setFilterKeyColumn(-1);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void RecordsFilterModel::setOutcome(std::optional<RecordOutcome> outcome)
{
    m_outcome = outcome;
    invalidateFilter();
}

void RecordsFilterModel::setTemplateName(const QString &name)
{
    m_templateName = name;
    invalidateFilter();
}

bool RecordsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // The outcome and template roles are set on column 0 only, so both tests read that cell. A row
    // must pass them and then the base class's text match.
    const QModelIndex first = sourceModel()->index(sourceRow, 0, sourceParent);
    if (m_outcome && first.data(RecordRole::Outcome).toInt() != int(*m_outcome))
        return false;
    if (!m_templateName.isEmpty() && first.data(RecordRole::Template).toString() != m_templateName)
        return false;
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

namespace {

QComboBox *choiceBox(const QString &accessibleName, QHBoxLayout *row, const QString &label)
{
    auto *box = new QComboBox;
    box->setAccessibleName(accessibleName);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *buddy = new QLabel(label);
    buddy->setBuddy(box);
    row->addWidget(buddy);
    row->addWidget(box);
    return box;
}

} // namespace

RecordsFilterBar::RecordsFilterBar(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_days = choiceBox(QStringLiteral("Records of which days"), row, QStringLiteral("&When:"));
    m_days->addItem(QStringLiteral("Today"));
    m_days->addItem(QStringLiteral("All days"));
    m_outcome = choiceBox(QStringLiteral("Records with outcome"), row, QStringLiteral("O&utcome:"));
    m_outcome->addItem(QStringLiteral("Any"));
    for (const RecordOutcome outcome :
         {RecordOutcome::Done, RecordOutcome::Skipped, RecordOutcome::Refused, RecordOutcome::Failed})
        m_outcome->addItem(outcomeText(outcome), int(outcome));
    m_template = choiceBox(QStringLiteral("Records of template"), row, QStringLiteral("Te&mplate:"));
    m_template->addItem(QStringLiteral("Every template"));

    connect(m_days, &QComboBox::currentIndexChanged, this, &RecordsFilterBar::daysChanged);
    connect(m_outcome, &QComboBox::currentIndexChanged, this, &RecordsFilterBar::narrowed);
    connect(m_template, &QComboBox::currentIndexChanged, this, &RecordsFilterBar::narrowed);
}

bool RecordsFilterBar::allDays() const
{
    // Relies on the order in which the constructor adds the items: 0 is "Today", 1 is "All days".
    return m_days->currentIndex() == 1;
}

std::optional<RecordOutcome> RecordsFilterBar::outcome() const
{
    // "Any" was added without item data, so its invalid QVariant is what tells it from a real
    // outcome.
    const QVariant chosen = m_outcome->currentData();
    if (!chosen.isValid())
        return std::nullopt;
    return RecordOutcome(chosen.toInt());
}

QString RecordsFilterBar::templateName() const
{
    return m_template->currentIndex() > 0 ? m_template->currentText() : QString();
}

void RecordsFilterBar::setTemplates(QStringList names)
{
    // An empty name would be indistinguishable from "every template" in templateName(), so it is
    // not offered.
    names.removeAll(QString());
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    QStringList offered;
    // Starts at 1 to skip the fixed "Every template" entry; an unchanged list then leaves the box
    // untouched.
    for (int i = 1; i < m_template->count(); ++i)
        offered << m_template->itemText(i);
    if (offered == names)
        return;
    const QString chosen = templateName();
    {
        // Clearing and refilling move the current index, which would emit narrowed() for choices
        // nobody made.
        const QSignalBlocker quiet(m_template);
        m_template->clear();
        m_template->addItem(QStringLiteral("Every template"));
        m_template->addItems(names);
        // The +1 accounts for the fixed first entry: with names A and B, a chosen B has index 1
        // and becomes item 2. A vanished name gives -1 and so item 0.
        m_template->setCurrentIndex(chosen.isEmpty() ? 0 : std::max(0, int(names.indexOf(chosen)) + 1));
    }
    // The signals were blocked, so the one real change, a chosen template that is gone, is
    // announced here.
    if (templateName() != chosen)
        Q_EMIT narrowed();
}
