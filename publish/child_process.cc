// publish/child_process.cc
#include "publish/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "publish/job_signals.h"

namespace {

std::vector<ChildProcess*> live;

// By number: the C library's wrappers are not declared for C++ everywhere.
int PidfdOpen(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(
      syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

void Unlist(ChildProcess* child) {
  for (size_t i = 0; i < live.size(); ++i) {
    if (live[i] == child) {
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// Puts `fd` at `target`, the copy kept open across the exec.
bool PlaceAt(int fd, int target) {
  if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
  return dup2(fd, target) == target;
}

[[noreturn]] void RunInChild(const ChildPlan& plan,
                             const std::vector<char*>& argv,
                             const std::vector<char*>& envp, int report,
                             pid_t parent) {
  // A job that is killed outright takes korvel and aha with it, so that
  // none goes on writing a temporary file that nobody will remove. A
  // change of user clears the parent-death signal: it is set again after
  // it, and the parent must still be there.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != parent)
    _exit(127);
  if (plan.user != nullptr) {
    if (!BecomeUser(*plan.user) ||
        prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != parent) {
      int error = errno != 0 ? errno : EPERM;
      ssize_t n = write(report, &error, sizeof error);
      (void)n;
      _exit(127);
    }
  }
  ResetSignalsForExec();
  if (plan.ownGroup) setpgid(0, 0);
  if (plan.fileSizeLimit > 0) {
    struct rlimit limit;
    limit.rlim_cur = plan.fileSizeLimit;
    limit.rlim_max = plan.fileSizeLimit;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      // Lowering a limit only fails when the hard limit is lower already.
      getrlimit(RLIMIT_FSIZE, &limit);
    }
  }
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  bool ok = null >= 0;
  if (ok && plan.workDir >= 0) ok = fchdir(plan.workDir) == 0;
  if (ok) ok = PlaceAt(plan.in >= 0 ? plan.in : null, 0);
  if (ok) ok = PlaceAt(plan.out >= 0 ? plan.out : null, 1);
  if (ok && plan.err >= 0) ok = PlaceAt(plan.err, 2);
  for (int fd : plan.handedOn)
    if (ok) ok = fcntl(fd, F_SETFD, 0) == 0;
  if (ok) execve(plan.program.c_str(), argv.data(), envp.data());
  int error = errno;
  ssize_t n = write(report, &error, sizeof error);
  (void)n;
  _exit(127);
}

}  // namespace

bool StartChild(const ChildPlan& plan, ChildProcess* child, int* error) {
  std::vector<char*> argv;
  for (const std::string& a : plan.args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = errno;
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    *error = errno;
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) RunInChild(plan, argv, envp, report[1], parent);
  close(report[1]);
  // Set on both sides, so the group exists before either goes on.
  if (plan.ownGroup) setpgid(pid, pid);
  child->pid = pid;
  child->ownGroup = plan.ownGroup;
  child->reaped = false;
  child->pidfd = PidfdOpen(pid);
  live.push_back(child);
  int execError = 0;
  ssize_t n;
  do {
    n = read(report[0], &execError, sizeof execError);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof execError) || child->pidfd < 0) {
    *error = n == static_cast<ssize_t>(sizeof execError) ? execError : errno;
    StopChild(*child);
    return false;
  }
  return true;
}

bool WatchChild(pid_t pid, ChildProcess* child) {
  child->pid = pid;
  child->reaped = false;
  child->pidfd = PidfdOpen(pid);
  live.push_back(child);
  return child->pidfd >= 0;
}

void SignalChild(ChildProcess& child, int signal) {
  if (child.reaped) return;
  if (child.pidfd >= 0) PidfdSendSignal(child.pidfd, signal);
  // The leader is unreaped, so its group id is still the group's.
  if (child.ownGroup) kill(-child.pid, signal);
}

bool ChildEnded(ChildProcess& child, int ms) {
  if (child.reaped) return true;
  if (child.pidfd < 0) {
    // Without a pidfd (it could not be made) only waitpid can tell.
    siginfo_t info;
    info.si_pid = 0;
    return waitid(P_PID, static_cast<id_t>(child.pid), &info,
                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
  }
  // Blind to the job's signals and deadline: the job may be ending by them.
  struct pollfd p = {child.pidfd, POLLIN, 0};
  WaitBounds bounds;
  bounds.signals = false;
  bounds.deadline = false;
  bounds.ms = ms;
  return WaitForJob(&p, 1, bounds) == Waited::Ready;
}

void ReapChild(ChildProcess& child) {
  if (child.reaped) return;
  // What korvel left running in its group would hold its files open.
  if (child.ownGroup) kill(-child.pid, SIGKILL);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(child.pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  child.status = status;
  child.reaped = true;
  if (child.pidfd >= 0) close(child.pidfd);
  child.pidfd = -1;
  Unlist(&child);
}

void StopChild(ChildProcess& child) {
  if (child.reaped) return;
  if (!ChildEnded(child, 0)) {
    SignalChild(child, SIGTERM);
    if (!ChildEnded(child, child.graceMs)) {
      SignalChild(child, SIGKILL);
      ChildEnded(child, 5000);
    }
  }
  ReapChild(child);
}

void StopAllChildren() {
  while (!live.empty()) StopChild(*live.back());
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
  const char* zone = getenv("TZ");
  if (zone != nullptr) environment.push_back(std::string("TZ=") + zone);
  return environment;
}

bool MakeChildPipe(int fds[2], int jobEnd) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  int flags = fcntl(fds[jobEnd], F_GETFL);
  if (flags < 0 || fcntl(fds[jobEnd], F_SETFL, flags | O_NONBLOCK) != 0) {
    int error = errno;
    close(fds[0]);
    close(fds[1]);
    errno = error;
    return false;
  }
  return true;
}

PipeRead ReadPipeRound(int fd, std::string* got, size_t most) {
  char buffer[65536];
  PipeRead result = PipeRead::Empty;
  while (most > 0) {
    size_t want = most < sizeof buffer ? most : sizeof buffer;
    ssize_t n = read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK ? result
                                                     : PipeRead::Failed;
    if (n == 0) return PipeRead::Ended;
    got->append(buffer, static_cast<size_t>(n));
    most -= static_cast<size_t>(n);
    result = PipeRead::Some;
  }
  return result;
}
