#pragma once

#include <QLabel>

// A label that keeps its whole text (what assistive technology reads and
// text() answers) but draws at most `maxLines` lines, the last one cut with
// an ellipsis.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(int maxLines = 2, QWidget *parent = nullptr);

    // The text as drawn, lines joined by "\n".
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxLines;
};

// The "in state:" text: the value itself up to 50 characters, otherwise its
// first 50 characters followed by "...".
QString messagesText(const QString &value);
