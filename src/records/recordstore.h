#pragma once

#include "model/result.h"
#include "records/record.h"
#include "records/recordslocation.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The answer to a claim on a device for a template.
struct ClaimAnswer
{
    enum class Kind {
        Claimed,       // go on: this attempt holds the device until its record is written
        AlreadyDone,   // a "done" record exists for this MAC and template
        HeldElsewhere, // another attempt holds it now (another station or port)
    };
    Kind kind = Kind::Claimed;
    QString attemptId; // Claimed: the id to write the record under
    QString holder;    // HeldElsewhere: "station S, port P, since T"

    // AlreadyDone: the reason its skipped record gives. HeldElsewhere: who
    // holds it, as a sentence; never a final answer, since the holder may
    // still fail or stop.
    QString reason() const;
};

struct ClaimRequest
{
    QString mac;
    QString templateSha256;
    QString station;
    QString port;
    bool again = false; // provision again even when a "done" record exists
};

struct RecordFilter
{
    QDateTime since; // invalid: all records
    std::optional<RecordOutcome> outcome;
    QString templateName; // "": every template
    QString station;      // "": every station
};

// The records of provisioning attempts, in an SQLite file or a shared
// PostgreSQL database, through Qt SQL. The same statements serve both, always
// prepared with bound values.
//
// One success per device and template holds across stations through claims:
// an attempt claims (MAC, template SHA-256) once the device has told its MAC
// and before anything is written to it; the claim is answered "already done"
// when a "done" record exists, and "held elsewhere" while another attempt
// holds it. Writing the attempt's record releases its claim in the same
// transaction, so no record is ever half-written. A claim is a lease: the
// attempt renews it (renew()) while it works, and a claim not renewed for
// claimLease lapses, so a station killed or hung mid-device frees the
// device within that time wherever it ran; the next run of the same
// station takes it over at once when its process is seen gone.
//
// A connection that failed (a PostgreSQL server restarted or gone) is
// opened again by the next claim, renewal or write.
//
// Used from the thread that opened it (Qt SQL connections are per thread).
struct RecordField;
class QSqlQuery;

class RecordStore
{
public:
    enum class Access {
        Read,  // list and query; a missing SQLite file reads as no records
        Write, // also claim and record: proven at open by a write
    };

    struct Options
    {
        Access access = Access::Write;
        // How long SQLite waits for another writer (another program or
        // station process) before it reports the database as locked.
        std::chrono::milliseconds busyTimeout{5000};
        // A claim not renewed for this long has lapsed: its attempt is
        // taken for dead and another may claim the device.
        std::chrono::milliseconds claimLease{60 * 1000};
        // PostgreSQL: the longest a statement may run before the server
        // ends it with an error.
        std::chrono::milliseconds statementTimeout{5000};
        // Texts that must never be stored (registration token, access code,
        // file key); any field holding one is stored with it hidden.
        QStringList secrets;
        // The clock of claims; the current UTC time when unset.
        std::function<QDateTime()> clock;
    };

    // Opens the database and creates or upgrades its tables. With Write
    // access, also proves that it takes a write, so that a run stops with
    // the reason before it touches any device. The failure names the
    // location and what went wrong (locked, read-only, full, server down,
    // credentials refused, ...).
    static Result<std::unique_ptr<RecordStore>> open(const RecordsLocation &location, Options options);
    static Result<std::unique_ptr<RecordStore>> open(const RecordsLocation &location);
    ~RecordStore();

    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    const RecordsLocation &location() const { return m_location; }

    Result<ClaimAnswer> claim(const ClaimRequest &request);
    // Extends the lease of a claim taken by claim(); false when the claim
    // is no longer this attempt's (it lapsed and was taken over).
    Result<bool> renew(const QString &attemptId);

    // Writes one attempt's record, in a transaction of its own, and releases
    // the claim it was made under (record.id). A record without an id gets
    // a new one. `deviceSecrets` (the device key) are hidden like the
    // store's own secrets.
    Result<void> write(ProvisioningRecord record, const QStringList &deviceSecrets = {});

    // Does this MAC have a "done" record for this template?
    Result<bool> hasDone(const QString &mac, const QString &templateSha256);

    // The records started at or after the filter's time, oldest first,
    // without their device logs.
    Result<QList<ProvisioningRecord>> records(const RecordFilter &filter = {});
    // One record whole, its device's log too; nothing when no record has
    // this id.
    Result<std::optional<ProvisioningRecord>> record(const QString &id);

    // `text` as the store keeps it: with the store's secrets and
    // `deviceSecrets` hidden. What a program shows of a record matches what
    // it wrote.
    QString hidden(QString text, const QStringList &deviceSecrets = {}) const;
    // What stands for a secret in a record: "[hidden]".
    static QString hiddenMark();

    // The schema version this program writes.
    static int schemaVersion();

private:
    RecordStore(RecordsLocation location, Options options, QString connectionName);

    QDateTime now() const;
    // Opens the connection with the location's settings.
    Result<void> connect();
    // After a failed statement: the connection is opened again before the
    // next one.
    Result<void> reconnectIfBroken();
    template <typename T>
    Result<T> noteFailure(Result<T> result);
    Result<ClaimAnswer> tryClaim(const ClaimRequest &request);
    Result<void> tryWrite(const ProvisioningRecord &record, const QStringList &deviceSecrets);
    Result<void> prepareSchema();
    Result<void> proveWritable();
    // Reads the rows of `query` into records, each field from its column in
    // the order of `fields`.
    static Result<QList<ProvisioningRecord>> readRows(QSqlQuery &query, const QList<const RecordField *> &fields);

    RecordsLocation m_location;
    Options m_options;
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_empty = false; // Read access to an SQLite file that does not exist
    int m_version = 0;    // the schema version of the tables read
    bool m_broken = false; // a statement failed: connect again before the next
};
