#pragma once

#include "app/failurereasons.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;

// The failures of the day by reason, ranked, the most frequent on top: each
// reason in words beside its count and a bar as long as its share; "No
// failures today" when there are none. A list rather than a chart: the
// reasons are sentences, which a chart's axis cuts to a few words. A screen
// reader reads the reasons and counts as the list's description.
class FailuresList : public QWidget
{
    Q_OBJECT
public:
    // The reasons shown at most; the rest make one "other reasons" row.
    static constexpr int MaxRows = 5;

    explicit FailuresList(QWidget *parent = nullptr);

    void showFailures(const QList<ReasonCount> &groups);
    const QList<ReasonCount> &failures() const { return m_groups; }

    // What a screen reader reads: the reasons with their counts.
    QString accessibleText() const;
    QLabel *noneLabel() const { return m_none; }
    // The reasons as shown, top to bottom ("2 no answer …").
    QStringList shownRows() const;

private:
    QList<ReasonCount> m_groups;
    QLabel *m_none;
    QWidget *m_rows;
    QGridLayout *m_grid;
};
