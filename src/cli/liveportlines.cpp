/*
 * Keeps a block of live rows at the bottom of the terminal, with the cursor on the line below it.
 * Job signals and a one-second tick lead to draw(), which moves up by m_drawn rows and writes the
 * block again. Other output must first go through erase(), because the cursor movement is right
 * only while m_drawn matches the rows on screen.
 */
#include "cli/liveportlines.h"

#include "app/provisionjob.h"
#include "app/runpace.h"
#include "cli/terminaltext.h"

#include <QProcessEnvironment>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

QString liveStepText(const ProvisionJob &job)
{
    switch (job.step()) {
    case JobStep::Identifying:
        return QStringLiteral("identifying");
    case JobStep::Waiting:
        return QStringLiteral("waiting: ") + job.waitingFor();
    case JobStep::Flashing:
        // A negative percent means there is no figure to show yet.
        return job.flashPercent() >= 0 ? QStringLiteral("flashing %1 %").arg(job.flashPercent())
                                       : QStringLiteral("flashing");
    case JobStep::Uploading:
        return QStringLiteral("uploading");
    case JobStep::Registering:
        return QStringLiteral("registering");
    case JobStep::Ended:
        return QStringLiteral("ending");
    }
    return {};
}

} // namespace

// The minimum of 20 columns keeps the cut in draw() at a positive length.
LivePortLines::LivePortLines(std::function<void(const QByteArray &)> write, int width, QObject *parent)
    : QObject(parent)
    , m_write(std::move(write))
    , m_width(qMax(width, 20))
{
    m_tick.setInterval(TickMs);
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(CoalesceMs);
    connect(&m_tick, &QTimer::timeout, this, &LivePortLines::draw);
    connect(&m_coalesce, &QTimer::timeout, this, &LivePortLines::draw);
}

void LivePortLines::follow(ProvisionJob *job)
{
    const QString port = job->port();
    // Following a port again reuses its row and place in the order, but restarts its elapsed time.
    if (!m_lines.contains(port))
        m_order << port;
    Live &live = m_lines[port];
    live.job = job;
    live.since.start();
    connect(job, &ProvisionJob::stepChanged, this, &LivePortLines::scheduleDraw);
    connect(job, &ProvisionJob::flashProgressChanged, this, &LivePortLines::scheduleDraw);
    if (!m_tick.isActive())
        m_tick.start();
    scheduleDraw();
}

void LivePortLines::settle(const QString &port, const QString &finalLine)
{
    // The block goes first, so the final line takes its place and the remaining rows are drawn
    // below it.
    erase();
    m_order.removeAll(port);
    m_lines.remove(port);
    m_write(finalLine.toUtf8() + '\n');
    if (m_lines.isEmpty())
        m_tick.stop();
    draw();
}

void LivePortLines::aside(const std::function<void()> &print)
{
    erase();
    print();
    draw();
}

void LivePortLines::clear()
{
    // Both timers stop before the rows go, so no pending redraw follows. A job signal arriving
    // later finds no rows and writes nothing.
    m_tick.stop();
    m_coalesce.stop();
    erase();
    m_order.clear();
    m_lines.clear();
}

QString LivePortLines::lineOf(const QString &port) const
{
    const auto found = m_lines.constFind(port);
    if (found == m_lines.cend())
        return {};
    QString line = terminalText(port) + QStringLiteral(": ");
    // The job pointer turns null when the job is deleted; the row then shows only port and time.
    if (found->job)
        line += terminalText(liveStepText(*found->job));
    line += QStringLiteral(" (") + RunPace::elapsedText(found->since.elapsed()) + u')';
    return line;
}

void LivePortLines::scheduleDraw()
{
    // A running timer is not restarted: a steady stream of signals would otherwise put the redraw
    // off again and again.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

void LivePortLines::erase()
{
    // With three rows drawn this sends ESC[3A after the carriage return, up to the first row, and
    // ESC[J clears from there to the end of the screen.
    if (m_drawn > 0)
        m_write("\r\x1b[" + QByteArray::number(m_drawn) + "A\x1b[J");
    m_drawn = 0;
}

void LivePortLines::draw()
{
    m_coalesce.stop();
    QByteArray bytes;
    if (m_drawn > 0)
        bytes = "\r\x1b[" + QByteArray::number(m_drawn) + "A\x1b[J";
    for (const QString &port : std::as_const(m_order)) {
        QString line = lineOf(port);
        // At width 80, a text of 80 or more characters becomes 78 plus the ellipsis. A wrapped row
        // would take two screen lines while m_drawn counts one.
        if (line.size() >= m_width)
            line = line.left(m_width - 2) + u'…';
        bytes += line.toUtf8() + '\n';
    }
    m_drawn = int(m_order.size());
    // Erasing and redrawing go out in one write, which keeps the gap between them short.
    if (!bytes.isEmpty())
        m_write(bytes);
}

std::optional<int> liveTerminalWidth()
{
#ifdef Q_OS_UNIX
    if (::isatty(STDOUT_FILENO) != 1)
        return std::nullopt;
    const QString term = QProcessEnvironment::systemEnvironment().value(QStringLiteral("TERM"));
    if (term.isEmpty() || term == QLatin1StringView("dumb"))
        return std::nullopt;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return int(size.ws_col);
    // A terminal that does not report its size is taken as 80 columns wide.
    return 80;
#else
    return std::nullopt;
#endif
}
