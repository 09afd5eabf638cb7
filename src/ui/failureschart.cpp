/*
 * Shows counts per reason as a horizontal bar chart, or a plain notice when there are none. The
 * constructor builds both views once; showFailures() then picks one and rebuilds the chart's
 * series and axes from the list it is given. Long lists and long reasons are shortened for the
 * drawing only, while the accessible text is made from the full list.
 */
#include "ui/failureschart.h"

#include "ui/theme.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString NoFailures = QStringLiteral("No failures today");
const QString ChartName = QStringLiteral("Failures today by reason");

// A reason as the axis shows it: one line, short enough to leave room for
// its bar. The accessible text keeps it whole.
QString axisText(const QString &reason)
{
    constexpr qsizetype longest = 60;
    // 60 characters stay as they are; 61 become the first 59 and the ellipsis, 60 again.
    return reason.size() <= longest ? reason : reason.left(longest - 1) + QStringLiteral("…");
}

// The groups as bars: the first MaxBars, then the rest as one.
QList<ReasonCount> barsOf(const QList<ReasonCount> &groups)
{
    if (groups.size() <= FailuresChart::MaxBars)
        return groups;
    // Relies on the caller's order, most frequent first. Eight groups give four bars of their own
    // and a fifth that adds up the other 8 - 5 + 1 = 4. The joint bar stands for at least two
    // reasons, since five groups still fit.
    QList<ReasonCount> bars = groups.first(FailuresChart::MaxBars - 1);
    int others = 0;
    for (qsizetype i = FailuresChart::MaxBars - 1; i < groups.size(); ++i)
        others += groups[i].count;
    bars.append({QStringLiteral("%1 other reasons").arg(groups.size() - FailuresChart::MaxBars + 1), others});
    return bars;
}

} // namespace

FailuresChart::FailuresChart(QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(ChartName))
    , m_none(new QLabel(NoFailures))
    , m_chart(new QChart)
{
    setObjectName(QStringLiteral("failuresChart"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    column->addWidget(m_title);
    m_none->setObjectName(QStringLiteral("noFailures"));
    m_none->setAccessibleName(ChartName);
    m_none->setAccessibleDescription(NoFailures);
    column->addWidget(m_none);

    m_chart->legend()->hide();
    m_chart->setBackgroundVisible(false);
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_view = new QChartView(m_chart);
    m_view->setObjectName(QStringLiteral("failuresChartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setAccessibleName(ChartName);
    m_view->setFocusPolicy(Qt::TabFocus);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(m_view, 1);
    // Starts in the empty state; it needs the view and the notice, so it stays at the end.
    showFailures({});
}

void FailuresChart::showFailures(const QList<ReasonCount> &groups)
{
    // Stored before accessibleText() is called below, which reads this member and not the
    // argument.
    m_groups = groups;
    const bool none = groups.isEmpty();
    m_none->setVisible(none);
    m_view->setVisible(!none);
    m_view->setAccessibleDescription(accessibleText());
    // Clearing comes before the early return, so an empty list leaves no old bars behind.
    m_chart->removeAllSeries();
    for (QAbstractAxis *axis : m_chart->axes())
        m_chart->removeAxis(axis);
    if (none)
        return;

    // Bars go up from the first category: the most frequent is added last,
    // to stand on top.
    const QList<ReasonCount> bars = barsOf(groups);
    auto *set = new QBarSet(QStringLiteral("Failures"));
    set->setColor(ColorManager::color(ColorManager::denger));
    set->setBorderColor(ColorManager::color(ColorManager::dengerText));
    set->setLabelColor(ColorManager::color(ColorManager::white));
    QStringList categories;
    int most = 0;
    // Values and names are added in the same reversed order, because a bar finds its category by
    // position.
    for (auto bar = bars.crbegin(); bar != bars.crend(); ++bar) {
        *set << bar->count;
        categories << axisText(bar->reason);
        most = std::max(most, bar->count);
    }
    auto *series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    series->setBarWidth(0.7);
    // The series must belong to the chart before an axis can be attached to it.
    m_chart->addSeries(series);

    const QFont font = IXOFont::tileDetail().font();
    auto *reasons = new QBarCategoryAxis;
    reasons->append(categories);
    reasons->setLabelsFont(QFont(font.family(), 11));
    reasons->setGridLineVisible(false);
    m_chart->addAxis(reasons, Qt::AlignLeft);
    series->attachAxis(reasons);
    auto *counts = new QValueAxis;
    counts->setRange(0, most);
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setTickType(QValueAxis::TicksDynamic);
    counts->setTickAnchor(0);
    // Divides by five rounding up, for at most six ticks with the zero: 12 gives a step of 3 and
    // ticks at 0, 3, 6, 9 and 12. The lower limit of 1 keeps the ticks on whole counts.
    counts->setTickInterval(std::max(1, (most + 4) / 5));
    counts->setLabelsFont(QFont(font.family(), 10));
    m_chart->addAxis(counts, Qt::AlignBottom);
    series->attachAxis(counts);
    // Room for the axis plus 26 pixels a bar: 66 for one bar, 170 for five.
    m_view->setMinimumHeight(40 + 26 * int(bars.size()));
}

QString FailuresChart::accessibleText() const
{
    return m_groups.isEmpty() ? NoFailures : reasonCountsText(m_groups);
}
