// publish/job_status.h: korvel-publish's exit statuses. Beside these the
// job ends with korvel's own status when korvel failed, and with an acting
// child's, which is one of these. The README's and the man page's tables
// list the same numbers (job_status_test.cc holds them to it).
#pragma once

namespace JobStatus {

constexpr int Usage = 64;         // bad arguments or published names
constexpr int Warned = 65;        // --strict, --check, no game file read
constexpr int Unavailable = 69;   // korvel or aha missing or not run
constexpr int Software = 70;      // a child killed, the job's own failure
constexpr int CannotCreate = 73;  // a temporary file or the lock
constexpr int CannotPlace = 74;   // the page, a copy, a rename, an fsync
constexpr int Locked = 75;        // another run holds the lock
constexpr int Refused = 77;       // a link, a changed file, a user
constexpr int Deadline = 124;     // --timeout passed

// In the order the README and the man page list them.
constexpr int All[] = {Usage,       Warned, Unavailable, Software, CannotCreate,
                       CannotPlace, Locked, Refused,     Deadline};

}  // namespace JobStatus

// The status of an end by signal `signal`, as a shell gives it.
constexpr int SignalStatus(int signal) { return 128 + signal; }
