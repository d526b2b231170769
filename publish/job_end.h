// publish/job_end.h: the signals and the one deadline that every wait of
// the job watches, and the way out that leaves nothing behind.
#pragma once

#include <cstdint>
#include <string_view>

// Blocks SIGTERM, SIGINT and SIGHUP for good (they are read from a
// signalfd inside the job's waits, so none comes between the creation of a
// temporary file and its bookkeeping), ignores SIGPIPE, and starts the
// clock of the deadline `seconds` from now.
void StartJobClock(int64_t seconds);

// The signalfd of the three signals, for the waits' poll.
int JobSignalFd();

// The signal that has come, read from the signalfd without waiting; 0
// when none. A signal once taken is given again by later calls.
int TakeJobSignal();

// Milliseconds to the deadline, for poll: 0 once it has passed, at most
// `cap`.
int MillisecondsLeft(int cap);

// MillisecondsLeft for a wait on one step; once the deadline has passed
// the job ends with 124 and the line `what` + " within N seconds; the
// published files are unchanged" ("DIR: korvel did not end").
int MillisecondsBefore(int cap, std::string_view what);

// The --timeout, for messages.
int64_t TimeoutSeconds();

// "korvel-publish: " + text on standard error, names escaped.
void JobMessage(std::string_view text);

// Ends every child the job has started, removes every temporary file that
// is not in place, and exits with `status`.
[[noreturn]] void EndJob(int status);

// JobMessage(text), then EndJob(status).
[[noreturn]] void EndJobWith(int status, std::string_view text);
