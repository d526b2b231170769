// publish/job_end.cc
#include "publish/job_end.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "publish/child_process.h"
#include "publish/job_lines.h"
#include "publish/job_signals.h"
#include "publish/job_status.h"
#include "publish/temp_files.h"

namespace {

// Ends the job on a failure, a signal or the deadline, and words the lines that say why. The waits
// come in through EndAsWaited, failures through EndJobWith, and both lead to EndJob, which cleans
// up and exits. With quietSignals set, EndBySignal does the same cleaning itself but writes no
// line and dies by the signal.
bool quietSignals = false;
std::string actingUserName;

}  // namespace

void SetActingUserName(const std::string& name) { actingUserName = name; }

std::string ErrorText(int error) {
  std::string text = strerror(error);
  // Only these two errors depend on who is asking, so only they name the user.
  if ((error == EACCES || error == EPERM) && !actingUserName.empty())
    text += " (as " + actingUserName + ")";
  return text;
}

void EndAsWaited(Waited waited, std::string_view what) {
  if (waited == Waited::Signal) EndBySignal(TakeJobSignal());
  if (waited == Waited::Deadline)
    EndJobWith(JobStatus::Deadline, std::string(what) + " within " +
                                        TimeoutText() +
                                        "; the published files are unchanged");
}

void CheckSignalsAndDeadline(std::string_view what) {
  WaitBounds now;
  // With no descriptors and no time to wait this is a mere look, cheap enough to repeat between
  // pieces of work.
  now.ms = 0;
  EndAsWaited(WaitForJob(nullptr, 0, now), what);
}

std::string TimeoutText() { return SecondsText(TimeoutSeconds()); }

std::string SecondsText(int64_t seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string SignalText(int signal) {
  const char* abbrev = sigabbrev_np(signal);
  return abbrev != nullptr ? "SIG" + std::string(abbrev)
                           : "signal " + std::to_string(signal);
}

void JobMessage(std::string_view text) { JobLine(Severity::Failure, text); }

void JobWarning(std::string_view text) { JobLine(Severity::Warning, text); }

void QuietSignalEnds() { quietSignals = true; }

void EndBySignal(int signal, bool inPlace) {
  if (!quietSignals) {
    JobMessage("ended by " + SignalText(signal) +
               (inPlace ? "; the new files are in place"
                        : "; the published files are unchanged"));
    // Does not return, so what follows is for the quiet case alone.
    EndJob(SignalStatus(signal));
  }
  // The acting child ends by the signal itself, so that the root parent
  // can tell a signal from a status of korvel's that it passes on (162).
  StopAllChildren();
  RemoveAllTempFiles();
  // raise ends the process only if the signal is neither blocked nor ignored.
  ResetSignalsForExec();
  raise(signal);
  // Reached only when the signal did not end the process, as with one whose default action is to
  // be ignored.
  _exit(SignalStatus(signal));
}

void EndJob(int status) {
  // Children go first: one still running could write to a temporary file while it is being
  // removed.
  StopAllChildren();
  RemoveAllTempFiles();
  // _exit runs no destructors or atexit handlers and flushes no stdio buffers.
  _exit(status);
}

void EndJobWith(int status, std::string_view text) {
  JobMessage(text);
  EndJob(status);
}
