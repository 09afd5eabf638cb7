// bench_provision: the production line's own cost. `ixo-config provision`
// provisions simulated devices (tools/devsim on ptys, ESP32; the template is
// bench/data/esp32-line.json, the 32-entry list without its fan, whose analog
// control pin is no analog input of ESP32) against tools/regserver over HTTPS with a test CA,
// records in SQLite:
//   - one device alone, then eight at once: the eight should take about as
//     long as one, as the line time dominates and the tool's own work must
//     not serialise them;
//   - the program's peak memory (VmHWM) during the eight-device run.
// Each figure is the median of several runs, each with fresh devices and a
// fresh database, for devsim's own quick confirmation and for devices that
// take a second to confirm (the line time that dominates on real boards).

#include "benchtable.h"

#include "../tests/support/regserverprocess.h"
#include "devsimclient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Runs = 5;
constexpr double TargetRatio = 1.25;
constexpr double TargetMiB = 60;

const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJiZW5jaCJ9.YmVuY2g");
const QString accessCode = QStringLiteral("benchaccesscode");

struct RunFigures
{
    double wallMs = 0;
    double peakMiB = 0;
    bool ok = false;
    double cpuMs = 0; // the program's own CPU time, user and system
    QByteArray lines; // the device lines, to say what went wrong
};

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

// `confirmMs`: how long each device takes to confirm its configuration.
RunFigures provision(int devices, int confirmMs, const QString &program, const QString &settings,
                     const QString &list, const QString &folder, int run)
{
    std::vector<std::unique_ptr<DevSimClient>> sims;
    QStringList ports;
    for (int i = 0; i < devices; ++i) {
        sims.push_back(std::make_unique<DevSimClient>());
        const QString key = QStringLiteral("B%1-24:6F:28:%2:%3:%4")
                                .arg(i)
                                .arg(confirmMs % 100, 2, 10, QLatin1Char('0'))
                                .arg(run, 2, 10, QLatin1Char('0'))
                                .arg(devices * 10 + i, 2, 10, QLatin1Char('0'));
        if (!sims.back()->start({QStringLiteral("--ct"), QStringLiteral("ESP32"), QStringLiteral("--key-text"), key,
                                 QStringLiteral("--seed"), QString::number(i + 1),
                                 QStringLiteral("--configdone-delay"), QString::number(confirmMs)}))
            return {};
        ports << sims.back()->portPath();
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {QStringLiteral("provision"), QStringLiteral("--template"), list, QStringLiteral("--chip"),
                            QStringLiteral("ESP32"), QStringLiteral("--ports"), ports.join(u','),
                            QStringLiteral("--db"), folder + QStringLiteral("/run%1-%2-%3.sqlite").arg(devices).arg(confirmMs).arg(run),
                            QStringLiteral("--settings"), settings});
    const double cpuBefore = childrenCpuSeconds();
    if (!process.waitForStarted(10000))
        return {};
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
        loop.quit();
    });
    sampler.start(10);
    loop.exec();
    figures.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    figures.lines = process.readAllStandardOutput();
    figures.cpuMs = (childrenCpuSeconds() - cpuBefore) * 1000;
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    BenchTable table("Production line: provision, 8 devices at once against one alone");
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
            const RunFigures alone = provision(1, confirmMs, program, settings, list, dir.path(), run);
            const RunFigures together = provision(8, confirmMs, program, settings, list, dir.path(), run);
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
    table.note(QStringLiteral("Each device: handshake, chip check, claim, upload of the 31-entry list, HTTPS "
                              "registration, \"configdone\", one SQLite record. The 8 devsim processes and the "
                              "test server share the machine's cores with the program; its own CPU time shows "
                              "what it adds per device. One record's own write: bench_records."));
    return 0;
}
