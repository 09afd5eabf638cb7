#include "ui/logview.h"

#include "app/console.h"
#include "ui/routes.h"
#include "ui/theme.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

LogBuffer::LogBuffer(Console &console, QObject *parent)
    : QObject(parent)
{
    connect(&console, &Console::lineAdded, this, [this](const QString &text) {
        const QString line = viewLine(text);
        m_lines.append(line);
        if (m_lines.size() > maxLines)
            m_lines.remove(0, m_lines.size() - maxLines);
        Q_EMIT lineAdded(line);
    });
}

QString LogBuffer::viewLine(const QString &line)
{
    if (line.size() <= maxLineLength)
        return line;
    return line.left(maxLineLength) + QStringLiteral(" ... (%1 more characters)").arg(line.size() - maxLineLength);
}

Route *openLogView(RouteHost &host, LogBuffer &buffer)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("logView"));
    card->setStyleSheet(QStringLiteral("QFrame#logView { background: white; border-radius: 12px; }"));
    card->setMinimumSize(qMin(900, host.width() - 60), qMin(600, host.height() - 60));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);

    auto *title = new QLabel(QStringLiteral("Log"));
    IXOFont::pagetitleb().apply(title);
    layout->addWidget(title);

    auto *text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("logText"));
    text->setReadOnly(true);
    text->setMaximumBlockCount(LogBuffer::maxLines);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setAccessibleName(QStringLiteral("Log lines"));
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(buffer.lines().join(u'\n'));
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
    QObject::connect(&buffer, &LogBuffer::lineAdded, text, [text](const QString &line) {
        // Follows new lines only while the user is at the end.
        QScrollBar *bar = text->verticalScrollBar();
        const bool atEnd = bar->value() == bar->maximum();
        text->appendPlainText(line);
        if (atEnd)
            bar->setValue(bar->maximum());
    });
    layout->addWidget(text, 1);

    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeLog"));
    IXOFont::black14().apply(close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    Route::Options options;
    options.accessibleName = QStringLiteral("Log");
    Route *route = host.push(card, options);
    QObject::connect(close, &QPushButton::clicked, route, &Route::dismiss);
    return route;
}
