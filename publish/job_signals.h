// publish/job_signals.h: the job's signals, its one deadline, and the one
// wait that watches both. A leaf: the children's start and stop need it,
// and the job's end needs the children.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>

// Blocks SIGTERM, SIGINT and SIGHUP for good (they are read from a
// signalfd inside the job's waits, so none comes between the creation of a
// temporary file and its bookkeeping), ignores SIGPIPE, and starts the
// clock of the deadline `seconds` from now.
void StartJobClock(int64_t seconds);

// The --timeout, for messages.
int64_t TimeoutSeconds();

// The signal that has come, read from the signalfd without waiting; 0
// when none. A signal once taken is given again by later calls.
int TakeJobSignal();

// Milliseconds to the deadline: 0 once it has passed, at most `cap`.
int MillisecondsLeft(int cap);

// What ends a wait besides its descriptors.
struct WaitBounds {
  bool signals = true;   // a signal of the job's
  bool deadline = true;  // the deadline, `graceMs` after it
  int graceMs = 0;
  int ms = -1;  // this long; < 0: no bound of its own
};

// How a wait ended: a descriptor is ready (revents tell which), a signal
// came (TakeJobSignal gives it), the deadline passed, `ms` passed, or poll
// failed (errno set).
enum class Waited : uint8_t { Ready, Signal, Deadline, Time, Failed };

// The job's one wait: polls `fds` (`count`, at most 7; -1 ones ignored)
// within `bounds`, and again for what is left after EINTR. A signal comes
// first, then a passed deadline, then ready descriptors. A wait with ms 0
// looks at all without waiting.
Waited WaitForJob(struct pollfd* fds, size_t count, const WaitBounds& bounds);

// In a child about to run another program: the signals as a fresh
// process has them.
void ResetSignalsForExec();
