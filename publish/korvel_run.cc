// publish/korvel_run.cc
#include "publish/korvel_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "publish/child_process.h"
#include "publish/job_end.h"

namespace {

// Runs korvel as a child and follows it in one poll loop over its pidfd, the job's signal
// descriptor and two output pipes. Standard output is gathered in a string and written out only on
// failure, while standard error sets the result. After the child ends, the pipes are drained and
// its status decides between returning and ending the job.
std::string SignalName(int signal) {
  const char* abbrev = sigabbrev_np(signal);
  return std::to_string(signal) +
         (abbrev != nullptr ? " (SIG" + std::string(abbrev) + ")" : "");
}

}  // namespace

bool RunKorvel(const KorvelRun& run) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0 ||
      pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0)
    EndJobWith(70, run.dirName + ": cannot make a pipe: " + strerror(errno));
  ChildPlan plan;
  plan.program = run.korvel;
  // The child resolves /dev/fd/N against its own descriptors, so both files must be open there
  // under these same numbers, hence handedOn.
  plan.args = {run.korvel, run.config, "/dev/fd/" + std::to_string(run.plain),
               "/dev/fd/" + std::to_string(run.ansi)};
  plan.workDir = run.workDir;
  plan.out = out[1];
  plan.err = err[1];
  plan.handedOn = {run.plain, run.ansi};
  plan.ownGroup = true;
  plan.fileSizeLimit = run.maxSize;
  static ChildProcess korvel;  // listed for the job's end while it runs
  int error = 0;
  if (!StartChild(plan, &korvel, &error))
    EndJobWith(69, run.dirName + ": cannot run " + run.korvel + ": " +
                       strerror(error));
  // While the job held these write ends itself, the pipes could never report their end.
  close(out[1]);
  close(err[1]);
  std::string output;
  bool warned = false, printed = false;
  bool outOpen = true, errOpen = true;
  for (;;) {
    // poll skips a negative descriptor, so a pipe that has ended no longer wakes the loop. After
    // EINTR the revents are still the zeros set here, and the loop just polls again.
    struct pollfd p[4] = {{korvel.pidfd, POLLIN, 0},
                          {JobSignalFd(), POLLIN, 0},
                          {outOpen ? out[0] : -1, POLLIN, 0},
                          {errOpen ? err[0] : -1, POLLIN, 0}};
    int wait = MillisecondsBefore(60000, run.dirName + ": korvel did not end");
    int r = poll(p, 4, wait);
    if (r < 0 && errno != EINTR)
      EndJobWith(70, run.dirName + ": poll: " + strerror(errno));
    if (int n = TakeJobSignal()) EndJob(128 + n);
    if (outOpen && (p[2].revents & (POLLIN | POLLHUP | POLLERR)))
      outOpen = DrainPipe(out[0], &output, false, &printed);
    if (errOpen && (p[3].revents & (POLLIN | POLLHUP | POLLERR)))
      errOpen = DrainPipe(err[0], nullptr, true, &warned);
    // A pidfd turns readable when its process ends; pipe ends alone do not finish the loop.
    if (p[0].revents & POLLIN) break;
  }
  // What korvel wrote just before it ended; a process it left behind
  // that still holds the pipes is not waited for.
  if (outOpen) DrainPipe(out[0], &output, false, &printed);
  if (errOpen) DrainPipe(err[0], nullptr, true, &warned);
  close(out[0]);
  close(err[0]);
  ReapChild(korvel);
  int status = korvel.status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return warned;
  WriteAllTo(STDOUT_FILENO, output.data(), output.size());
  JobMessage(run.dirName + ": kept as they were: " + run.kept);
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    EndJobWith(code, run.dirName + ": korvel ended with " +
                         std::to_string(code) +
                         "; the published files are unchanged");
  }
  // Not having exited, korvel was ended by a signal: 9 reads "9 (SIGKILL)", a signal without an
  // abbreviation just its number.
  EndJobWith(70, run.dirName + ": korvel was killed by signal " +
                     SignalName(WTERMSIG(status)) +
                     "; the published files are unchanged");
}
