/*
 * Turns a list of counted reasons into a grid of count, bar and wrapped text, or one plain label
 * when the list is empty. Each call of showFailures stores the full list, then rebuilds the grid
 * from a list cut to MaxRows rows. The screen reader text comes from the stored list, so it still
 * names reasons that the grid folds together.
 */
#include "ui/failureslist.h"

#include "ui/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString NoFailures = QStringLiteral("No failures today");
const QString ListName = QStringLiteral("Failures today by reason");
constexpr int LongestBarPx = 120;

// The groups as rows: the first MaxRows, the rest as one.
QList<ReasonCount> rowsOf(const QList<ReasonCount> &groups)
{
    // Exactly MaxRows groups still fit. With 7 groups and MaxRows 5, the first 4 stay and the last
    // row reads "3 other reasons" (7 - 5 + 1); folding therefore covers at least two groups.
    if (groups.size() <= FailuresList::MaxRows)
        return groups;
    QList<ReasonCount> rows = groups.first(FailuresList::MaxRows - 1);
    int others = 0;
    for (qsizetype i = FailuresList::MaxRows - 1; i < groups.size(); ++i)
        others += groups[i].count;
    rows.append({QStringLiteral("%1 other reasons").arg(groups.size() - FailuresList::MaxRows + 1), others});
    return rows;
}

} // namespace

FailuresList::FailuresList(QWidget *parent)
    : QWidget(parent)
    , m_none(new QLabel(NoFailures))
    , m_rows(new QWidget)
    , m_grid(new QGridLayout(m_rows))
{
    setObjectName(QStringLiteral("failuresList"));
    setAccessibleName(ListName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(ListName);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    m_none->setObjectName(QStringLiteral("noFailures"));
    column->addWidget(m_none);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setColumnStretch(2, 1);
    column->addWidget(m_rows);
    column->addStretch(1);
    // Sets the empty state and its description, so the widget is consistent before any data comes.
    showFailures({});
}

void FailuresList::showFailures(const QList<ReasonCount> &groups)
{
    m_groups = groups;
    // Reads m_groups, so it must follow the assignment above.
    setAccessibleDescription(accessibleText());
    m_none->setVisible(groups.isEmpty());
    m_rows->setVisible(!groups.isEmpty());
    // Taking an item out of a layout leaves its widget alive, so both are deleted here; otherwise
    // old labels would stay on screen under the new ones.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<ReasonCount> rows = rowsOf(groups);
    // Taken over the folded rows, as the "other reasons" sum can be the largest. Starting at 1
    // keeps the division below from dividing by zero.
    int most = 1;
    for (const ReasonCount &row : rows)
        most = std::max(most, row.count);
    for (int i = 0; i < rows.size(); ++i) {
        auto *count = new QLabel(QString::number(rows[i].count));
        count->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QFont bold = count->font();
        bold.setBold(true);
        count->setFont(bold);
        auto *bar = new QFrame;
        // Multiplies before the integer division: with a maximum of 8, a count of 2 gives 120 * 2
        // / 8 = 30 px. Small shares are raised to 4 px to stay visible.
        bar->setFixedSize(std::max(4, LongestBarPx * rows[i].count / most), count->sizeHint().height() - 4);
        bar->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2;")
                               .arg(cssColour(ColorManager::denger), cssColour(ColorManager::dengerText)));
        auto *reason = new QLabel(rows[i].reason);
        reason->setObjectName(QStringLiteral("failureReason"));
        reason->setWordWrap(true);
        reason->setTextFormat(Qt::PlainText);
        m_grid->addWidget(count, i, 0);
        m_grid->addWidget(bar, i, 1, Qt::AlignTop | Qt::AlignLeft);
        m_grid->addWidget(reason, i, 2);
    }
}

QString FailuresList::accessibleText() const
{
    return m_groups.isEmpty() ? NoFailures : reasonCountsText(m_groups);
}

QStringList FailuresList::shownRows() const
{
    QStringList shown;
    // A grid layout keeps its row count after its items are taken out, so rows left from a longer
    // list have no items and are skipped.
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        QLayoutItem *count = m_grid->itemAtPosition(row, 0);
        QLayoutItem *reason = m_grid->itemAtPosition(row, 2);
        if (count && reason)
            shown << qobject_cast<QLabel *>(count->widget())->text() + u' '
                         + qobject_cast<QLabel *>(reason->widget())->text();
    }
    return shown;
}
