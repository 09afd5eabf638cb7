#pragma once

// The table every benchmark prints: one row per figure, with its unit, what
// it is compared with, the target and whether this run met it. Rows are
// printed as Markdown so a run can be pasted into docs/performance.md.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

class BenchTable
{
public:
    explicit BenchTable(const char *title) : m_title(QString::fromUtf8(title)) {}
    ~BenchTable() { print(); }

    // `met`: 1 met, 0 missed, -1 no target for this row.
    void row(const QString &measure, double value, const QString &unit, const QString &comparedWith,
             const QString &target = {}, int met = -1)
    {
        m_rows.push_back({measure, formatValue(value), unit, comparedWith, target, met});
    }
    void note(const QString &text) { m_notes << text; }

    void print()
    {
        if (m_printed)
            return;
        m_printed = true;
        std::printf("\n### %s\n\n", qPrintable(m_title));
        std::printf("| Measure | Value | Unit | Compared with | Target | Met |\n");
        std::printf("|---|---:|---|---|---|---|\n");
        for (const Row &r : m_rows) {
            const char *met = r.met < 0 ? "" : (r.met ? "yes" : "**no**");
            std::printf("| %s | %s | %s | %s | %s | %s |\n", qPrintable(r.measure), qPrintable(r.value),
                        qPrintable(r.unit), qPrintable(r.comparedWith), qPrintable(r.target), met);
        }
        for (const QString &n : m_notes)
            std::printf("\n%s\n", qPrintable(n));
        std::fflush(stdout);
    }

    static QString formatValue(double value)
    {
        const double a = value < 0 ? -value : value;
        if (a >= 1000)
            return QString::number(value, 'f', 0);
        if (a >= 10)
            return QString::number(value, 'f', 1);
        if (a >= 0.1)
            return QString::number(value, 'f', 2);
        return QString::number(value, 'g', 3);
    }

private:
    struct Row
    {
        QString measure, value, unit, comparedWith, target;
        int met;
    };
    QString m_title;
    std::vector<Row> m_rows;
    QStringList m_notes;
    bool m_printed = false;
};

// Nanoseconds per call of `job`: batches of calls, each batch long enough to
// time well (~20 ms), repeated; the median batch wins, so a scheduler hiccup
// on the shared machine does not decide the figure.
inline double nanosPerCall(const std::function<void()> &job, int batches = 15)
{
    qint64 calls = 1;
    for (;;) {
        QElapsedTimer timer;
        timer.start();
        for (qint64 i = 0; i < calls; ++i)
            job();
        if (timer.nsecsElapsed() >= 20'000'000 || calls >= (qint64(1) << 30))
            break;
        calls *= 2;
    }
    std::vector<double> perCall;
    for (int b = 0; b < batches; ++b) {
        QElapsedTimer timer;
        timer.start();
        for (qint64 i = 0; i < calls; ++i)
            job();
        perCall.push_back(double(timer.nsecsElapsed()) / double(calls));
    }
    std::sort(perCall.begin(), perCall.end());
    return perCall[perCall.size() / 2];
}

// The median of a list of samples.
inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}
