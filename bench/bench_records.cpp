// bench_records: the production records in SQLite, as a run writes them.
//   - one record written: its own transaction, committed (WAL mode, as the
//     store opens it);
//   - one device's whole database work: the claim before it is touched and
//     the record when it ends.
// The database sits beside this program (the work tree's disk, not a RAM
// folder), or in IXO_BENCH_RECORDS_DIR. Each call is timed alone; medians
// and the 95th percentile over many calls.

#include "benchtable.h"

#include "records/recordstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Untimed writes at the start, so that one-off costs of a fresh database stay out of the samples.
constexpr int Warmup = 20;
constexpr int Samples = 400;
// Judged against the median of the single writes only. The table's "< 5 ms" label is separate text
// and has to change with it.
constexpr double TargetMs = 5.0;

ProvisioningRecord record(int n)
{
    ProvisioningRecord r;
    r.started = QDateTime::currentDateTimeUtc();
    r.ended = r.started.addMSecs(6400);
    r.station = QStringLiteral("line-1");
    r.port = QStringLiteral("/dev/ttyUSB%1").arg(n % 8);
    r.chip = QStringLiteral("ESP32");
    r.deviceId = QStringLiteral("ID%1").arg(n);
    // The number is padded to six hex digits: n = 420 gives 24:6F:28:0001a4. The template is the
    // same in each record, so the MAC is what tells one device's claim from the next.
    r.mac = QStringLiteral("24:6F:28:%1").arg(n, 6, 16, QLatin1Char('0')); // one MAC per device
    r.templateName = QStringLiteral("kitchen");
    r.templateSha256 = QStringLiteral("6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b");
    r.outcome = RecordOutcome::Done;
    return r;
}

// Takes a copy, so sorting leaves the caller's samples in run order. The index is rounded down:
// 0.95 of 400 samples is 0.95 * 399 = 379.05, so element 379. The samples must not be empty.
double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples[size_t(fraction * double(samples.size() - 1))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString base = qEnvironmentVariable("IXO_BENCH_RECORDS_DIR", QCoreApplication::applicationDirPath());
    // Declared before the store, so it is destroyed after it: the database is closed before its
    // folder is removed.
    QTemporaryDir dir(base + QStringLiteral("/records-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_records: no folder in %s\n", qPrintable(base));
        return 2;
    }
    RecordsLocation location;
    location.path = dir.filePath(QStringLiteral("records.sqlite"));
    Result<std::unique_ptr<RecordStore>> opened = RecordStore::open(location);
    if (!opened) {
        std::fprintf(stderr, "bench_records: %s\n", qPrintable(opened.error().reason));
        return 2;
    }
    // The store stays owned by `opened`, which must outlive this reference.
    RecordStore &store = *opened.value();

    // Runs on through all three loops and never restarts, so no two records share a MAC or device
    // ID.
    int n = 0;
    for (int i = 0; i < Warmup; ++i)
        (void)store.write(record(++n));

    std::vector<double> writes;
    for (int i = 0; i < Samples; ++i) {
        // Built before the timer starts, so only the store's work is measured.
        const ProvisioningRecord r = record(++n);
        QElapsedTimer timer;
        timer.start();
        if (!store.write(r)) {
            std::fprintf(stderr, "bench_records: a write failed\n");
            return 2;
        }
        writes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> devices;
    for (int i = 0; i < Samples; ++i) {
        ProvisioningRecord r = record(++n);
        QElapsedTimer timer;
        timer.start();
        // Claim and write share one timer, so a sample covers both transactions.
        const Result<ClaimAnswer> claim = store.claim({r.mac, r.templateSha256, r.station, r.port, false});
        if (!claim || claim->kind != ClaimAnswer::Kind::Claimed) {
            std::fprintf(stderr, "bench_records: a claim failed\n");
            return 2;
        }
        // Ties the record to the attempt the claim has just opened; the plain writes above leave
        // the id at its default.
        r.id = claim->attemptId;
        if (!store.write(r)) {
            std::fprintf(stderr, "bench_records: a write failed\n");
            return 2;
        }
        devices.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    const QStorageInfo disk(dir.path());
    BenchTable table("Production records (SQLite)");
    const double medianWrite = median(writes);
    table.row(QStringLiteral("one record written and committed, median of %1").arg(Samples), medianWrite,
              QStringLiteral("ms"), QStringLiteral("a device's line time: seconds"), QStringLiteral("< 5 ms"),
              medianWrite < TargetMs);
    table.row(QStringLiteral("one record written and committed, 95th percentile"), percentile(writes, 0.95),
              QStringLiteral("ms"), QStringLiteral("the same writes"));
    table.row(QStringLiteral("claim and record of one device, median of %1").arg(Samples), median(devices),
              QStringLiteral("ms"), QStringLiteral("two transactions, each committed"));
    // With the constants above, n ends at 20 + 400 + 400 = 820.
    table.note(QStringLiteral("Database on %1 (%2); %3 records in it at the end.")
                   .arg(disk.rootPath(), QString::fromUtf8(disk.fileSystemType()))
                   .arg(n));
    // A missed target shows in the table only; exit code 2 means the run could not measure.
    return 0;
}
