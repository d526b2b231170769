// publish/job_end.cc
#include "publish/job_end.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "publish/child_process.h"
#include "publish/temp_files.h"
#include "run/console.h"

namespace {

int signalFd = -1;
int takenSignal = 0;
int64_t deadlineMs = 0;
int64_t timeoutSeconds = 0;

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

int MillisecondsBefore(int cap, std::string_view what) {
  int wait = MillisecondsLeft(cap);
  if (wait == 0)
    EndJobWith(124, std::string(what) + " within " +
                        std::to_string(TimeoutSeconds()) +
                        " seconds; the published files are unchanged");
  return wait;
}

int64_t TimeoutSeconds() { return timeoutSeconds; }

void JobMessage(std::string_view text) {
  DiagnosticLineOf("korvel-publish", text);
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
