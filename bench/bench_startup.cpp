// bench_startup BARE IXO LIST [RUNS]: process start to the first painted
// frame and the peak resident memory then, of the bare Qt window (BARE) and
// of the program's window (IXO), empty and with LIST open (its cards shown).
// Each program is started RUNS times (default 7), interleaved; medians are
// reported. The platform is the environment's: QT_QPA_PLATFORM=offscreen,
// or an X server (xvfb-run) through DISPLAY.

#include "benchtable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <vector>

namespace {

struct Sample
{
    double ms = -1;
    double peakMiB = -1;
};

// VmHWM of a running process: its peak resident set so far.
double peakResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

Sample runOnce(const QString &program, const QStringList &arguments, const QString &settingsDir)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("IXO_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    // A fresh settings file in a throwaway folder: no user state, and the
    // same work on every run.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsDir);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 start = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
    process.start(program, arguments);
    Sample sample;
    QByteArray output;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        const qsizetype at = output.indexOf("first-frame ");
        if (at >= 0 && output.indexOf('\n', at) > at) {
            const qint64 frame = output.mid(at + 12, output.indexOf('\n', at) - at - 12).toLongLong();
            sample.ms = double(frame - start) / 1e6;
            sample.peakMiB = peakResidentMiB(process.processId());
            break;
        }
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return sample;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_startup BARE IXO LIST [RUNS]\n");
        return 2;
    }
    const QString bare = args[1], ixo = args[2], list = args[3];
    const int runs = args.size() > 4 ? args[4].toInt() : 7;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("xcb"));
    const QString settingsDir = QDir::tempPath() + QStringLiteral("/ixo-bench-startup-%1").arg(QCoreApplication::applicationPid());

    struct Subject
    {
        QString name;
        QString program;
        QStringList arguments;
        std::vector<double> ms, mib;
    };
    std::vector<Subject> subjects = {
        {QStringLiteral("bare Qt 6 Widgets window"), bare, {}, {}, {}},
        {QStringLiteral("IXO Config, empty list"), ixo, {QStringLiteral("--settings"), settingsDir + QStringLiteral("/s.ini")}, {}, {}},
        {QStringLiteral("IXO Config, 32 cards"), ixo,
         {QStringLiteral("--settings"), settingsDir + QStringLiteral("/s.ini"), list}, {}, {}},
    };
    // One run of each first to warm the file cache, not counted.
    for (Subject &s : subjects)
        runOnce(s.program, s.arguments, settingsDir);
    for (int i = 0; i < runs; ++i) {
        for (Subject &s : subjects) {
            const Sample sample = runOnce(s.program, s.arguments, settingsDir);
            if (sample.ms >= 0) {
                s.ms.push_back(sample.ms);
                s.mib.push_back(sample.peakMiB);
            }
        }
    }
    QDir(settingsDir).removeRecursively();

    BenchTable table(qPrintable(QStringLiteral("Start-up to the first painted frame (%1, median of %2)")
                                    .arg(platform)
                                    .arg(runs)));
    const double bareMs = median(subjects[0].ms);
    for (const Subject &s : subjects) {
        if (s.ms.empty()) {
            table.row(s.name, -1, QStringLiteral("ms"), QStringLiteral("NO FRAME REPORTED"), {}, 0);
            continue;
        }
        const double ms = median(s.ms), mib = median(s.mib);
        if (&s == &subjects[0]) {
            table.row(s.name + QStringLiteral(": start-up"), ms, QStringLiteral("ms"),
                      QStringLiteral("reference (280 ms under Xvfb on the reference machine)"));
            table.row(s.name + QStringLiteral(": peak memory"), mib, QStringLiteral("MiB"),
                      QStringLiteral("reference (31 MiB on the reference machine)"));
            continue;
        }
        const double ratio = ms / bareMs;
        table.row(s.name + QStringLiteral(": start-up"), ms, QStringLiteral("ms"),
                  QStringLiteral("%1x the bare window").arg(ratio, 0, 'f', 2), QStringLiteral("<= 1.15x"),
                  ratio <= 1.15);
        const bool withCards = s.arguments.size() > 2;
        table.row(s.name + QStringLiteral(": peak memory"), mib, QStringLiteral("MiB"),
                  QStringLiteral("bare window %1 MiB").arg(median(subjects[0].mib), 0, 'f', 1),
                  withCards ? QStringLiteral("< 45 MiB") : QString(), withCards ? int(mib < 45.0) : -1);
    }
    table.note(QStringLiteral("Others on the reference machine under Xvfb: CuteCom 375 ms / 87 MiB, "
                              "a PyQt5 flasher/config tool 510 ms / 114 MiB (not measured here)."));
    return 0;
}
