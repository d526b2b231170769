// publish/child_process.h: the programs the job runs (korvel, aha) and the
// acting child, watched and ended through a pidfd, so that no pid that was
// already reaped is ever signalled.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "publish/acting_user.h"

// How to start a program.
struct ChildPlan {
  std::string program;            // an absolute name
  std::vector<std::string> args;  // args[0] included
  int workDir = -1;               // fchdir here first; -1: stay
  int in = -1;                    // standard input; -1: /dev/null
  int out = -1;                   // standard output; -1: /dev/null
  int err = -1;                   // standard error; -1: the job's own
  std::vector<int> handedOn;      // kept open across the exec
  bool ownGroup = false;          // a process group of its own
  uint64_t fileSizeLimit = 0;     // RLIMIT_FSIZE; 0: unchanged
  // Runs as this user (the child changes to it before the exec); null:
  // as the job.
  const ActingUser* user = nullptr;
};

// The environment every program of the job gets, whoever it runs as:
// PATH=/usr/bin:/bin, LC_ALL=C and, when the job has it, TZ (korvel reads
// the zone through localtime_r). Nothing else of the caller's.
std::vector<std::string> ChildEnvironment();

// A pipe between the job and a child: both ends close on exec, the
// child's end blocks (a program's stdio may lose what meets EAGAIN), the
// job's end `jobEnd` (0 read, 1 write) does not. False with errno set.
bool MakeChildPipe(int fds[2], int jobEnd);

// What one round of reading a non-blocking pipe gave.
enum class PipeRead : uint8_t { Some, Empty, Ended, Failed };

// Reads at most `most` bytes of what `fd` holds now into *got (appended):
// a writer that never stops is read in rounds, between which the job
// looks at its signals and deadline.
PipeRead ReadPipeRound(int fd, std::string* got, size_t most);

// A started child. It stays unreaped until ReapChild, so its pid, and as
// a group leader its process group, cannot be taken by another process.
struct ChildProcess {
  pid_t pid = -1;
  int pidfd = -1;
  bool ownGroup = false;
  bool reaped = false;
  int status = 0;      // waitpid's, once reaped
  int graceMs = 5000;  // from SIGTERM to SIGKILL when stopped
};

// Starts the program. Gives false with *error set when it could not be
// started (fork, pidfd or exec failed; the exec's errno comes back through
// a pipe).
bool StartChild(const ChildPlan& plan, ChildProcess* child, int* error);

// For a forked child that runs the job's own code (the acting child):
// watched and stopped like the others. `pid` is a child of this process.
bool WatchChild(pid_t pid, ChildProcess* child);

// Sends `signal` to the child, and to its process group when it has one,
// as long as it is unreaped.
void SignalChild(ChildProcess& child, int signal);

// True once the child has ended; waits at most `ms` for it.
bool ChildEnded(ChildProcess& child, int ms);

// Reaps an ended child: what is left of its process group is killed first.
void ReapChild(ChildProcess& child);

// SIGTERM, then SIGKILL after the child's grace, then reaped.
void StopChild(ChildProcess& child);

// Stops every child that is not reaped, the last started first.
void StopAllChildren();
