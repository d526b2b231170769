// publish/job_signals.cc
#include "publish/job_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// Keeps the job's stop signals and its one deadline in process-wide state, so that waits can watch
// both beside their descriptors. StartJobClock has to come first: it blocks the signals, opens the
// signalfd and fixes the deadline on the monotonic clock. WaitForJob then polls until a signal,
// the deadline, a descriptor or its own bound ends it. ResetSignalsForExec undoes the signal setup
// in a child.
int signalFd = -1;
int takenSignal = 0;
int64_t deadlineMs = 0;
int64_t timeoutSeconds = 0;

// poll's own descriptors and the signalfd.
constexpr size_t MostFds = 8;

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
  // Blocking keeps the default action from ending the process, so the signals stay pending for the
  // signalfd.
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  // A reader that went away is a failed write, not the end of the job.
  signal(SIGPIPE, SIG_IGN);
  timeoutSeconds = seconds;
  deadlineMs = NowMs() + seconds * 1000;
}

int64_t TimeoutSeconds() { return timeoutSeconds; }

int TakeJobSignal() {
  // The first signal read sticks: later ones stay unread in the signalfd.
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

Waited WaitForJob(struct pollfd* fds, size_t count, const WaitBounds& bounds) {
  struct pollfd all[MostFds];
  size_t n = count < MostFds - 1 ? count : MostFds - 1;
  for (size_t i = 0; i < n; ++i) all[i] = fds[i];
  // poll skips a negative descriptor, so the slot stays in place when signals are not watched.
  all[n] = {bounds.signals ? signalFd : -1, POLLIN, 0};
  int64_t end = bounds.ms >= 0 ? NowMs() + bounds.ms : INT64_MAX;
  for (;;) {
    if (bounds.signals && TakeJobSignal() != 0) return Waited::Signal;
    int64_t now = NowMs();
    if (bounds.deadline && now >= deadlineMs + bounds.graceMs)
      return Waited::Deadline;
    int64_t until = end;
    if (bounds.deadline && deadlineMs + bounds.graceMs < until)
      until = deadlineMs + bounds.graceMs;
    // With until 5000 and now 4200, poll gets 800; with no bound at all it gets -1 and waits
    // indefinitely.
    int64_t left = until == INT64_MAX ? -1 : until > now ? until - now : 0;
    int timeout = left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
    int r = poll(all, n + 1, timeout);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Waited::Failed;
    for (size_t i = 0; i < n; ++i) fds[i].revents = all[i].revents;
    if (bounds.signals && TakeJobSignal() != 0) return Waited::Signal;
    bool ready = false;
    for (size_t i = 0; i < n; ++i) ready = ready || all[i].revents != 0;
    if (ready) return Waited::Ready;
    // A wake-up at the deadline alone goes round again and is judged at the top.
    if (NowMs() >= end) return Waited::Time;
  }
}

void ResetSignalsForExec() {
  // Ignored signals and the blocked mask outlive exec, so both are put back.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}
