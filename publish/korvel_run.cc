// publish/korvel_run.cc
#include "publish/korvel_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "publish/child_process.h"
#include "publish/job_end.h"
#include "publish/job_signals.h"
#include "publish/job_status.h"

namespace {

// One round of reading takes at most this much, so that a pipe kept full
// by another writer still lets the job look at its deadline and signals.
constexpr size_t RoundBytes = 1 << 18;

void Take(ChildLines& lines, int fd, bool* open) {
  std::string got;
  PipeRead r = ReadPipeRound(fd, &got, RoundBytes);
  AddChildOutput(lines, got);
  if (r == PipeRead::Ended || r == PipeRead::Failed) *open = false;
}

// The lines so far, as a failure's, before the job ends otherwise.
void PassOnBeforeEnd(ChildLines& lines) {
  EndChildOutput(lines);
  PassOnChildLines(lines, Severity::Failure, false);
}

}  // namespace

ChildLines RunKorvel(const KorvelRun& run) {
  // One pipe for both: korvel writes its console and its diagnostics in
  // one order, and each of its lines says which it is.
  int out[2];
  if (!MakeChildPipe(out, 0))
    EndJobWith(JobStatus::Software,
               run.dirName + ": cannot make a pipe: " + strerror(errno));
  ChildLines lines;
  lines.prefix = run.dirName + ": ";
  lines.replace = {{"/dev/fd/" + std::to_string(run.plain), run.plainName},
                   {"/dev/fd/" + std::to_string(run.ansi), run.ansiName}};
  ChildPlan plan;
  plan.program = run.korvel;
  plan.args = {run.korvel, run.config, "/dev/fd/" + std::to_string(run.plain),
               "/dev/fd/" + std::to_string(run.ansi)};
  plan.workDir = run.workDir;
  plan.out = out[1];
  plan.err = out[1];
  plan.handedOn = {run.plain, run.ansi};
  plan.ownGroup = true;
  plan.fileSizeLimit = run.maxSize;
  static ChildProcess korvel;  // listed for the job's end while it runs
  int error = 0;
  if (!StartChild(plan, &korvel, &error))
    EndJobWith(JobStatus::Unavailable, run.dirName + ": cannot run " +
                                           run.korvel + ": " + strerror(error));
  close(out[1]);
  bool open = true;
  for (;;) {
    struct pollfd p[2] = {{korvel.pidfd, POLLIN, 0},
                          {open ? out[0] : -1, POLLIN, 0}};
    Waited waited = WaitForJob(p, 2, WaitBounds());
    if (waited == Waited::Failed) {
      int pollError = errno;
      PassOnBeforeEnd(lines);
      EndJobWith(JobStatus::Software,
                 run.dirName + ": poll: " + strerror(pollError));
    }
    if (waited != Waited::Ready) {
      PassOnBeforeEnd(lines);
      EndAsWaited(waited, run.dirName + ": korvel did not end");
    }
    if (open && (p[1].revents & (POLLIN | POLLHUP | POLLERR)))
      Take(lines, out[0], &open);
    if (p[0].revents & POLLIN) break;
  }
  // What korvel wrote just before it ended; a process it left behind
  // that still holds the pipe is read for a few rounds, not waited for.
  for (int round = 0; open && round < 16; ++round) {
    std::string got;
    PipeRead r = ReadPipeRound(out[0], &got, RoundBytes);
    AddChildOutput(lines, got);
    if (r != PipeRead::Some) break;
  }
  close(out[0]);
  EndChildOutput(lines);
  ReapChild(korvel);
  int status = korvel.status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return lines;
  PassOnChildLines(lines, Severity::Failure, false);
  if (run.kept.empty())
    JobMessage(run.dirName + ": nothing was published");
  else
    JobMessage(run.dirName + ": kept as they were: " + run.kept);
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    EndJobWith(code, run.dirName + ": korvel ended with " +
                         std::to_string(code) +
                         "; the published files are unchanged");
  }
  EndJobWith(JobStatus::Software, run.dirName +
                                      ": korvel was killed by signal " +
                                      std::to_string(WTERMSIG(status)) + " (" +
                                      SignalText(WTERMSIG(status)) +
                                      "); the published files are unchanged");
}
