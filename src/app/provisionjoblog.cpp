/*
 * Keeps a bounded text of lines: the first ones fill a head that drops nothing, later ones go to a
 * tail queue that sheds its oldest lines when over its share. text() joins both halves, with the
 * count of dropped lines between them. hide() rewrites the kept lines in place, so it must run
 * before text() for the result to lack the secret.
 */
#include "app/provisionjoblog.h"

// An odd limit gives its spare character to the tail: 11 becomes 5 and 6.
ProvisionJobLog::ProvisionJobLog(qsizetype limit)
    : m_headLimit(limit / 2)
    , m_tailLimit(limit - limit / 2)
{
}

void ProvisionJobLog::append(const QString &line)
{
    // Each line counts with its line break.
    const qsizetype size = line.size() + 1;
    if (!m_headFull && m_headSize + size <= m_headLimit) {
        m_head << line;
        m_headSize += size;
        return;
    }
    // Stays set, so a later short line that would still fit the head cannot land before longer
    // ones already in the tail.
    m_headFull = true;
    // A line longer than the whole tail is cut to fit it.
    QString kept = size > m_tailLimit ? line.left(m_tailLimit - 1) : line;
    m_tail.push_back(std::move(kept));
    m_tailSize += m_tail.back().size() + 1;
    // A line cut above fills the tail exactly, so the loop drops the older lines and keeps that
    // one.
    while (m_tailSize > m_tailLimit && !m_tail.empty()) {
        m_tailSize -= m_tail.front().size() + 1;
        m_tail.pop_front();
        ++m_leftOut;
    }
}

QString ProvisionJobLog::text() const
{
    QString text;
    text.reserve(m_headSize + m_tailSize + 48);
    for (const QString &line : m_head)
        text += line + u'\n';
    if (m_leftOut > 0)
        text += QStringLiteral("... %1 lines left out ...\n").arg(m_leftOut);
    for (const QString &line : m_tail)
        text += line + u'\n';
    return text;
}

void ProvisionJobLog::hide(const QString &secret, qsizetype prefixLength, const QString &mark)
{
    if (secret.size() < 4)
        return;
    std::vector<QString *> lines;
    for (QString &line : m_head)
        lines.push_back(&line);
    for (QString &line : m_tail)
        lines.push_back(&line);
    // The lines' texts after their prefixes, one after the other, and where
    // each character of that came from.
    QString joined;
    std::vector<std::pair<size_t, qsizetype>> origin;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString &line = *lines[i];
        for (qsizetype column = std::min(prefixLength, line.size()); column < line.size(); ++column) {
            joined += line[column];
            origin.emplace_back(i, column);
        }
    }
    std::vector<bool> secretAt(joined.size(), false);
    bool found = false;
    // With the secret "abcdef" and a prefix length of 7, "pts/3: abc" and "pts/3: def" join to
    // "abcdef", and each ends as its prefix plus one mark.
    for (qsizetype at = joined.indexOf(secret, 0, Qt::CaseInsensitive); at >= 0;
         at = joined.indexOf(secret, at + secret.size(), Qt::CaseInsensitive)) {
        std::fill(secretAt.begin() + at, secretAt.begin() + at + secret.size(), true);
        found = true;
    }
    if (!found)
        return;
    // Each line's share of a secret becomes one mark.
    std::vector<std::vector<bool>> hiddenColumns(lines.size());
    for (size_t k = 0; k < origin.size(); ++k) {
        if (!secretAt[k])
            continue;
        auto &columns = hiddenColumns[origin[k].first];
        columns.resize(size_t(lines[origin[k].first]->size()), false);
        columns[size_t(origin[k].second)] = true;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<bool> &columns = hiddenColumns[i];
        // Only lines that hold part of a secret were given columns; the others stay as they are.
        if (columns.empty())
            continue;
        QString &line = *lines[i];
        QString rewritten;
        for (qsizetype column = 0; column < line.size(); ++column) {
            if (!columns[size_t(column)])
                rewritten += line[column];
            else if (column == 0 || !columns[size_t(column - 1)])
                rewritten += mark;
        }
        line = rewritten;
    }
}
