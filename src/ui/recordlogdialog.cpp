/*
 * Builds a dialog around one record: a title line of its facts, the log text and a Close button,
 * all set up in the constructor. The record is read only there, so the dialog is a snapshot that
 * does not follow later changes. recordTitle() feeds the visible title, the dialog's accessible
 * name and the text's accessible description, so the three agree.
 */
#include "ui/recordlogdialog.h"

#include "records/record.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "ttyUSB0, device 5c1f..., MAC ..., done at 2024-05-02 14:30:05 UTC"
QString recordTitle(const ProvisioningRecord &record)
{
    // An empty device id or MAC is left out together with its separator, so a record without both
    // reads "ttyUSB0, done at ...".
    QStringList facts{record.port};
    if (!record.deviceId.isEmpty())
        facts << QStringLiteral("device ") + record.deviceId;
    if (!record.mac.isEmpty())
        facts << QStringLiteral("MAC ") + record.mac;
    // toString() prints the stored time without converting it, so `ended` must already be in UTC
    // for the suffix to be true.
    facts << outcomeText(record.outcome) + QStringLiteral(" at ")
                 + record.ended.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
    return facts.join(QStringLiteral(", "));
}

} // namespace

RecordLogDialog::RecordLogDialog(const ProvisioningRecord &record, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("recordLogDialog"));
    setWindowTitle(QStringLiteral("Device log"));
    setAccessibleName(QStringLiteral("Device log of ") + recordTitle(record));
    auto *layout = new QVBoxLayout(this);

    auto *title = new QLabel(recordTitle(record));
    title->setObjectName(QStringLiteral("recordLogTitle"));
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(title);

    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("recordLogText"));
    m_text->setReadOnly(true);
    // Read-only, but the keyboard still moves through it and selects.
    m_text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setAccessibleName(QStringLiteral("Device log"));
    m_text->setAccessibleDescription(recordTitle(record));
    const bool empty = record.deviceLog.isEmpty();
    m_text->setPlainText(empty ? QStringLiteral("This record keeps no device log: it was written before records "
                                                "kept one.")
                               : record.deviceLog);
    layout->addWidget(m_text, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("Close the device log"));
    // The standard Close button has the reject role, so a click arrives as rejected(), never as
    // accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_text->setFocus(Qt::OtherFocusReason);
    resize(760, 480);
}
