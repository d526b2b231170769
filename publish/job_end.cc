// publish/job_end.cc
#include "publish/job_end.h"

#include <signal.h>
#include <string.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "publish/child_process.h"
#include "publish/job_lines.h"
#include "publish/job_status.h"
#include "publish/temp_files.h"

namespace {

int signalFd = -1;
int takenSignal = 0;
int64_t deadlineMs = 0;
int64_t timeoutSeconds = 0;
bool quietSignals = false;
std::string actingUserName;

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

sigset_t JobSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void StartJobClock(int64_t seconds) {
  sigset_t set = JobSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  // A reader that went away is a failed write, not the end of the job.
  signal(SIGPIPE, SIG_IGN);
  timeoutSeconds = seconds;
  deadlineMs = NowMs() + seconds * 1000;
}

int JobSignalFd() { return signalFd; }

int TakeJobSignal() {
  if (takenSignal != 0 || signalFd < 0) return takenSignal;
  struct signalfd_siginfo info;
  ssize_t n;
  do {
    n = read(signalFd, &info, sizeof info);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof info))
    takenSignal = static_cast<int>(info.ssi_signo);
  return takenSignal;
}

int MillisecondsLeft(int cap) {
  int64_t left = deadlineMs - NowMs();
  if (left <= 0) return 0;
  return left < cap ? static_cast<int>(left) : cap;
}

int MillisecondsPastDeadline(int graceMs) {
  int64_t left = deadlineMs + graceMs - NowMs();
  if (left <= 0) return 0;
  return left < INT32_MAX ? static_cast<int>(left) : INT32_MAX;
}

void SetActingUserName(const std::string& name) { actingUserName = name; }

std::string ErrorText(int error) {
  std::string text = strerror(error);
  if ((error == EACCES || error == EPERM) && !actingUserName.empty())
    text += " (as " + actingUserName + ")";
  return text;
}

int MillisecondsBefore(int cap, std::string_view what) {
  int wait = MillisecondsLeft(cap);
  if (wait == 0)
    EndJobWith(JobStatus::Deadline, std::string(what) + " within " +
                                        TimeoutText() +
                                        "; the published files are unchanged");
  return wait;
}

int64_t TimeoutSeconds() { return timeoutSeconds; }

std::string TimeoutText() { return SecondsText(timeoutSeconds); }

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
  if (!quietSignals)
    JobMessage("ended by " + SignalText(signal) +
               (inPlace ? "; the new files are in place"
                        : "; the published files are unchanged"));
  EndJob(SignalStatus(signal));
}

void EndJob(int status) {
  StopAllChildren();
  RemoveAllTempFiles();
  _exit(status);
}

void EndJobWith(int status, std::string_view text) {
  JobMessage(text);
  EndJob(status);
}
