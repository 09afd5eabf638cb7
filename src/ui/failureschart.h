#pragma once

#include "app/failurereasons.h"

#include <QList>
#include <QWidget>

class QChart;
class QChartView;
class QLabel;

// The failures of the day by reason, as horizontal bars, the most frequent
// on top; "No failures today" when there are none. A chart is no text to a
// screen reader: its accessible description lists the reasons and counts.
class FailuresChart : public QWidget
{
    Q_OBJECT
public:
    // The bars shown at most; the rest make one "other reasons" bar.
    static constexpr int MaxBars = 5;

    explicit FailuresChart(QWidget *parent = nullptr);

    void showFailures(const QList<ReasonCount> &groups);
    const QList<ReasonCount> &failures() const { return m_groups; }

    // The text a screen reader reads, as on the chart's view.
    QString accessibleText() const;
    QChartView *chartView() const { return m_view; }
    QLabel *noneLabel() const { return m_none; }

private:
    QList<ReasonCount> m_groups;
    QLabel *m_title;
    QLabel *m_none;
    QChart *m_chart;
    QChartView *m_view;
};
