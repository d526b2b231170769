// tests/e2e/game_dir.h: a temporary game directory and a run of the real
// korvel binary in it.
#pragma once

#include <string>
#include <vector>

#include "tests/held_run.h"

namespace korvel_test {

// What one run of korvel gave.
struct RunResult {
  int status = -1;      // the exit status; 128 + n when killed by signal n
  std::string console;  // standard output, byte for byte
  int pid = 0;          // the process the run was, ended by now
  std::string errors;   // standard error, byte for byte
};

struct RunOptions {
  // "MM/DD/YYYY": the run sees that date at 12:00 UTC, through faketime's
  // preloaded library. Empty: the real clock.
  std::string today;
  // When above 0, the run's limit of open files (ulimit -n).
  int openFileLimit = 0;
  // When above 0, SIGINT is sent to the run after that many microseconds.
  int breakAfterMicroseconds = 0;
  // Runs korvel as user and group 65534 when the tests run as root (see
  // tests/as_nobody.h; GiveToNobody hands it the directory first). Nobody
  // must reach the built korvel too, or the run ends with 121; it ends
  // with 125 when the rights cannot be dropped.
  bool asNobody = false;
  // When above 0, the run's limits on the size of a file it writes
  // (ulimit -f) and on its address space (ulimit -v), in bytes.
  unsigned long fileSizeLimit = 0;
  unsigned long memoryLimit = 0;
  // Start only: the run is stopped inside its rankings phase, with both
  // bulletins created and locked and nothing written to them, until
  // ReleaseHeld or Finish (tests/held_run.h).
  bool holdAfterLocks = false;
  // Start only: the same, stopped at the return of the run's first open of
  // this name instead.
  std::string holdAtOpenOf;
};

// A run that goes on while the test works, from GameDir::Start to Finish.
struct StartedRun {
  int pid = 0;
  int console = -1;  // the read end of its standard output
  int errors = -1;   // the file that holds its standard error
  bool faketime = false;
  bool held = false;  // stopped by holdAfterLocks
};

// Lets a held run go on; a signal sent to it meanwhile reaches it now.
void ReleaseHeld(StartedRun& run);

// Waits for the run to end, reading its console, and gives what it gave.
RunResult Finish(StartedRun& run);

// True when faketime's library is installed; tests that fix the date skip
// without it.
bool FaketimeAvailable();

// A test that holds a run skips where ptrace does not work: under qemu-user,
// which runs the suites of the ARM builds, a held run cannot be had.
#define SKIP_UNLESS_RUNS_CAN_BE_HELD()                                     \
  if (!RunsCanBeHeld())                                                    \
  GTEST_SKIP() << "ptrace does not work here (qemu-user has none), and a " \
                  "held run needs it (tests/held_run.cc)"

// A fresh directory under $TMPDIR (or /tmp), removed with its content at
// the end of the test.
class GameDir {
 public:
  GameDir();
  ~GameDir();
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes bytes to a file of the directory (relative name), making the
  // folders on its way.
  void Write(const std::string& name, const std::string& bytes) const;
  // The file's bytes; empty when it does not exist.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Every regular file below the directory with its bytes, by relative
  // name: to see that a run changed nothing.
  std::vector<std::pair<std::string, std::string>> Snapshot() const;

  // Runs korvel with these arguments in the directory, with no standard
  // input.
  RunResult Run(const std::vector<std::string>& args,
                const RunOptions& options = {}) const;
  // Starts the same run without waiting for it; Finish ends it.
  StartedRun Start(const std::vector<std::string>& args,
                   const RunOptions& options = {}) const;

 private:
  std::string path_;
};

// Waits, for some seconds at most, until a process holds the lock of
// `file`: the run that created it is then past its checks. False when
// none took it.
bool WaitForLock(const std::string& file);

// A text of lines, each followed by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);

// A WINNERS.BVX of `records` records: points k % 2500, "Winner number k".
std::string ManyWinners(int records);

// A configuration file of 32 lines with `minTurnHours` on line 6 and
// `pointsPerRank` on line 29 (each followed by a blank and a comment).
std::string ConfigFile(const std::string& minTurnHours,
                       const std::string& pointsPerRank);

}  // namespace korvel_test
