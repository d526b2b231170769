// tests/as_nobody.cc
#include "tests/as_nobody.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace korvel_test {

// Runs test code in a forked child that gives up root, so that file permissions bind it while the
// parent keeps its rights. The child's exit status carries the result back. Ownership is handed
// over in the calling process, and only when that is root.
bool RunningAsRoot() { return geteuid() == 0; }

bool DropToNobody() {
  if (!RunningAsRoot()) return true;
  // Groups go first: once the user ID has changed, the process may no longer set them.
  return setgroups(0, nullptr) == 0 &&
         setresgid(NobodyGroup, NobodyGroup, NobodyGroup) == 0 &&
         setresuid(NobodyUser, NobodyUser, NobodyUser) == 0;
}

namespace {

// Runs `body` in a forked child, as nobody when `asNobody`, its standard
// error on `err` unless that is -1. Gives the child's status as
// RunAsNobody does, or -1 when it could not be had.
int Forked(const std::function<int()>& body, bool asNobody, int err) {
  // What the test printed so far must not be printed twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (asNobody && !DropToNobody()) _exit(DropFailed);
    if (err >= 0 && dup2(err, STDERR_FILENO) < 0) _exit(DropFailed);
    int status = body();
    // The child's copy of the test must not run its exit handlers.
    std::fflush(nullptr);
    _exit(status);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

int RunAsNobody(const std::function<int()>& body) {
  return Forked(body, true, -1);
}

PartEnd RunPart(const std::function<int()>& body, bool asNobody) {
  PartEnd end;
  char pattern[] = "/tmp/korvel-err-XXXXXX";
  int err = mkstemp(pattern);
  if (err < 0) return end;
  unlink(pattern);
  end.status = Forked(body, asNobody, err);
  char buffer[4096];
  ssize_t n;
  off_t at = 0;
  while ((n = pread(err, buffer, sizeof buffer, at)) > 0) {
    end.err.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  close(err);
  return end;
}

bool NobodyReaches(const std::string& path) {
  return RunAsNobody([&] {
           struct stat st;
           return lstat(path.c_str(), &st) == 0 ? 0 : 1;
         }) == 0;
}

void GiveToNobody(const std::string& path) {
  if (!RunningAsRoot()) return;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (lchown(path.c_str(), NobodyUser, NobodyGroup) != 0) return;
  // lstat describes a link itself, so a link to a directory ends here and is not walked.
  if (!S_ISDIR(st.st_mode)) return;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") GiveToNobody(path + "/" + name);
    }
    closedir(dir);
  }
}

}  // namespace korvel_test
