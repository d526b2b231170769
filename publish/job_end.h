// publish/job_end.h: the signals and the one deadline that every wait of
// the job watches, and the way out that leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>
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

// Milliseconds to `graceMs` past the deadline: 0 once that has passed.
int MillisecondsPastDeadline(int graceMs);

// The user the process acts as, when it changed to one, for messages:
// ErrorText(EACCES) is then "Permission denied (as nobody)"; other errors
// are strerror's.
void SetActingUserName(const std::string& name);
std::string ErrorText(int error);

// The --timeout, for messages.
int64_t TimeoutSeconds();

// "1 second", "600 seconds": the --timeout, and any number of seconds.
std::string TimeoutText();
std::string SecondsText(int64_t seconds);

// "SIGTERM", or "signal 40" for one without a name.
std::string SignalText(int signal);

// "korvel-publish: " + text on standard error, names escaped: a line of
// a failure, and a warning.
void JobMessage(std::string_view text);
void JobWarning(std::string_view text);

// In the acting child: a signal ends it without a line, since the root
// parent, which waits for it, says why the job ended.
void QuietSignalEnds();

// The end on signal n: "ended by SIGTERM; the published files are
// unchanged" (or, once the renames are done, "the new files are in
// place"), then EndJob(128 + n).
[[noreturn]] void EndBySignal(int signal, bool inPlace = false);

// Ends every child the job has started, removes every temporary file that
// is not in place, and exits with `status`.
[[noreturn]] void EndJob(int status);

// JobMessage(text), then EndJob(status).
[[noreturn]] void EndJobWith(int status, std::string_view text);
