// Replays stored inputs through one fuzz harness without libFuzzer. Built
// with the normal compiler into the test suite, so a finding once fixed
// stays fixed on every run.
//
//   fuzz_replay_<target> [PATH...]
//
// Without a PATH: every file of the target's seed corpus (fuzz/corpus/
// <target>, which must hold some) and of its fixed findings (fuzz/
// regressions/<target>, when there are any), in name order. A PATH is a
// file or a folder of files: a crash libFuzzer saved, for example.

#include "fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Feeds one file; answers false when it cannot be read.
bool replayFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    const QByteArray input = file.readAll();
    // Printed first, so a crash names the input that caused it.
    std::fprintf(stdout, "%s\n", qPrintable(path));
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(input.constData()), std::size_t(input.size()));
    return true;
}

// Every file of a folder, or the file itself; -1 when the path is missing.
int replayPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return replayFile(path) ? 1 : -1;
    if (!info.isDir()) {
        std::fprintf(stderr, "%s: no such file or folder\n", qPrintable(path));
        return -1;
    }
    int replayed = 0;
    const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        if (!replayFile(file.filePath()))
            return -1;
        ++replayed;
    }
    return replayed;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);
    if (paths.isEmpty()) {
        const QString root = QStringLiteral(IXO_FUZZ_DIR);
        const QString target = QStringLiteral(IXO_FUZZ_TARGET);
        paths << root + QStringLiteral("/corpus/") + target;
        const QString regressions = root + QStringLiteral("/regressions/") + target;
        if (QFileInfo(regressions).isDir())
            paths << regressions;
    }
    int replayed = 0;
    for (const QString &path : std::as_const(paths)) {
        const int count = replayPath(path);
        if (count < 0)
            return 1;
        replayed += count;
    }
    std::fprintf(stdout, "%d inputs replayed\n", replayed);
    // A corpus that went missing would pass unnoticed otherwise.
    return replayed > 0 ? 0 : 1;
}
