/*
 * Collects console lines with their arrival times in a bounded buffer, and shows that buffer in a
 * panel with copy, save and close. A line goes from the console signal through cutting and
 * trimming into the buffer, whose own signal then adds it to an open view. The view starts from
 * the buffer's text and afterwards only appends. Copying everything and saving read the buffer,
 * not the text widget. The view keeps a reference to the buffer, so the buffer must outlive it.
 */
#include "ui/logview.h"

#include "app/console.h"
#include "files/textfile.h"
#include "ui/routes.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

QString LogLine::shown() const
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") + text;
}

LogBuffer::LogBuffer(Console &console, QObject *parent)
    : QObject(parent)
{
    connect(&console, &Console::lineAdded, this, [this](const QString &text) {
        m_lines.append({QDateTime::currentDateTime(), viewLine(text)});
        // Drops the oldest lines from the front once the limit is passed. The signal comes after
        // this, so a receiver that reads the buffer finds the new line in it and the limit kept.
        if (m_lines.size() > maxLines)
            m_lines.remove(0, m_lines.size() - maxLines);
        Q_EMIT lineAdded(m_lines.last());
    });
}

QString LogBuffer::viewLine(const QString &line)
{
    // A line of 10250 characters keeps its first 10000 and ends with " ... (250 more characters)".
    // The kept text is thus slightly longer than maxLineLength.
    if (line.size() <= maxLineLength)
        return line;
    return line.left(maxLineLength) + QStringLiteral(" ... (%1 more characters)").arg(line.size() - maxLineLength);
}

QString LogBuffer::text() const
{
    QString text;
    // Each line ends with a newline, the last one included; an empty buffer gives an empty string.
    for (const LogLine &line : m_lines)
        text += line.shown() + u'\n';
    return text;
}

namespace {

QPushButton *logButton(const QString &label, const QString &name)
{
    auto *button = new QPushButton(label);
    button->setObjectName(name);
    button->setAccessibleName(label);
    IXOFont::black14().apply(button);
    return button;
}

} // namespace

LogView::LogView(LogBuffer &buffer, QWidget *parent)
    : QFrame(parent)
    , m_buffer(buffer)
{
    setObjectName(QStringLiteral("logView"));
    // The selector names this frame, so the background and rounded corners do not spread to its
    // children.
    setStyleSheet(QStringLiteral("QFrame#logView { background: white; border-radius: 12px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);

    auto *title = new QLabel(QStringLiteral("Log"));
    IXOFont::pagetitleb().apply(title);
    layout->addWidget(title);

    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("logText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The same limit as the buffer's, so a view left open does not grow without end.
    m_text->setMaximumBlockCount(LogBuffer::maxLines);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setAccessibleName(QStringLiteral("Log lines"));
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QString shown = buffer.text();
    // Removes the last newline, which would show as an empty line before the first appended one.
    // On an empty text it does nothing.
    shown.chop(1);
    m_text->setPlainText(shown);
    // Opens at the newest line, which also makes the view follow new ones from the start.
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
    connect(&buffer, &LogBuffer::lineAdded, m_text, [this](const LogLine &line) {
        // Follows new lines only while the user is at the end.
        QScrollBar *bar = m_text->verticalScrollBar();
        // Must be read before appending, since the new line can raise the maximum and the bar
        // would no longer seem to be at the end.
        const bool atEnd = bar->value() == bar->maximum();
        m_text->appendPlainText(line.shown());
        if (atEnd)
            bar->setValue(bar->maximum());
    });
    layout->addWidget(m_text, 1);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("logStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setAccessibleName(QStringLiteral("Log status"));
    IXOFont::black12().apply(m_status);

    auto *copy = logButton(QStringLiteral("Copy"), QStringLiteral("copyLog"));
    copy->setToolTip(QStringLiteral("Copy the selected lines, or all of them, to the clipboard"));
    auto *save = logButton(QStringLiteral("Save..."), QStringLiteral("saveLog"));
    save->setToolTip(QStringLiteral("Save the log to a file"));
    auto *close = logButton(QStringLiteral("Close"), QStringLiteral("closeLog"));
    connect(copy, &QPushButton::clicked, this, &LogView::copy);
    connect(save, &QPushButton::clicked, this, &LogView::askWhereToSave);
    connect(close, &QPushButton::clicked, this, &LogView::closeRequested);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

void LogView::copy()
{
    QString selected = m_text->textCursor().selectedText();
    // A selection holds U+2029 where its lines end.
    const QString text = selected.isEmpty() ? m_buffer.text() : selected.replace(QChar(0x2029), u'\n');
    QGuiApplication::clipboard()->setText(text);
    showStatus(selected.isEmpty() ? QStringLiteral("All lines copied") : QStringLiteral("Selection copied"));
}

void LogView::askWhereToSave()
{
    auto *dialog = new QFileDialog(this, QStringLiteral("Save Log"), QStringLiteral("ixo-config-log.txt"),
                                   QStringLiteral("Text files (*.txt);;All Files (*)"));
    dialog->setObjectName(QStringLiteral("saveLogDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The dialog is shown without waiting, so nothing here could delete it after use; it deletes
    // itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // As the window's own file dialogs: the window stays usable meanwhile.
    dialog->setWindowModality(Qt::NonModal);
    // Runs only once a file is chosen; cancelling leaves the status as it was. The buffer is read
    // at that moment, so lines that came while the dialog was open are saved too.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        const QString error = saveTo(path);
        showStatus(error.isEmpty() ? QStringLiteral("Log saved at: ") + path
                                   : QStringLiteral("Cannot save the log: ") + error);
    });
    dialog->show();
}

QString LogView::saveTo(const QString &path)
{
    // The error text begins with the path, so the status names the file that could not be written.
    if (const Result<void> written = writeTextFile(path, m_buffer.text().toUtf8()); !written)
        return path + QStringLiteral(": ") + written.error().reason;
    return {};
}

void LogView::showStatus(const QString &text)
{
    m_status->setText(text);
    // The description repeats the text because the accessible name is the fixed "Log status".
    m_status->setAccessibleDescription(text);
}

Route *openLogView(RouteHost &host, LogBuffer &buffer)
{
    auto *view = new LogView(buffer);
    Route::Options options;
    options.accessibleName = QStringLiteral("Log");
    Route *route = host.push(view, options);
    // The view only asks to be closed; dismissing the route is what takes it away.
    QObject::connect(view, &LogView::closeRequested, route, &Route::dismiss);
    return route;
}
