// tests/held_run.cc
#include "tests/held_run.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace korvel_test {

void TraceMe() { ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }

namespace {

bool WaitStop(pid_t pid, int* status) {
  pid_t got;
  do {
    got = waitpid(pid, status, 0);
  } while (got < 0 && errno == EINTR);
  return got == pid && WIFSTOPPED(*status);
}

// Where to stop: the return of the `count`th call of `nr`, and with a
// `name`, of a call whose second argument is that name.
struct HoldPoint {
  unsigned long nr = 0;
  int count = 1;
  const char* name = nullptr;
};

// True when the text at `address` in the child is `name`.
bool NameAt(pid_t pid, uint64_t address, const char* name) {
  size_t size = std::strlen(name) + 1;
  std::string text(size, '\0');
  iovec local{text.data(), size};
  iovec remote{reinterpret_cast<void*>(address), size};
  if (process_vm_readv(pid, &local, 1, &remote, 1, 0) !=
      static_cast<ssize_t>(size))
    return false;
  return std::memcmp(text.data(), name, size) == 0;
}

bool HoldAt(pid_t pid, const HoldPoint& point) {
  int status = 0;
  // The first stop is the SIGTRAP of the exec.
  if (!WaitStop(pid, &status)) return false;
  // A later exec (valgrind starts its tool so) stops as an event, not as
  // a SIGTRAP that would be handed on.
  long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC;
  if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, options) != 0) return false;
  int calls = 0;
  bool inCall = false;
  int pass = 0;  // a signal to hand on at the next resume
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, pass) != 0) return false;
    pass = 0;
    if (!WaitStop(pid, &status)) return false;
    int stop = WSTOPSIG(status);
    if (stop == SIGTRAP && (status >> 16) != 0) continue;  // an event
    if (stop != (SIGTRAP | 0x80)) {
      pass = stop;  // a signal of the run's own: it gets it
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0)
      return false;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      inCall = info.entry.nr == point.nr &&
               (point.name == nullptr ||
                NameAt(pid, info.entry.args[1], point.name));
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && inCall) {
      inCall = false;
      if (++calls == point.count) return true;
    }
  }
}

}  // namespace

bool HoldAtSecondLock(pid_t pid) { return HoldAt(pid, {SYS_flock, 2}); }

bool HoldAtOpenOf(pid_t pid, const char* name) {
  return HoldAt(pid, {SYS_openat, 1, name});
}

void ReleaseHeld(pid_t pid) { ptrace(PTRACE_DETACH, pid, nullptr, nullptr); }

namespace {

// How a child's PTRACE_TRACEME ends: 0, or its errno. Asked once.
int TraceMeError() {
  static const int error = [] {
    pid_t child = fork();
    if (child == 0)
      _exit(ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : errno);
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }();
  return error;
}

}  // namespace

bool RunsCanBeHeld() { return TraceMeError() == 0; }

bool UnderQemuUser() { return TraceMeError() == ENOSYS; }

}  // namespace korvel_test
