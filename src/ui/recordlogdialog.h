#pragma once

#include <QDialog>

class QPlainTextEdit;
struct ProvisioningRecord;

// One record's device log, read-only: the serial and flasher lines of that
// board's attempt as the record keeps them (secrets hidden). The text takes
// the keyboard focus so a screen reader reads it and Escape closes it.
class RecordLogDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RecordLogDialog(const ProvisioningRecord &record, QWidget *parent = nullptr);

    QPlainTextEdit *text() const { return m_text; }

private:
    QPlainTextEdit *m_text;
};
