// bench_provision: the production line's own cost. `ixo-config provision`
// provisions simulated devices (tools/devsim on ptys, ESP32; the template is
// bench/data/esp32-line.json, the 32-entry list without its fan, whose analog
// control pin is no analog input of ESP32) against tools/regserver over HTTPS with a test CA,
// records in SQLite:
//   - one device alone, then eight at once: the eight should take about as
//     long as one, as the line time dominates and the tool's own work must
//     not serialise them;
//   - the program's peak memory (VmHWM) during the eight-device run;
//   - a whole line of 64 boards at once against one board, for devices that
//     confirm after a second, with the records in SQLite and in a
//     PostgreSQL server started for the run in a temporary folder: the
//     wall time, the program's own CPU time per board and its peak memory.
// Each figure is the median of several runs, each with fresh devices and a
// fresh database (64 boards: fresh MACs in one PostgreSQL database), for
// devsim's own quick confirmation and for devices that take a second to
// confirm (the line time that dominates on real boards).

#include "benchtable.h"

#include "../tests/support/postgresserver.h"
#include "../tests/support/regserverprocess.h"
#include "devsimclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Runs = 5;
constexpr double TargetRatio = 1.25;
constexpr double TargetMiB = 60;
constexpr int LineBoards = 64;
constexpr int LineRuns = 3;
constexpr double LineTargetRatio = 1.3;
constexpr double LineTargetCpuMsPerBoard = 10;
constexpr double LineTargetMiB = 64;

const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJiZW5jaCJ9.YmVuY2g");
const QString accessCode = QStringLiteral("benchaccesscode");

struct RunFigures
{
    double wallMs = 0;
    double peakMiB = 0;
    bool ok = false;
    double cpuMs = 0; // the program's own CPU time, user and system
    QByteArray lines; // the device lines, to say what went wrong
    // While the program ran: the CPU time of the simulators, the test
    // server and PostgreSQL's processes, and how busy the machine's cores
    // were (every process of the machine, 0 to 1).
    double peersCpuMs = 0;
    double machineBusy = 0;
};

// Clock ticks of user and system time of a process, or 0.
qint64 processTicks(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces: state is
    // the first, utime the 12th and stime the 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

// The CPU ticks of the processes that share the machine with the program
// under measurement: this benchmark's other children (the simulators and
// the test server) and PostgreSQL's server processes.
qint64 peerTicks(qint64 program)
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    qint64 ticks = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        if (entry.toLongLong(&numeric) == program || !numeric)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QByteArray name = text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && (fields[1] == self || name == "postgres"))
            ticks += processTicks(entry);
    }
    return ticks;
}

// The machine's busy and total CPU ticks, every core.
std::pair<qint64, qint64> machineTicks()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {0, 0};
    const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
    qint64 total = 0;
    for (int i = 1; i < fields.size(); ++i)
        total += fields[i].toLongLong();
    const qint64 idle = fields.size() > 5 ? fields[4].toLongLong() + fields[5].toLongLong() : 0;
    return {total - idle, total};
}

// The peak resident size of a running process so far, in MiB.
double peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// CPU seconds of the children that have ended so far.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Raises this process's open-file limit to its hard limit (inherited by the
// program and the simulators); the limit in force.
rlim_t raiseOpenFiles()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 0;
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
    return files.rlim_cur;
}

// One number of /proc/sys/kernel/pty/, or -1.
long ptyCount(const char *name)
{
    QFile file(QStringLiteral("/proc/sys/kernel/pty/") + QLatin1StringView(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLong() : -1;
}

// `confirmMs`: how long each device takes to confirm its configuration.
// `db`: the records' place as --db takes it. `batch`: a number that keeps
// the MACs of this run apart from the other runs' in a shared database.
// The simulators are started first; `simsFailed` says how many started
// when not all did (the machine's pty or file limits).
RunFigures provision(int devices, int confirmMs, const QString &program, const QString &settings,
                     const QString &list, const QString &db, int batch, QString *simsFailed = nullptr)
{
    std::vector<std::unique_ptr<DevSimClient>> sims;
    QStringList ports;
    for (int i = 0; i < devices; ++i) {
        sims.push_back(std::make_unique<DevSimClient>());
        const QString key = QStringLiteral("B%1-24:6F:28:%2:%3:%4")
                                .arg(i)
                                .arg(confirmMs % 100, 2, 10, QLatin1Char('0'))
                                .arg(batch, 2, 16, QLatin1Char('0'))
                                .arg(i, 2, 16, QLatin1Char('0'));
        if (!sims.back()->start({QStringLiteral("--ct"), QStringLiteral("ESP32"), QStringLiteral("--key-text"), key,
                                 QStringLiteral("--seed"), QString::number(i + 1),
                                 QStringLiteral("--configdone-delay"), QString::number(confirmMs)})) {
            if (simsFailed)
                *simsFailed = QStringLiteral("%1 of %2").arg(i).arg(devices);
            return {};
        }
        ports << sims.back()->portPath();
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {QStringLiteral("provision"), QStringLiteral("--template"), list, QStringLiteral("--chip"),
                            QStringLiteral("ESP32"), QStringLiteral("--ports"), ports.join(u','),
                            QStringLiteral("--db"), db, QStringLiteral("--settings"), settings});
    const double cpuBefore = childrenCpuSeconds();
    if (!process.waitForStarted(10000))
        return {};
    const qint64 peersBefore = peerTicks(process.processId());
    const auto [busyBefore, totalBefore] = machineTicks();
    qint64 peersAfter = 0;
    std::pair<qint64, qint64> machineAfter;
    // An event loop while it runs: the test server's request lines are read
    // from its pipe (a full pipe would stall the server).
    RunFigures figures;
    QEventLoop loop;
    QTimer sampler;
    const qint64 pid = process.processId();
    QObject::connect(&sampler, &QTimer::timeout, &loop,
                     [&] { figures.peakMiB = std::max(figures.peakMiB, peakMiB(pid)); });
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        figures.wallMs = double(clock.nsecsElapsed()) / 1e6;
        peersAfter = peerTicks(pid);
        machineAfter = machineTicks();
        loop.quit();
    });
    sampler.start(10);
    loop.exec();
    figures.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    figures.lines = process.readAllStandardOutput();
    figures.cpuMs = (childrenCpuSeconds() - cpuBefore) * 1000;
    figures.peersCpuMs = double(peersAfter - peersBefore) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    if (machineAfter.second > totalBefore)
        figures.machineBusy = double(machineAfter.first - busyBefore) / double(machineAfter.second - totalBefore);
    return figures;
}

// A whole line at once against one board, devices confirming after a second,
// with the records at `db(devices, run)`. False (with a note) when a run
// did not provision every board.
bool lineOfBoards(BenchTable &table, const QString &store, const std::function<QString(int, int)> &db,
                  int firstBatch, const QString &program, const QString &settings, const QString &list)
{
    constexpr int ConfirmMs = 1000;
    std::vector<double> one;
    std::vector<double> all;
    std::vector<double> oneCpu;
    std::vector<double> allCpu;
    std::vector<double> peersCpu;
    std::vector<double> busy;
    double peak = 0;
    for (int run = 0; run < LineRuns; ++run) {
        QString simsFailed;
        const RunFigures alone = provision(1, ConfirmMs, program, settings, list, db(1, run), firstBatch + 2 * run);
        const RunFigures line = provision(LineBoards, ConfirmMs, program, settings, list, db(LineBoards, run),
                                          firstBatch + 2 * run + 1, &simsFailed);
        if (!simsFailed.isEmpty()) {
            table.note(QStringLiteral("Only %1 simulated boards started: each needs a pty and a few open files "
                                      "(ptys in use: %2 of at most %3; open files allowed: %4). Raise "
                                      "/proc/sys/kernel/pty/max or `ulimit -n` and run again.")
                           .arg(simsFailed)
                           .arg(ptyCount("nr"))
                           .arg(ptyCount("max"))
                           .arg(quint64(raiseOpenFiles())));
            return false;
        }
        if (!alone.ok || !line.ok) {
            table.note(QStringLiteral("A run on %1 did not provision every board:\n\n").arg(store)
                       + QString::fromUtf8(alone.lines + line.lines));
            return false;
        }
        one.push_back(alone.wallMs);
        all.push_back(line.wallMs);
        oneCpu.push_back(alone.cpuMs);
        allCpu.push_back(line.cpuMs);
        peersCpu.push_back(line.peersCpuMs);
        busy.push_back(line.machineBusy * 100);
        peak = std::max(peak, line.peakMiB);
    }
    const QString boards = QString::number(LineBoards);
    const double ratio = median(all) / median(one);
    const double cpuPerBoard = median(allCpu) / LineBoards;
    table.row(QStringLiteral("provision, 1 board, records in ") + store, median(one), QStringLiteral("ms"),
              QStringLiteral("median of %1 runs").arg(LineRuns));
    table.row(QStringLiteral("provision, %1 boards at once, records in ").arg(boards) + store, median(all),
              QStringLiteral("ms"), QStringLiteral("median of %1 runs").arg(LineRuns));
    table.row(QStringLiteral("%1 boards / 1 board, ").arg(boards) + store, ratio, QStringLiteral("x"),
              QStringLiteral("wall time"), QStringLiteral("≤ %1").arg(LineTargetRatio),
              ratio <= LineTargetRatio ? 1 : 0);
    table.row(QStringLiteral("program CPU per board, %1 boards, ").arg(boards) + store, cpuPerBoard,
              QStringLiteral("ms"),
              QStringLiteral("%1 ms for the run (1 board: %2 ms)")
                  .arg(median(allCpu), 0, 'f', 0)
                  .arg(median(oneCpu), 0, 'f', 0),
              QStringLiteral("≤ %1").arg(LineTargetCpuMsPerBoard), cpuPerBoard <= LineTargetCpuMsPerBoard ? 1 : 0);
    table.row(QStringLiteral("program CPU per added board, ") + store,
              (median(allCpu) - median(oneCpu)) / (LineBoards - 1), QStringLiteral("ms"),
              QStringLiteral("(%1 boards - 1 board) / %2").arg(boards).arg(LineBoards - 1));
    table.row(QStringLiteral("simulators, test server and database CPU, %1 boards, ").arg(boards) + store,
              median(peersCpu), QStringLiteral("ms"),
              QStringLiteral("while the program ran, beside its %1 ms").arg(median(allCpu), 0, 'f', 0));
    table.row(QStringLiteral("machine's cores busy, %1 boards, ").arg(boards) + store, median(busy),
              QStringLiteral("%"), QStringLiteral("every process, %1 cores, while the program ran").arg(
                  QThread::idealThreadCount()));
    table.row(QStringLiteral("peak memory, %1 boards (VmHWM), ").arg(boards) + store, peak, QStringLiteral("MiB"),
              QStringLiteral("highest of %1 runs").arg(LineRuns), QStringLiteral("< %1").arg(LineTargetMiB),
              peak < LineTargetMiB ? 1 : 0);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    BenchTable table("Production line: provision, 8 and 64 devices at once against one alone");
    const QString list = QStringLiteral(IXO_BENCH_TEMPLATE);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../ixo-config");
    TestCertificates certificates;
    RegServerProcess server;
    QTemporaryDir dir;
    if (list.isEmpty() || !certificates.make()
        || !server.start(certificates, {QStringLiteral("--token"), token, QStringLiteral("--access-code"),
                                        accessCode})) {
        table.note(QStringLiteral("Set-up failed: openssl and tools/regserver (IXO_TOOLS_DIR) are needed"));
        return 1;
    }
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings ini(settings, QSettings::IniFormat);
        ini.setValue(QStringLiteral("server"), server.server());
        ini.setValue(QStringLiteral("token"), token);
        ini.setValue(QStringLiteral("accessCode"), accessCode);
        ini.setValue(QStringLiteral("caFile"), certificates.caFile());
    }

    // devsim's own confirmation (100 ms, no line time), then a device that
    // takes a second to store its configuration and confirm it, as boards do.
    for (const int confirmMs : {100, 1000}) {
        std::vector<double> one;
        std::vector<double> eight;
        std::vector<double> oneCpu;
        std::vector<double> eightCpu;
        double peak = 0;
        for (int run = 0; run < Runs; ++run) {
            const auto sqlite = [&](int devices) {
                return dir.filePath(QStringLiteral("run%1-%2-%3.sqlite").arg(devices).arg(confirmMs).arg(run));
            };
            const RunFigures alone = provision(1, confirmMs, program, settings, list, sqlite(1), run);
            const RunFigures together = provision(8, confirmMs, program, settings, list, sqlite(8), run);
            if (!alone.ok || !together.ok) {
                table.note(QStringLiteral("A run did not provision every device:\n\n")
                           + QString::fromUtf8(alone.lines + together.lines));
                return 1;
            }
            one.push_back(alone.wallMs);
            eight.push_back(together.wallMs);
            oneCpu.push_back(alone.cpuMs);
            eightCpu.push_back(together.cpuMs);
            peak = std::max(peak, together.peakMiB);
        }
        const QString device = QStringLiteral("confirming after %1 ms").arg(confirmMs);
        const double ratio = median(eight) / median(one);
        table.row(QStringLiteral("provision, 1 device ") + device + QStringLiteral(" (program start to exit)"),
                  median(one), QStringLiteral("ms"), QStringLiteral("median of %1 runs").arg(Runs));
        table.row(QStringLiteral("provision, 8 devices at once, ") + device, median(eight), QStringLiteral("ms"),
                  QStringLiteral("median of %1 runs").arg(Runs));
        table.row(QStringLiteral("8 devices / 1 device, ") + device, ratio, QStringLiteral("x"),
                  QStringLiteral("wall time"), QStringLiteral("≤ %1").arg(TargetRatio), ratio <= TargetRatio ? 1 : 0);
        table.row(QStringLiteral("program CPU, 1 device / 8 devices, ") + device,
                  median(eightCpu) - median(oneCpu), QStringLiteral("ms more for 7 more devices"),
                  QStringLiteral("%1 ms / %2 ms").arg(median(oneCpu), 0, 'f', 0).arg(median(eightCpu), 0, 'f', 0));
        table.row(QStringLiteral("peak memory, 8 devices (VmHWM), ") + device, peak, QStringLiteral("MiB"),
                  QStringLiteral("highest of %1 runs").arg(Runs), QStringLiteral("< %1").arg(TargetMiB),
                  peak < TargetMiB ? 1 : 0);
    }
    // The whole line: 64 boards at once, records in SQLite, then in a
    // PostgreSQL server of the benchmark's own (one database, fresh MACs
    // each run).
    raiseOpenFiles();
    if (!lineOfBoards(
            table, QStringLiteral("SQLite"),
            [&dir](int boards, int run) { return dir.filePath(QStringLiteral("line%1-%2.sqlite").arg(boards).arg(run)); },
            0x10, program, settings, list))
        return 1;
    PostgresServer postgres;
    if (!postgres.start() || !postgres.createDatabase(QStringLiteral("line"), QStringLiteral("station"),
                                                      QStringLiteral("st4tion-bench"))) {
        table.note(QStringLiteral("PostgreSQL could not be started for the run: ") + postgres.error());
        return 1;
    }
    const QString url = postgres.url(QStringLiteral("line"), QStringLiteral("station"));
    if (!lineOfBoards(
            table, QStringLiteral("PostgreSQL"), [&url](int, int) { return url; }, 0x20, program, settings, list))
        return 1;

    table.note(QStringLiteral("Each device: handshake, chip check, claim, upload of the 31-entry list, HTTPS "
                              "registration, \"configdone\", one record (SQLite; PostgreSQL where a row says "
                              "so). The devsim processes and the test server share the machine's cores with the "
                              "program; its own CPU time shows what it adds per device. One record's own write: "
                              "bench_records."));
    return 0;
}
