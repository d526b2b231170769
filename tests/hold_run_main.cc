// tests/hold_run_main.cc: hold_run SIGNAL PROGRAM [ARG...] runs the
// program, holds it at the return of its second flock (tests/held_run.h),
// sends it SIGNAL (a number; 0 sends none), lets it go on and ends with
// its status, 128 + n when signal n killed it. For scripts that need a run
// stopped inside its rankings phase, as tools/valgrind does.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tests/held_run.h"

using namespace korvel_test;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hold_run SIGNAL PROGRAM [ARG...]\n");
    return 64;
  }
  int signal = std::atoi(argv[1]);
  pid_t child = fork();
  if (child < 0) return 71;
  if (child == 0) {
    TraceMe();
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  if (!HoldAtSecondLock(child)) {
    std::fprintf(stderr, "hold_run: the run ended before its second lock\n");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 70;
  }
  if (signal > 0) kill(child, signal);
  ReleaseHeld(child);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
