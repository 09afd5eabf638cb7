// bench_startup BARE IXO LIST [RUNS]: process start to the first painted
// frame and the peak resident memory then, of the bare Qt window (BARE), of
// the same window showing one line of text (BARE --text), and of the
// program's window (IXO), empty and with LIST open (its cards shown).
// LIST is a JSON device list (enciphered here with a key of the benchmark's
// own, given to the program through the settings' environment) or an .ixo
// file of this installation.
// Each program is started RUNS times (default 7), interleaved; medians are
// reported. The platform is the environment's: QT_QPA_PLATFORM=offscreen,
// or an X server (xvfb-run) through DISPLAY, with or without a session bus
// (DBUS_SESSION_BUS_ADDRESS).
//
// bench_startup --compare LIST RUNS [NAME=]IXO [NAME=]OTHER...: the
// side-by-side run that decides whether a start-up change pays. Builds of
// the program (with and without the change) open LIST in turns, RUNS
// rounds, the order rotated each round so none always starts first; each
// start ends at its frame with the cards. Reported: each build's median and
// quartiles, and the median of the differences within a round to the first
// build, in ms and as a share of its start-up; then each build's mean
// processor time up to that frame (all threads), which a busy machine
// disturbs less than the time on the clock.

#include "benchtable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <vector>

namespace {

struct Sample
{
    double firstMs = -1; // the first painted frame
    double cardsMs = -1; // the first frame that painted device cards
    double peakMiB = -1;
    double cpuMs = -1; // processor time of all its threads, up to the frame with the cards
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

// User and system time of a running process, its ended threads included
// (Linux; -1 elsewhere). In clock ticks, usually 10 ms: only the mean of
// many starts says something.
double processorMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses: utime
    // and stime are the 12th and 13th of them.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(ticks) : -1;
}

// The file key and IV of the benchmark's runs (not secrets: they encipher
// the benchmark's own list only).
const QString BenchFileKey = QStringLiteral("5a").repeated(32);
const QString BenchFileIv = QStringLiteral("3c").repeated(16);

QProcessEnvironment benchEnvironment(bool ownKey)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (ownKey) {
        env.insert(QStringLiteral("IXO_FILE_KEY"), BenchFileKey);
        env.insert(QStringLiteral("IXO_FILE_IV"), BenchFileIv);
    }
    return env;
}

// The .ixo file to open: LIST itself, or LIST enciphered into `dir`.
QString ixoFile(const QString &ixo, const QString &list, const QString &dir, bool *ownKey)
{
    QFile file(list);
    *ownKey = file.open(QIODevice::ReadOnly) && file.peek(64).trimmed().startsWith('[');
    if (!*ownKey)
        return list;
    QDir().mkpath(dir);
    const QString out = dir + QStringLiteral("/list.ixo");
    QProcess encrypt;
    encrypt.setProcessEnvironment(benchEnvironment(true));
    encrypt.setProcessChannelMode(QProcess::ForwardedChannels);
    encrypt.start(ixo, {QStringLiteral("--settings"), dir + QStringLiteral("/s.ini"), QStringLiteral("encrypt"), list,
                        QStringLiteral("-o"), out});
    if (!encrypt.waitForFinished(30000) || encrypt.exitCode() != 0)
        return {};
    return out;
}

// How long a start is watched: until its frames stop (the whole start-up and
// its peak memory) or only until the frame with the cards.
enum class Until { Quiet, Cards };

Sample runOnce(const QString &program, const QStringList &arguments, const QString &settingsDir, bool ownKey,
               Until until = Until::Quiet)
{
    QProcess process;
    QProcessEnvironment env = benchEnvironment(ownKey);
    env.insert(QStringLiteral("IXO_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    // A fresh settings file in a throwaway folder: no user state, and the
    // same work on every run.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsDir);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 start = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
    process.start(program, arguments);
    // Frames until none has come for QuietMs: start-up's work is then done
    // and the peak memory final.
    constexpr int QuietMs = 1500;
    Sample sample;
    QByteArray output;
    qint64 first = -1, cards = -1;
    QDeadlineTimer deadline(30000);
    QDeadlineTimer quiet(QDeadlineTimer::Forever);
    while (!deadline.hasExpired() && !quiet.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(50);
        output += process.readAllStandardOutput();
        qsizetype end;
        while ((end = output.indexOf('\n')) >= 0) {
            const QByteArray line = output.left(end);
            output.remove(0, end + 1);
            if (!line.startsWith("frame "))
                continue;
            const QList<QByteArray> fields = line.split(' ');
            const qint64 at = fields.value(1).toLongLong();
            if (first < 0)
                first = at;
            if (cards < 0 && fields.value(2) == "cards") {
                cards = at;
                sample.cpuMs = processorMs(process.processId());
            }
            quiet = QDeadlineTimer(until == Until::Cards && cards >= 0 ? 0 : QuietMs);
        }
    }
    if (first >= 0) {
        sample.firstMs = double(first - start) / 1e6;
        if (cards >= 0)
            sample.cardsMs = double(cards - start) / 1e6;
        sample.peakMiB = peakResidentMiB(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return sample;
}

QString platformName()
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("xcb, under Xvfb"));
    // On X11 a window's first frame waits for the session bus (Qt's
    // accessibility bridge): with none running, libdbus starts one first.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        platform += QStringLiteral(", session bus running");
    return platform;
}

QString settingsFolder()
{
    return QDir::tempPath() + QStringLiteral("/ixo-bench-startup-%1").arg(QCoreApplication::applicationPid());
}

double quantile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::size_t(q * double(samples.size() - 1) + 0.5)];
}

int compareBuilds(const QString &list, int runs, const QStringList &builds)
{
    struct Build
    {
        QString name, program;
        std::vector<double> cardsMs; // -1 where a start showed no cards
        std::vector<double> cpuMs;
    };
    std::vector<Build> all;
    for (const QString &build : builds) {
        const qsizetype equals = build.indexOf(QLatin1Char('='));
        const QString program = equals < 0 ? build : build.mid(equals + 1);
        all.push_back({equals < 0 ? program : build.left(equals), program, {}, {}});
    }
    const QString settingsDir = settingsFolder();
    bool ownKey = false;
    const QString file = ixoFile(all.front().program, list, settingsDir, &ownKey);
    if (file.isEmpty()) {
        std::fprintf(stderr, "bench_startup: could not encipher %s\n", qPrintable(list));
        return 1;
    }
    const QStringList arguments = {QStringLiteral("--settings"), settingsDir + QStringLiteral("/s.ini"), file};
    for (const Build &b : all) // warms the file cache, not counted
        runOnce(b.program, arguments, settingsDir, ownKey, Until::Cards);
    const std::size_t count = all.size();
    for (int round = 0; round < runs; ++round) {
        for (std::size_t i = 0; i < count; ++i) {
            Build &b = all[(std::size_t(round) + i) % count];
            const Sample sample = runOnce(b.program, arguments, settingsDir, ownKey, Until::Cards);
            b.cardsMs.push_back(sample.cardsMs);
            if (sample.cpuMs >= 0)
                b.cpuMs.push_back(sample.cpuMs);
        }
    }
    QDir(settingsDir).removeRecursively();

    const auto shown = [](const std::vector<double> &samples) {
        std::vector<double> kept;
        std::copy_if(samples.begin(), samples.end(), std::back_inserter(kept), [](double ms) { return ms >= 0; });
        return kept;
    };
    BenchTable table(qPrintable(QStringLiteral("Side by side: start-up to the frame with the cards (%1, %2 rounds)")
                                    .arg(platformName())
                                    .arg(runs)));
    const Build &first = all.front();
    const double firstMs = median(shown(first.cardsMs));
    for (const Build &b : all) {
        const std::vector<double> kept = shown(b.cardsMs);
        QString comparedWith = QStringLiteral("quartiles %1 to %2 ms")
                                   .arg(BenchTable::formatValue(quantile(kept, 0.25)),
                                        BenchTable::formatValue(quantile(kept, 0.75)));
        if (kept.size() < b.cardsMs.size())
            comparedWith += QStringLiteral("; CARDS NOT SHOWN in %1 of %2 starts")
                                .arg(b.cardsMs.size() - kept.size())
                                .arg(b.cardsMs.size());
        if (&b != &first) {
            std::vector<double> differences;
            for (std::size_t round = 0; round < b.cardsMs.size(); ++round) {
                if (b.cardsMs[round] >= 0 && first.cardsMs[round] >= 0)
                    differences.push_back(b.cardsMs[round] - first.cardsMs[round]);
            }
            const double difference = median(differences);
            comparedWith += QStringLiteral("; %1%2 ms (%1%3 %) against %4, median within a round")
                                .arg(difference >= 0 ? QStringLiteral("+") : QString())
                                .arg(BenchTable::formatValue(difference))
                                .arg(100.0 * difference / firstMs, 0, 'f', 1)
                                .arg(first.name);
        }
        table.row(b.name, median(kept), QStringLiteral("ms"), comparedWith);
    }
    for (const Build &b : all) {
        if (b.cpuMs.empty())
            continue;
        const double mean = std::accumulate(b.cpuMs.begin(), b.cpuMs.end(), 0.0) / double(b.cpuMs.size());
        const double firstMean = first.cpuMs.empty()
                                     ? 0
                                     : std::accumulate(first.cpuMs.begin(), first.cpuMs.end(), 0.0)
                                           / double(first.cpuMs.size());
        QString comparedWith = QStringLiteral("mean of %1 starts").arg(b.cpuMs.size());
        if (&b != &first && firstMean > 0)
            comparedWith += QStringLiteral("; %1 % against %2")
                                .arg(100.0 * (mean - firstMean) / firstMean, 0, 'f', 1)
                                .arg(first.name);
        table.row(b.name + QStringLiteral(": processor time to the frame with the cards"), mean,
                  QStringLiteral("ms"), comparedWith);
    }
    table.note(QStringLiteral("A change pays where the build without it needs at least 10 % more."));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("--compare"))
        return compareBuilds(args[2], args[3].toInt(), args.mid(4));
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_startup BARE IXO LIST [RUNS]\n"
                             "       bench_startup --compare LIST RUNS [NAME=]IXO [NAME=]OTHER...\n");
        return 2;
    }
    const QString bare = args[1], ixo = args[2];
    const int runs = args.size() > 4 ? args[4].toInt() : 7;
    const QString platform = platformName();
    const QString settingsDir = settingsFolder();
    bool ownKey = false;
    const QString file = ixoFile(ixo, args[3], settingsDir, &ownKey);
    if (file.isEmpty()) {
        std::fprintf(stderr, "bench_startup: could not encipher %s\n", qPrintable(args[3]));
        return 1;
    }

    struct Subject
    {
        QString name;
        QString program;
        QStringList arguments;
        std::vector<double> ms, cardsMs, mib;
    };
    std::vector<Subject> subjects = {
        {QStringLiteral("bare Qt 6 Widgets window"), bare, {}, {}, {}, {}},
        {QStringLiteral("the same window with one line of text"), bare, {QStringLiteral("--text")}, {}, {}, {}},
        {QStringLiteral("IXO Config, empty list"), ixo, {QStringLiteral("--settings"), settingsDir + QStringLiteral("/s.ini")}, {}, {}, {}},
        {QStringLiteral("IXO Config, 32 cards"), ixo,
         {QStringLiteral("--settings"), settingsDir + QStringLiteral("/s.ini"), file}, {}, {}, {}},
    };
    // One run of each first to warm the file cache, not counted.
    for (Subject &s : subjects)
        runOnce(s.program, s.arguments, settingsDir, ownKey);
    for (int i = 0; i < runs; ++i) {
        for (Subject &s : subjects) {
            const Sample sample = runOnce(s.program, s.arguments, settingsDir, ownKey);
            if (sample.firstMs >= 0) {
                s.ms.push_back(sample.firstMs);
                s.mib.push_back(sample.peakMiB);
            }
            if (sample.cardsMs >= 0)
                s.cardsMs.push_back(sample.cardsMs);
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
            table.row(s.name + QStringLiteral(": start-up to the first frame"), ms, QStringLiteral("ms"),
                      QStringLiteral("reference (280 ms under Xvfb on the reference machine)"));
            table.row(s.name + QStringLiteral(": peak memory"), mib, QStringLiteral("MiB"),
                      QStringLiteral("reference (31 MiB on the reference machine)"));
            continue;
        }
        const double ratio = ms / bareMs;
        if (&s == &subjects[1]) {
            // Not a target: what any window that shows text pays here (the
            // font configuration, a font, its glyphs) on top of the bare one.
            table.row(s.name + QStringLiteral(": start-up to the first frame"), ms, QStringLiteral("ms"),
                      QStringLiteral("%1x the bare window").arg(ratio, 0, 'f', 2));
            continue;
        }
        // The start-up with cards ends when they are on screen, whichever
        // frame that is: their target is judged there.
        const bool withCards = s.arguments.size() > 2;
        table.row(s.name + QStringLiteral(": start-up to the first frame"), ms, QStringLiteral("ms"),
                  QStringLiteral("%1x the bare window").arg(ratio, 0, 'f', 2),
                  withCards ? QString() : QStringLiteral("<= 1.15x"), withCards ? -1 : int(ratio <= 1.15));
        if (withCards) {
            if (s.cardsMs.size() < s.ms.size()) {
                table.row(s.name + QStringLiteral(": to the frame with the cards"), -1, QStringLiteral("ms"),
                          QStringLiteral("CARDS NOT SHOWN in %1 of %2 runs").arg(s.ms.size() - s.cardsMs.size())
                                                                           .arg(s.ms.size()),
                          QStringLiteral("<= 1.15x"), 0);
            } else {
                const double cardsRatio = median(s.cardsMs) / bareMs;
                table.row(s.name + QStringLiteral(": to the frame with the cards"), median(s.cardsMs),
                          QStringLiteral("ms"), QStringLiteral("%1x the bare window's first frame").arg(cardsRatio, 0, 'f', 2),
                          QStringLiteral("<= 1.15x"), cardsRatio <= 1.15);
            }
        }
        table.row(s.name + QStringLiteral(": peak memory"), mib, QStringLiteral("MiB"),
                  QStringLiteral("bare window %1 MiB").arg(median(subjects[0].mib), 0, 'f', 1),
                  withCards ? QStringLiteral("< 45 MiB") : QString(), withCards ? int(mib < 45.0) : -1);
    }
    table.note(QStringLiteral("Peak memory: VmHWM once no frame has come for 1.5 s. "
                              "Others on the reference machine under Xvfb: CuteCom 375 ms / 87 MiB, "
                              "a PyQt5 flasher/config tool 510 ms / 114 MiB (not measured here)."));
    return 0;
}
