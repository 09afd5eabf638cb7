#pragma once

#include "app/provisionsetup.h"

// The production view tests' waits: short, with one key request (a second
// identity answer in the same read as a confirmation would hide the
// confirmation), and ports looked for often.
inline ProvisionTimings quickTimings()
{
    ProvisionTimings timings;
    timings.session.keyRequests = 1;
    timings.session.handshakeWaitMs = 3000;
    timings.session.configDoneWaitMs = 20000;
    timings.session.registrationTimeoutMs = 10000;
    timings.session.resetWaitMs = 100;
    timings.presencePollMs = 50;
    return timings;
}
