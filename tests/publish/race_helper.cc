// tests/publish/race_helper.cc: the game account's side of a race with
// korvel-publish, made deterministic. It watches a directory with inotify
// and, exactly when a name matching PATTERN is created, opened or closed
// after writing, does one thing to that name, writes the name into DONE and
// ends:
//
//   race_helper READY DONE EVENT DIR PATTERN ACTION [ARG...]
//
//   EVENT   create (also a name moved in), open, or close (after writing)
//   ACTION  rename SOURCE      renames the file SOURCE over the name
//           symlink TARGET     puts a new link to TARGET over the name
//           fifo               puts a new FIFO over the name
//           link PATH          makes PATH a second link of the name's file
//           flock SOURCE|-     before watching, takes a flock on DIR/PATTERN
//                              (an exact name); at the event renames SOURCE
//                              over it unless "-", then lets the lock go
//           signal SIG PIDFILE sends signal number SIG to the pid in PIDFILE
//
// Every action but signal runs as nobody (user 65534) when started as
// root: it is what the account that owns the game directory can do. A
// signal is sent as the caller, who may have to reach a job run as root.
// READY is created once the watch (and the lock) is set, so that a test
// starts the job only then and never sleeps on a guess. Statuses: 0 done,
// 1 the action failed, 2 bad arguments, 3 no matching event within 60 s,
// 4 the process to signal had already ended: the event came, but nothing
// holds that process until the helper acts on it, and it was gone first.
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/as_nobody.h"

using namespace korvel_test;

namespace {

// Long enough for any job of the tests to reach its step, short enough that
// a helper whose event never came does not outlive its test by much.
constexpr int WaitMilliseconds = 60 * 1000;

int Fail(const std::string& what) {
  std::fprintf(stderr, "race_helper: %s: %s\n", what.c_str(),
               std::strerror(errno));
  return 1;
}

bool WriteFile(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok =
      write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

// A name of the helper's own in DIR, which no PATTERN of the tests matches.
std::string OwnName(const std::string& dir) {
  return dir + "/.race-helper." + std::to_string(getpid());
}

uint32_t EventMask(const std::string& event) {
  if (event == "create") return IN_CREATE | IN_MOVED_TO;
  if (event == "open") return IN_OPEN;
  if (event == "close") return IN_CLOSE_WRITE;
  return 0;
}

// Waits for an event of `mask` on a name matching `pattern`; false when
// none came in time.
bool AwaitName(int watch, uint32_t mask, const std::string& pattern,
               std::string* name) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    pollfd p{watch, POLLIN, 0};
    int ready = poll(&p, 1, WaitMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t got = read(watch, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if ((e->mask & mask) && e->len > 0 &&
          fnmatch(pattern.c_str(), e->name, 0) == 0) {
        *name = e->name;
        return true;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: race_helper READY DONE EVENT DIR PATTERN ACTION "
                 "[ARG...]\n");
    return 2;
  }
  const std::string ready = argv[1], done = argv[2], dir = argv[4],
                    pattern = argv[5], action = argv[6];
  const uint32_t mask = EventMask(argv[3]);
  const bool twoArgs = action == "signal";
  const bool noArg = action == "fifo";
  if (mask == 0 || argc != 7 + (noArg ? 0 : twoArgs ? 2 : 1)) {
    std::fprintf(stderr, "race_helper: bad event, action or arguments\n");
    return 2;
  }
  const std::string arg = argc > 7 ? argv[7] : "";
  if (action != "signal" && !DropToNobody())
    return Fail("cannot drop to nobody");

  int lock = -1;
  if (action == "flock") {
    // Taken before the watch is set, so the helper's own open is no event.
    lock = open((dir + "/" + pattern).c_str(), O_RDONLY | O_CLOEXEC);
    if (lock < 0) return Fail("cannot open " + pattern);
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) return Fail("cannot lock");
  }
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, dir.c_str(), mask) < 0)
    return Fail("cannot watch " + dir);
  if (!WriteFile(ready, "")) return Fail("cannot write " + ready);

  std::string name;
  if (!AwaitName(watch, mask, pattern, &name)) {
    std::fprintf(stderr, "race_helper: no %s of %s in %s\n", argv[3],
                 pattern.c_str(), dir.c_str());
    return 3;
  }
  const std::string path = dir + "/" + name;
  const std::string own = OwnName(dir);
  if (action == "rename" || (action == "flock" && arg != "-")) {
    if (rename(arg.c_str(), path.c_str()) != 0) return Fail("rename " + arg);
  } else if (action == "symlink") {
    if (symlink(arg.c_str(), own.c_str()) != 0 ||
        rename(own.c_str(), path.c_str()) != 0)
      return Fail("symlink over " + name);
  } else if (action == "fifo") {
    if (mkfifo(own.c_str(), 0666) != 0 ||
        rename(own.c_str(), path.c_str()) != 0)
      return Fail("FIFO over " + name);
  } else if (action == "link") {
    if (link(path.c_str(), arg.c_str()) != 0) return Fail("link " + name);
  } else if (action == "signal") {
    FILE* f = std::fopen(argv[8], "r");
    long pid = 0;
    bool read = f && std::fscanf(f, "%ld", &pid) == 1 && pid > 0;
    if (f) std::fclose(f);
    if (!read) return Fail(std::string("no pid in ") + argv[8]);
    if (kill(static_cast<pid_t>(pid), std::atoi(arg.c_str())) != 0) {
      if (errno != ESRCH) return Fail("kill");
      std::fprintf(stderr, "race_helper: process %ld had already ended\n", pid);
      return 4;
    }
  } else if (action != "flock") {
    std::fprintf(stderr, "race_helper: unknown action %s\n", action.c_str());
    return 2;
  }
  if (lock >= 0) close(lock);
  if (!WriteFile(done, name + "\n")) return Fail("cannot write " + done);
  return 0;
}
