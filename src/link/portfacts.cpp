/*
 * Gathers the facts behind a port that did not open, or behind an empty port list, into a
 * PortProblem that portHint() can put into words. For a refused open on Unix it looks for a live
 * process named by a lock file, then at the file permissions, then for a process that has the
 * device open; if nothing is found, the port still counts as busy, with no holder named. For an
 * empty list, Linux is asked about each bridge driver through /sys and the kernel's module lists.
 * Nothing is kept between calls.
 */
#include "link/portfacts.h"

#include "link/usbbridges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cstring>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString locationOf(const QString &port)
{
#ifdef Q_OS_UNIX
    // A bare name such as "ttyUSB0" becomes "/dev/ttyUSB0"; a full path stays as it is.
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
#else
    return port;
#endif
}

#ifdef Q_OS_UNIX
QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends the name with a line feed and cuts it to 15 characters, so a long program
    // name comes out shortened.
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

bool isOtherLiveProcess(qint64 pid)
{
    // A lock file can outlive the program that made it, so its PID counts only while /proc lists
    // it. This program's own PID is not another holder.
    return pid > 0 && pid != qint64(getpid()) && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The process that holds `location` by its lock file.
qint64 lockHolder(const QString &location)
{
    for (const QString &path : lockFilePaths(location)) {
        QFile lock(path);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        const qint64 pid = lockFilePid(lock.read(256));
        if (isOtherLiveProcess(pid))
            return pid;
    }
    return 0;
}

// The process that has `location` open, found among the open files of the
// processes this user may see (a holder that made no lock file).
qint64 openHolder(const QString &location)
{
    // /proc shows open files by their real path, so a link to the device must be resolved before
    // comparing. The result is empty when the path does not exist.
    const QString target = QFileInfo(location).canonicalFilePath();
    if (target.isEmpty())
        return 0;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : processes) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == qint64(getpid()))
            continue;
        const QString fds = QStringLiteral("/proc/") + entry + QStringLiteral("/fd");
        // QDir counts links to device nodes as system entries and would leave them out without
        // QDir::System. The folder of a process this user may not inspect lists as empty and is
        // passed over.
        for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFileInfo(fds + QLatin1Char('/') + fd).symLinkTarget() == target)
                return pid;
        }
    }
    return 0;
}

// A pid of 0 means that no holder was found; the program name then stays empty too.
PortProblem busy(const QString &port, qint64 pid)
{
    PortProblem problem;
    problem.kind = PortProblemKind::Busy;
    problem.port = port;
    problem.holderPid = pid;
    if (pid > 0)
        problem.holderProgram = programOf(pid);
    return problem;
}

// The port's owning group refuses this user: which group, and whether it
// lists the user already (added since the log-in).
std::optional<PortProblem> refusedByPermissions(const QString &port, const QString &location)
{
    const QByteArray path = QFile::encodeName(location);
    // Only EACCES is a refusal by permissions; any other outcome returns nothing, and the caller
    // goes on to look for a holder.
    if (access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES)
        return std::nullopt;
    PortProblem problem;
    problem.kind = PortProblemKind::PermissionRefused;
    problem.port = port;
    // The refusal is certain from here on, so a failed lookup returns the problem without a group,
    // for which the hint has a fallback.
    struct stat status{};
    if (stat(path.constData(), &status) != 0)
        return problem;
    const group *owner = getgrgid(status.st_gid);
    if (!owner)
        return problem;
    problem.group = QString::fromLocal8Bit(owner->gr_name);
    // The member list comes from the group database, not from the groups this process received at
    // log-in. A user who is listed and still refused therefore points to a session older than the
    // membership.
    const passwd *user = getpwuid(geteuid());
    if (user) {
        for (char **member = owner->gr_mem; member && *member; ++member) {
            if (std::strcmp(*member, user->pw_name) == 0)
                problem.groupListsUser = true;
        }
    }
    return problem;
}

BridgeDriver::State moduleState(const QString &module, const QByteArray &builtIn, const QByteArray &available,
                                bool moduleListsRead)
{
    // A loaded module or a registered driver shows in /sys, so this answer needs no module lists
    // and comes first.
    if (QFileInfo::exists(QStringLiteral("/sys/module/") + module)
        || QFileInfo::exists(QStringLiteral("/sys/bus/usb-serial/drivers/") + module)
        || QFileInfo::exists(QStringLiteral("/sys/bus/usb/drivers/") + module))
        return BridgeDriver::State::Loaded;
    if (!moduleListsRead)
        return BridgeDriver::State::Unknown;
    // The slash keeps "/ch341.ko" from matching "my_ch341.ko", while a compressed "ch341.ko.xz" is
    // still found.
    const QByteArray file = '/' + module.toLatin1() + ".ko";
    if (builtIn.contains(file))
        return BridgeDriver::State::BuiltIn;
    if (available.contains(file))
        return BridgeDriver::State::Available;
    return BridgeDriver::State::Absent;
}
#endif

} // namespace

qint64 lockFilePid(const QByteArray &contents)
{
    // Trimming removes the padding of the ten-column form: "      1234\n" becomes "1234". Reading
    // stops at the first non-digit, so the lines after the PID do no harm.
    const QByteArray text = contents.trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits) >= '0' && text.at(digits) <= '9')
        ++digits;
    // Ten digits are enough for any 32-bit number; a longer run is not taken for a PID.
    if (digits > 0 && digits <= 10)
        return text.left(digits).toLongLong();
    // Reached only when the text does not begin with a usable number. The four bytes are read in
    // this machine's byte order, and zero or a negative value names no process.
    if (contents.size() == 4) {
        qint32 binary = 0;
        std::memcpy(&binary, contents.constData(), sizeof binary);
        return binary > 0 ? binary : 0;
    }
    return 0;
}

QStringList lockFilePaths(const QString &location)
{
    QString name = location;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList paths;
    // These are only candidates, as the folder differs between systems; lockHolder() tries them in
    // this order and skips those it cannot open.
    for (const QString &folder : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), QStringLiteral("/etc/locks"),
                                  QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"), QDir::tempPath()})
        paths << folder + QStringLiteral("/LCK..") + name;
    return paths;
}

PortProblem diagnoseOpenFailure(const QString &port, QSerialPort::SerialPortError error,
                                const QStringList &existingPorts)
{
    PortProblem problem;
    problem.port = port;
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        problem.kind = PortProblemKind::Missing;
        for (const QString &name : existingPorts) {
            if (!name.isEmpty())
                problem.existingPorts << name;
        }
        return problem;
    case QSerialPort::OpenError: // this program has it open already
        problem.kind = PortProblemKind::Busy;
        return problem;
    // Qt reports a port locked by another program and one refused by its file mode with this same
    // error, so the cause has to be sought here.
    case QSerialPort::PermissionError: {
#ifdef Q_OS_UNIX
        const QString location = locationOf(port);
        if (const qint64 pid = lockHolder(location))
            return busy(port, pid);
        if (std::optional<PortProblem> refused = refusedByPermissions(port, location))
            return *refused;
        return busy(port, openHolder(location));
#else
        // Windows refuses a port that another program holds as "access denied".
        problem.kind = PortProblemKind::Busy;
        return problem;
#endif
    }
    default:
        // Other errors return with nothing but the port filled in.
        return problem;
    }
}

QString heldByAnotherProgramText(const PortProblem &problem)
{
    QString text = QStringLiteral("in use by another program");
    if (!problem.holderProgram.isEmpty())
        text += QStringLiteral(": ") + problem.holderProgram;
    // With a name and PID 1234 the text ends in ": NAME (PID 1234)", without a name in ": PID
    // 1234".
    if (problem.holderPid > 0)
        text += (problem.holderProgram.isEmpty() ? QStringLiteral(": PID %1") : QStringLiteral(" (PID %1)")).arg(problem.holderPid);
    return text;
}

PortProblem diagnoseNoPorts(int hiddenPorts)
{
    PortProblem problem;
    problem.kind = PortProblemKind::NoPorts;
    problem.hiddenPorts = hiddenPorts;
#ifdef Q_OS_LINUX
    const QString modules = QStringLiteral("/lib/modules/") + QSysInfo::kernelVersion();
    QFile builtInFile(modules + QStringLiteral("/modules.builtin"));
    QFile availableFile(modules + QStringLiteral("/modules.dep"));
    // Both lists are needed, since a driver missing from one may stand in the other. If either
    // cannot be opened, drivers not seen in /sys become Unknown rather than Absent.
    const bool read = builtInFile.open(QIODevice::ReadOnly) && availableFile.open(QIODevice::ReadOnly);
    const QByteArray builtIn = read ? builtInFile.readAll() : QByteArray();
    const QByteArray available = read ? availableFile.readAll() : QByteArray();
    // One entry per driver, naming the bridge families it serves.
    for (const UsbBridge &bridge : usbBridges()) {
        const QString module = QString::fromLatin1(bridge.linuxDriver);
        const QString family = QString::fromLatin1(bridge.family);
        auto known = std::find_if(problem.drivers.begin(), problem.drivers.end(),
                                  [&module](const BridgeDriver &driver) { return driver.module == module; });
        // The first bridge of a driver adds the entry, later ones only their family. Splitting
        // compares whole names, so a family whose name is part of another is still added.
        if (known == problem.drivers.end()) {
            problem.drivers.append({family, module, moduleState(module, builtIn, available, read)});
        } else if (!known->families.split(QStringLiteral(", ")).contains(family)) {
            known->families += QStringLiteral(", ") + family;
        }
    }
#endif
    return problem;
}
