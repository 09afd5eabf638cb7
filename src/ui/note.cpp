/*
 * Shows a text over the bottom of its parent window and hides it when a timer runs out. Nothing
 * here watches the window's size, so place() must be called again after a resize.
 */
#include "ui/note.h"

#include "ui/theme.h"

#include <QAccessible>
#include <QTimer>

Note::Note(QWidget *window)
    : QLabel(window)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("note"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Note"));
    IXOFont::white14().apply(this);
    setStyleSheet(QStringLiteral("QLabel#note { background: rgba(33, 33, 33, 230); color: white;"
                                 " border-radius: 8px; padding: 10px 18px; }"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void Note::showText(const QString &text, int ms)
{
    setText(text);
    setAccessibleDescription(text);
    // Comes after setText, since the size depends on the text.
    place();
    show();
    raise();
    // Restarts a running timer, so a note replaced after 3 s still gets its full time.
    m_timer->start(ms);
    // Screen readers announce it without moving the focus.
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void Note::place()
{
    const QWidget *window = parentWidget();
    if (!window)
        return;
    // Leaves at least 80 px on each side: in an 800 px window a 700 px hint becomes 640, placed at
    // x = 80.
    const int width = qMin(sizeHint().width(), window->width() - 160);
    const int height = heightForWidth(width);
    setGeometry((window->width() - width) / 2, window->height() - height - 24, width, height);
}
