// publish/acting_child.cc
#include "publish/acting_child.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "publish/child_process.h"
#include "publish/job_end.h"
#include "publish/job_signals.h"
#include "publish/job_status.h"

void WatchActingChild(pid_t pid, ChildProcess* acting) {
  acting->graceMs = ActingGraceMs;
  if (!WatchChild(pid, acting)) {
    // Not reaped yet, so the pid is still this child's.
    kill(pid, SIGKILL);
    EndJobWith(JobStatus::Software,
               std::string("pidfd_open: ") + strerror(errno));
  }
}

void LetActingChildGo(ChildProcess& acting) {
  if (!ChildEnded(acting, 5000)) {
    SignalChild(acting, SIGKILL);
    ChildEnded(acting, 5000);
  }
  ReapChild(acting);
}

void EndAsActingChild(const std::string& dirName, ChildProcess& acting) {
  LetActingChildGo(acting);
  // A signal to the job itself, which its child got too: the job ends by
  // it as by any signal.
  if (int signal = TakeJobSignal()) EndBySignal(signal);
  // The child ends by a signal of its own (the account may send it one)
  // as the job did not end it: as a killed child.
  int status = acting.status;
  std::string part = dirName + ": the user's part of the run ";
  if (WIFSIGNALED(status))
    EndJobWith(JobStatus::Software, part + "was killed by " +
                                        SignalText(WTERMSIG(status)) +
                                        "; the published files are unchanged");
  int code = WEXITSTATUS(status);
  if (code == 0)
    EndJobWith(JobStatus::Software,
               part +
                   "ended before its files were ready; the published "
                   "files are unchanged");
  EndJob(code);
}

void ActingChildTimedOut(const std::string& dirName, ChildProcess& acting) {
  SignalChild(acting, SIGKILL);
  ChildEnded(acting, 2000);
  ReapChild(acting);
  EndJobWith(JobStatus::Deadline,
             dirName +
                 ": the user's part of the run did not end "
                 "within " +
                 TimeoutText() + "; the published files are unchanged");
}
