// tests/e2e/game_dir.cc
#include "tests/e2e/game_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/as_nobody.h"
#include "tests/held_run.h"
#include "tests/temp_files.h"

namespace korvel_test {

namespace {

// The target's own: an ARM build's tests preload the ARM library into the
// ARM korvel that qemu-user runs. The preload may name a library before
// it (tests/faketime_time64.cc).
const char FaketimeLibrary[] = KORVEL_FAKETIME_LIBRARY;
const char FaketimePreload[] = KORVEL_FAKETIME_PRELOAD;

// The preloaded library keeps the faked clock in shared memory named after
// the process it was loaded into first, the process a run starts, and its
// children share it. It removes the two files at a normal exit only, not
// when a failure ends the run with _exit: the harness removes them.
// The program a run as nobody starts: a copy of korvel in a directory of
// its own that nobody may reach, since the build's may lie below one that
// nobody may not search (a checkout under /root). Made once per test
// process and removed at its end.
const std::string& BinaryForNobody() {
  static const std::string binary = [] {
    char pattern[] = "/tmp/korvel-bin-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    chmod(pattern, 0755);
    std::string copy = std::string(pattern) + "/korvel";
    std::ifstream in(KORVEL_BINARY, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
    out.close();
    chmod(copy.c_str(), 0755);
    static std::string dir = pattern;
    std::atexit([] { RemoveTree(dir); });
    return copy;
  }();
  return binary;
}

void RemoveFaketimeFiles(pid_t pid) {
  std::string id = std::to_string(pid);
  unlink(("/dev/shm/faketime_shm_" + id).c_str());
  unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
}

void Collect(const std::string& root, const std::string& relative,
             std::vector<std::pair<std::string, std::string>>* files) {
  std::string path = relative.empty() ? root : root + "/" + relative;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string rel = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    if (lstat((root + "/" + rel).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Collect(root, rel, files);
    } else if (S_ISREG(st.st_mode)) {
      std::ifstream in(root + "/" + rel, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      files->emplace_back(rel, bytes.str());
    }
  }
}

}  // namespace

bool FaketimeAvailable() { return access(FaketimeLibrary, R_OK) == 0; }

GameDir::GameDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/korvel-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) std::abort();
  path_ = buffer.data();
}

GameDir::~GameDir() { RemoveTree(path_); }

void GameDir::Write(const std::string& name, const std::string& bytes) const {
  for (size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1))
    mkdir((path_ + "/" + name.substr(0, slash)).c_str(), 0755);
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string GameDir::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool GameDir::Exists(const std::string& name) const {
  struct stat st;
  return lstat((path_ + "/" + name).c_str(), &st) == 0;
}

std::vector<std::pair<std::string, std::string>> GameDir::Snapshot() const {
  std::vector<std::pair<std::string, std::string>> files;
  Collect(path_, "", &files);
  return files;
}

RunResult GameDir::Run(const std::vector<std::string>& args,
                       const RunOptions& options) const {
  StartedRun run = Start(args, options);
  if (options.breakAfterMicroseconds > 0) {
    usleep(static_cast<useconds_t>(options.breakAfterMicroseconds));
    kill(run.pid, SIGINT);
  }
  return Finish(run);
}

StartedRun GameDir::Start(const std::vector<std::string>& args,
                          const RunOptions& options) const {
  int out[2];
  if (pipe(out) != 0) std::abort();
  // Standard error goes to a file of its own, read after the run: two
  // pipes would need reading both at once.
  char errorsPattern[] = "/tmp/korvel-stderr-XXXXXX";
  int errors = mkstemp(errorsPattern);
  if (errors < 0) std::abort();
  unlink(errorsPattern);
  // Had before the fork, so that the copy is made once, by this process.
  std::string binary = options.asNobody && RunningAsRoot()
                           ? BinaryForNobody()
                           : std::string(KORVEL_BINARY);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
    // Only standard input, output and error reach the run, so a limit on
    // open files means the same under any test runner.
    close_range(3, ~0u, 0);
    // Drop the rights before entering the directory: a directory that
    // nobody may not reach then ends the run with 120.
    if (options.asNobody && !DropToNobody()) _exit(DropFailed);
    if (chdir(path_.c_str()) != 0) _exit(120);
    if (!options.today.empty()) {
      // "MM/DD/YYYY" -> "@YYYY-MM-DD 12:00:00"
      const std::string& t = options.today;
      std::string stamp = "@" + t.substr(6, 4) + "-" + t.substr(0, 2) + "-" +
                          t.substr(3, 2) + " 12:00:00";
      setenv("FAKETIME", stamp.c_str(), 1);
      setenv("TZ", "UTC", 1);
      setenv("LD_PRELOAD", FaketimePreload, 1);
      // An AddressSanitizer build must not insist on being loaded first.
      setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    }
    if (options.openFileLimit > 0) {
      rlimit limit{static_cast<rlim_t>(options.openFileLimit),
                   static_cast<rlim_t>(options.openFileLimit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.fileSizeLimit > 0) {
      rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.memoryLimit > 0) {
      rlimit limit{options.memoryLimit, options.memoryLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.holdAfterLocks || !options.holdAtOpenOf.empty()) TraceMe();
    std::vector<char*> argv;
    argv.push_back(binary.data());
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(121);
  }
  close(out[1]);
  StartedRun run{child, out[0], errors, !options.today.empty()};
  if (options.holdAfterLocks) {
    run.held = HoldAtSecondLock(child);
    if (!run.held) ADD_FAILURE() << "the run ended before its second lock";
  } else if (!options.holdAtOpenOf.empty()) {
    run.held = HoldAtOpenOf(child, options.holdAtOpenOf.c_str());
    if (!run.held) ADD_FAILURE() << "the run never opened the file";
  }
  return run;
}

void ReleaseHeld(StartedRun& run) {
  if (run.held) ReleaseHeld(run.pid);
  run.held = false;
}

RunResult Finish(StartedRun& run) {
  ReleaseHeld(run);
  RunResult result;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(run.console, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.console.append(buffer, static_cast<size_t>(n));
  }
  close(run.console);
  run.console = -1;
  int status = 0;
  while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  result.pid = run.pid;
  if (run.faketime) RemoveFaketimeFiles(run.pid);
  for (off_t at = 0;;) {
    ssize_t n = pread(run.errors, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.errors.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  close(run.errors);
  run.errors = -1;
  return result;
}

bool WaitForLock(const std::string& file) {
  for (int i = 0; i < 2000; ++i) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      close(fd);
      if (held) return true;
    }
    usleep(10000);
  }
  return false;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string ManyWinners(int records) {
  std::string text;
  for (int k = 0; k < records; ++k)
    text += std::to_string(k % 2500) + "\r\nWinner number " +
            std::to_string(k) + "\r\n";
  return text;
}

std::string ConfigFile(const std::string& minTurnHours,
                       const std::string& pointsPerRank) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 32; ++n) {
    if (n == 6) {
      lines.push_back(minTurnHours + " Minimum hours between turns");
    } else if (n == 29) {
      lines.push_back(pointsPerRank + " Points per rank");
    } else {
      lines.push_back("Y setting " + std::to_string(n));
    }
  }
  return CrLfLines(lines);
}

}  // namespace korvel_test
