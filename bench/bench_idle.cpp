// bench_idle [LIST]: CPU time a device session uses while it is connected
// to a device (tools/devsim) that sends nothing. Reception is event-driven,
// so the goal is near zero. The window is not part of it: the session, the
// serial link and the event loop are (the same ones the window drives). IXO_BENCH_IDLE_SECONDS sets the window of measurement (default 30).

#include "benchtable.h"

#include "app/appservices.h"
#include "devsimclient.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

namespace {

struct Usage
{
    double cpuMs = 0;
    long wakeups = 0; // voluntary context switches: the process went to sleep
};

Usage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_nvcsw};
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int seconds = qEnvironmentVariableIntValue("IXO_BENCH_IDLE_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("IXO_BENCH_IDLE_SECONDS")
                            : 30;
    BenchTable table(qPrintable(QStringLiteral("Idle cost while connected to tools/devsim (%1 s window)").arg(seconds)));

    DevSimClient device;
    if (!device.start({QStringLiteral("--ct"), QStringLiteral("ESP32")})) {
        table.note(QStringLiteral("devsim did not start (IXO_TOOLS_DIR=%1)").arg(qEnvironmentVariable("IXO_TOOLS_DIR")));
        return 1;
    }
    QTemporaryDir settingsDir;
    AppServices services(loadSettings(settingsDir.filePath(QStringLiteral("settings.ini"))), Console::Echo::None);
    DeviceSession session(services.forSession());
    session.connect(device.portPath());
    // The handshake sends three key requests a second apart; the idle
    // window starts after the last one.
    spin(3000);
    if (!session.identity().keyReceived) {
        table.note(QStringLiteral("The device did not answer: no identity."));
        return 1;
    }

    const Usage before = usageNow();
    spin(seconds * 1000);
    const Usage after = usageNow();

    const double cpuMsPerMinute = (after.cpuMs - before.cpuMs) * 60.0 / seconds;
    const double percentOfCore = cpuMsPerMinute / 60000.0 * 100.0;
    const double wakeupsPerSecond = double(after.wakeups - before.wakeups) / seconds;
    table.row(QStringLiteral("CPU time while connected, no traffic"), cpuMsPerMinute, QStringLiteral("ms/min"),
              QStringLiteral("%1 % of one core; the target is 30 ms/min").arg(percentOfCore, 0, 'f', 4),
              QStringLiteral("< 0.05 % of a core"), percentOfCore < 0.05);
    table.row(QStringLiteral("wake-ups while connected, no traffic"), wakeupsPerSecond, QStringLiteral("1/s"),
              QStringLiteral("a 1 ms polling loop would wake 1000 times a second"));
    table.note(QStringLiteral("getrusage(RUSAGE_SELF) user + system time; the process is the device session, the "
                              "serial link and the event loop; device %1, identity %2.")
                   .arg(device.portPath(), session.identity().deviceId));
    session.dispose();
    return 0;
}
