#pragma once

#include <QLabel>

class QTimer;

// A short note at the bottom of the window that goes away by itself: the
// confirmation of something done (a file saved), which should not stop the
// work the way a dialog does. Clicks pass through it.
class Note : public QLabel
{
    Q_OBJECT
public:
    static constexpr int shownMs = 4000;        // a confirmation
    static constexpr int problemShownMs = 10000; // what went wrong, and why

    explicit Note(QWidget *window);

    // Shows `text` for `ms`, replacing a note still shown.
    void showText(const QString &text, int ms = shownMs);
    // Keeps the note at the bottom centre of its window.
    void place();

private:
    QTimer *m_timer;
};
