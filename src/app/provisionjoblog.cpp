#include "app/provisionjoblog.h"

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
    m_headFull = true;
    // A line longer than the whole tail is cut to fit it.
    QString kept = size > m_tailLimit ? line.left(m_tailLimit - 1) : line;
    m_tail.push_back(std::move(kept));
    m_tailSize += m_tail.back().size() + 1;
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
