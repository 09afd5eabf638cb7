#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// The lines of one board's attempt, kept for its record within a bound: a
// board that talks without end (a boot loop, a flasher's chatter) keeps its
// first and its last lines, with a line that says how many were left out
// between them. Appending costs the line's copy and no more.
class ProvisionJobLog
{
public:
    // At most 256 Ki characters of lines, half for the first lines and
    // half for the last.
    static constexpr qsizetype DefaultLimit = 256 * 1024;

    explicit ProvisionJobLog(qsizetype limit = DefaultLimit);

    void append(const QString &line);
    // Replaces `secret` by `mark` wherever it is, also where a device sent it
    // in pieces that came as lines of their own: the lines are searched as
    // one text, each without its first `prefixLength` characters (the
    // port's prefix). Secrets shorter than 4 characters are left alone, as
    // the store leaves them.
    void hide(const QString &secret, qsizetype prefixLength, const QString &mark);
    // The lines kept, one a line, with "... N lines left out ..." where
    // lines were dropped.
    QString text() const;
    qsizetype leftOut() const { return m_leftOut; }

private:
    qsizetype m_headLimit;
    qsizetype m_tailLimit;
    QStringList m_head;
    qsizetype m_headSize = 0;
    bool m_headFull = false;
    std::deque<QString> m_tail;
    qsizetype m_tailSize = 0;
    qsizetype m_leftOut = 0;
};
