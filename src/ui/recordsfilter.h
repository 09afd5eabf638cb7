#pragma once

#include "records/record.h"

#include <QSortFilterProxyModel>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;

// The item data roles by which the records' model tells a row's outcome
// and template, set on each row's first cell.
namespace RecordRole {
inline constexpr int Outcome = Qt::UserRole + 1;  // int(RecordOutcome)
inline constexpr int Template = Qt::UserRole + 2; // the template's name
} // namespace RecordRole

// The records shown: those of the outcome and the template chosen, with the
// typed text anywhere in the row.
class RecordsFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit RecordsFilterModel(QObject *parent = nullptr);

    void setOutcome(std::optional<RecordOutcome> outcome);
    void setTemplateName(const QString &name); // "": every template

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    std::optional<RecordOutcome> m_outcome;
    QString m_templateName;
};

// The choices above the records: today's or every day's, an outcome, a
// template (among those the records hold).
class RecordsFilterBar : public QWidget
{
    Q_OBJECT
public:
    explicit RecordsFilterBar(QWidget *parent = nullptr);

    bool allDays() const;
    std::optional<RecordOutcome> outcome() const;
    QString templateName() const; // "": every template

    // The templates to offer; the one chosen stays chosen while the records
    // still hold it.
    void setTemplates(QStringList names);

    QComboBox *daysBox() const { return m_days; }
    QComboBox *outcomeBox() const { return m_outcome; }
    QComboBox *templateBox() const { return m_template; }

Q_SIGNALS:
    // Today or all days: the records are read again.
    void daysChanged();
    // The outcome or the template: the records read are narrowed.
    void narrowed();

private:
    QComboBox *m_days;
    QComboBox *m_outcome;
    QComboBox *m_template;
};
