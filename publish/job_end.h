// publish/job_end.h: the job's lines and the way out that leaves nothing
// behind: on a failure, a signal or the deadline.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "publish/job_signals.h"

// Ends the job as a wait ended (job_signals.h), returning for Ready, Time
// and Failed: on a signal by EndBySignal, past the deadline with 124 and
// the line `what` + " within N seconds; the published files are unchanged"
// ("DIR: korvel did not end").
void EndAsWaited(Waited waited, std::string_view what);

// Between the pieces of a step that does not wait (a copy, a read): the
// signals and the deadline, ended on as EndAsWaited does.
void CheckSignalsAndDeadline(std::string_view what);

// The user the process acts as, when it changed to one, for messages:
// ErrorText(EACCES) is then "Permission denied (as nobody)"; other errors
// are strerror's.
void SetActingUserName(const std::string& name);
std::string ErrorText(int error);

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
// parent, which waits for it, says why the job ended; it ends by that
// signal, not with a status.
void QuietSignalEnds();

// The end on signal n: "ended by SIGTERM; the published files are
// unchanged" (or, once the renames are done, "the new files are in
// place"), then EndJob(SignalStatus(n)).
[[noreturn]] void EndBySignal(int signal, bool inPlace = false);

// Ends every child the job has started, removes every temporary file that
// is not in place, and exits with `status`.
[[noreturn]] void EndJob(int status);

// JobMessage(text), then EndJob(status).
[[noreturn]] void EndJobWith(int status, std::string_view text);
