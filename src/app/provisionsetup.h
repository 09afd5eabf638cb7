#pragma once

#include "app/sessionoutcomes.h"
#include "model/provisioningtemplate.h"
#include "model/result.h"

#include <QString>
#include <QStringList>

#include <optional>

// A firmware file that a production run flashes before each upload: the
// records name it and its SHA-256, so a device can be traced to the exact
// image it got.
struct FirmwareFile
{
    QString path; // absolute, as the flasher is given it
    QString name; // the file name without its folder
    QString sha256; // lower-case hex
};

// Reads the firmware once, before any device is touched; the failure says
// why (missing, unreadable, empty).
Result<FirmwareFile> readFirmwareFile(const QString &path);

// The waits of one device's provisioning. Every step is bounded: the
// session's own waits (handshake, device confirmation, server) and the
// flasher's whole run.
struct ProvisionTimings
{
    SessionTimings session;
    // From the flasher's start until the device has answered again after
    // its reset line. The flasher writes a whole image; a minute is usual.
    int flashMs = 5 * 60 * 1000;
    // How often ports given by name are looked for (plugged or unplugged).
    int presencePollMs = 250;
    // A device claimed by another attempt (another station or port) is
    // asked for again this often: the holder may end it as done (then it
    // is skipped) or release it (then this job goes on). A database that
    // failed is tried again as often.
    int claimRetryMs = 1000;
    // How long a job waits for a held device, or for the database, before
    // it fails naming the holder. Longer than the records' claim lease, so
    // that a claim whose holder died lapses within the wait.
    int claimWaitMs = 90 * 1000;
    // How often a running job renews its claim; well within the lease.
    int leaseRenewMs = 20 * 1000;
};

// What every device of a production run gets, fixed before the run starts.
struct ProvisionSetup
{
    ProvisioningTemplate provisioningTemplate;
    std::optional<FirmwareFile> firmware;
    // Provision devices that have a "done" record for the template again.
    bool again = false;
    QString station; // this computer's host name, for the records
    // The one board provisioned again although it is done (a record's
    // board); every other board is skipped when done. "": none.
    QString againMac;
};

