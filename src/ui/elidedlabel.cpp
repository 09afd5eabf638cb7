/*
 * Draws a label's text on a limited number of lines and shortens a message to a fixed number of
 * characters. Each paint lays the full text out again for the current width through shownText(),
 * so the stored text is never altered.
 */
#include "ui/elidedlabel.h"

#include <QPainter>
#include <QTextLayout>

QString messagesText(const QString &value)
{
    // Exactly 50 characters pass unchanged; 51 become 53, counting the dots.
    if (value.size() <= 50)
        return value;
    return value.left(50) + QStringLiteral("...");
}

ElidedLabel::ElidedLabel(int maxLines, QWidget *parent)
    : QLabel(parent)
    , m_maxLines(maxLines)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString ElidedLabel::shownText() const
{
    const QFontMetrics metrics(font());
    const int width = qMax(1, contentsRect().width());
    QTextLayout layout(text(), font());
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString lineText = text().mid(line.textStart(), line.textLength());
        // With a limit of 2 this holds once one line is stored. Taking everything from here on,
        // not just this line's part, is what makes elidedText() add the ellipsis.
        if (lines.size() == m_maxLines - 1) {
            // The last line takes the rest of the text, cut to fit.
            lines.append(metrics.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(lineText.trimmed());
    }
    layout.endLayout();
    return lines.join(u'\n');
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {QLabel::sizeHint().width(), metrics.lineSpacing() * m_maxLines};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {10, metrics.lineSpacing()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(contentsRect(), int(alignment()), shownText());
}
