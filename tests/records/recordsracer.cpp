// A station of its own for the records tests: opens the records database
// for writing, waits for "go" on standard input (so that several start at
// the same moment), claims a device for a template and writes its record:
// "done" when the claim holds, "skipped" when the device is found done. A
// claim held by another racer is asked for again until it is neither, as a
// provisioning job does. Prints the
// outcome, or "error: REASON" and exit code 1 when the database fails.
//
//   recordsracer --db LOCATION --mac MAC --sha SHA --station NAME [--port P] [--hold-ms N]
//                [--done-before MAC]
//
// --done-before: first writes a "done" record for another device, as a run
// that has finished one device before this one.
#include "records/recordstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

int fail(const QString &reason)
{
    std::printf("error: %s\n", qPrintable(reason));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    for (const char *name : {"db", "mac", "sha", "station", "port", "hold-ms", "done-before"})
        parser.addOption({QString::fromLatin1(name), QString(), QStringLiteral("VALUE")});
    parser.process(application);

    const Result<RecordsLocation> location = parseRecordsLocation(parser.value(QStringLiteral("db")));
    if (!location)
        return fail(location.error().reason);
    Result<std::unique_ptr<RecordStore>> store = RecordStore::open(location.value());
    if (!store)
        return fail(store.error().reason);
    std::printf("ready\n");
    std::fflush(stdout);

    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return fail(QStringLiteral("no go"));

    ProvisioningRecord record;
    record.started = QDateTime::currentDateTimeUtc();
    record.station = parser.value(QStringLiteral("station"));
    record.port = parser.value(QStringLiteral("port"));
    record.chip = QStringLiteral("ESP8266");
    record.deviceId = QStringLiteral("ID123");
    record.mac = parser.value(QStringLiteral("mac"));
    record.templateName = QStringLiteral("race");
    record.templateSha256 = parser.value(QStringLiteral("sha"));

    if (parser.isSet(QStringLiteral("done-before"))) {
        ProvisioningRecord before = record;
        before.mac = parser.value(QStringLiteral("done-before"));
        before.outcome = RecordOutcome::Done;
        before.ended = QDateTime::currentDateTimeUtc();
        if (const Result<void> written = store.value()->write(before); !written)
            return fail(written.error().reason);
    }

    const ClaimRequest request{record.mac, record.templateSha256, record.station, record.port, false};
    Result<ClaimAnswer> claim = store.value()->claim(request);
    for (int tries = 0; claim && claim->kind == ClaimAnswer::Kind::HeldElsewhere && tries < 1200; ++tries) {
        QThread::msleep(50);
        claim = store.value()->claim(request);
    }
    if (!claim)
        return fail(claim.error().reason);
    if (claim->kind == ClaimAnswer::Kind::HeldElsewhere)
        return fail(claim->reason());
    if (claim->kind == ClaimAnswer::Kind::Claimed) {
        std::printf("claimed\n");
        std::fflush(stdout);
        // The device's own work, during which the other stations try.
        QThread::msleep(parser.value(QStringLiteral("hold-ms")).toULong());
        record.id = claim->attemptId;
        record.outcome = RecordOutcome::Done;
    } else {
        record.outcome = RecordOutcome::Skipped;
        record.reason = claim->reason();
    }
    record.ended = QDateTime::currentDateTimeUtc();
    if (const Result<void> written = store.value()->write(record); !written)
        return fail(written.error().reason);
    std::printf("%s\n", qPrintable(outcomeText(record.outcome)));
    return 0;
}
