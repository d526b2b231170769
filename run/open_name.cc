// run/open_name.cc
#include "run/open_name.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace {

// As the kernel allows: a longer chain is a loop.
constexpr int MaxLinks = 40;

int OpenAtRetrying(int dir, const char* part, int flags) {
  int fd;
  do {
    fd = openat(dir, part, flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void CloseKeepingErrno(int fd) {
  int saved = errno;
  close(fd);
  errno = saved;
}

// Closes a directory descriptor of the walk, keeping errno.
void Release(int dir, int start) {
  if (dir != start && dir >= 0) CloseKeepingErrno(dir);
}

// Read once: the setting does not change under a run.
bool ProtectedHardlinks() {
  static const bool on = [] {
    int fd = open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char c = 0;
    ssize_t n = read(fd, &c, 1);
    close(fd);
    return n == 1 && c == '1';
  }();
  return on;
}

// What one resolution has met so far.
struct Walk {
  int linksLeft = MaxLinks;
  bool wantTrust = false;  // the caller asked whether others may change it
  NameWalk found;
  // The effective user, asked for only when a link or a directory is
  // looked at: the usual name without links costs no call for it.
  uid_t user = 0;
  bool userKnown = false;
};

uid_t UserOf(Walk& walk) {
  if (!walk.userKnown) {
    walk.user = geteuid();
    walk.userKnown = true;
  }
  return walk.user;
}

// Whether another user may change the directories of the walk so far: its
// start and each directory it entered by name. The start of a relative
// name is looked at only when a link asks (or the caller does), so the
// usual name without links costs no call more.
struct Chain {
  int start = AT_FDCWD;  // held by the caller or by the walk meanwhile
  int startSafe = -1;    // -1: not looked at yet
  bool enteredSafe = true;
};

void NoteDirectory(Walk& walk, const struct stat& st, bool* safe) {
  if (!OthersMayChange(st, UserOf(walk))) return;
  *safe = false;
  walk.found.othersMayChange = true;
}

// True when no other user may change a directory of the chain. A start
// that cannot be looked at is not trusted.
bool ChainSafe(Walk& walk, Chain& chain) {
  if (chain.startSafe < 0) {
    struct stat st;
    bool safe = fstatat(chain.start, "", &st, AT_EMPTY_PATH) == 0;
    if (safe) {
      NoteDirectory(walk, st, &safe);
    } else {
      walk.found.othersMayChange = true;
    }
    chain.startSafe = safe ? 1 : 0;
  }
  return chain.startSafe == 1 && chain.enteredSafe;
}

bool MayFollow(const struct stat& link, uid_t user) {
  return link.st_uid == user || link.st_uid == 0;
}

// The links of /proc (/dev/stdout leads to /proc/self/fd/1) name open
// files, pipes among them, by a text that is no path: the kernel follows
// them itself. No other user can plant one there.
bool OnProcFs(int dir) {
  struct statfs fs;
  int result = dir == AT_FDCWD ? statfs(".", &fs) : fstatfs(dir, &fs);
  return result == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

bool Refuse(Walk& walk, LinkRefusal why) {
  walk.found.refusal = why;
  errno = EACCES;
  return false;
}

// The target of the link `part` of `dir`, when the link may be followed.
// The link is opened itself, so its owner and its text are of one file.
bool FollowableTarget(int dir, const std::string& part, Walk& walk,
                      Chain& chain, std::string* target) {
  int link = OpenAtRetrying(dir, part.c_str(), O_PATH | O_NOFOLLOW);
  if (link < 0) return false;
  struct stat st;
  bool ok = fstat(link, &st) == 0;
  if (ok && !S_ISLNK(st.st_mode)) {
    errno = ELOOP;  // the open said loop for another reason
    ok = false;
  }
  if (ok && --walk.linksLeft < 0) {
    errno = ELOOP;
    ok = false;
  }
  if (ok && !MayFollow(st, UserOf(walk)))
    ok = Refuse(walk, LinkRefusal::OthersLink);
  // Another user who may change the directory could have moved the link
  // here, or could move it away and put a file of theirs in its place.
  if (ok && !ChainSafe(walk, chain))
    ok = Refuse(walk, LinkRefusal::OpenDirectory);
  char text[PATH_MAX];
  ssize_t n = 0;
  if (ok) {
    n = readlinkat(link, "", text, sizeof text);
    if (n < 0) ok = false;
    if (n == static_cast<ssize_t>(sizeof text)) {
      errno = ENAMETOOLONG;
      ok = false;
    }
  }
  CloseKeepingErrno(link);
  if (!ok) return false;
  target->assign(text, static_cast<size_t>(n));
  return true;
}

// True when `file`, met by an open that may create, is a regular file or
// FIFO in a sticky directory that group or others may write and belongs
// neither to `user` nor to the directory's owner: another user may have
// made it there first, keeping what korvel then writes as theirs. The
// kernel refuses such an open under protected_regular (protected_fifos)
// = 2; korvel refuses it whatever the setting.
bool SquattedInSticky(const struct stat& dir, const struct stat& file,
                      uid_t user) {
  if (!(dir.st_mode & S_ISVTX) || !(dir.st_mode & (S_IWGRP | S_IWOTH)))
    return false;
  if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode)) return false;
  return file.st_uid != user && file.st_uid != dir.st_uid;
}

// Checks what an open with O_CREAT of the part `part` of `dir` gave, by
// descriptor: a squatted file (SquattedInSticky) is closed and refused
// with the kernel's own EACCES. A FIFO without a reader fails the open
// itself (ENXIO); the same file is then looked at by name, since the run
// fails either way and only the reason is chosen. A check that cannot be
// made refuses.
int CheckCreateOpen(int fd, int dir, const std::string& part, Walk& walk) {
  if (fd < 0 && errno != ENXIO) return fd;
  int openError = errno;
  struct stat file;
  struct stat held;
  bool known =
      fd >= 0 ? fstat(fd, &file) == 0
              : fstatat(dir, part.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0;
  known = known && fstatat(dir, "", &held, AT_EMPTY_PATH) == 0;
  if (fd < 0) {
    errno = known && SquattedInSticky(held, file, UserOf(walk)) ? EACCES
                                                                : openError;
    return -1;
  }
  if (!known) {
    CloseKeepingErrno(fd);
    return -1;
  }
  if (!SquattedInSticky(held, file, UserOf(walk))) return fd;
  close(fd);
  errno = EACCES;
  return -1;
}

// What a walk gives: the file opened with its flags, or the directory
// that holds the last part together with that part.
enum class Goal : uint8_t { Open, Parent };

int WalkFrom(int start, std::string_view path, int flags, Goal goal,
             std::string* last, Walk& walk, Chain& chain);

// The last part of a name: opened with `flags`, and followed when it is a
// link that may be.
int OpenLast(int dir, const std::string& part, int flags, Walk& walk,
             Chain& chain) {
  int fd;
  if (flags & O_PATH) {
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
    fd = OpenAtRetrying(dir, part.c_str(), (flags & ~O_DIRECTORY) | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
      CloseKeepingErrno(fd);
      return -1;
    }
    if (!S_ISLNK(st.st_mode)) {
      if ((flags & O_DIRECTORY) && !S_ISDIR(st.st_mode)) {
        close(fd);
        errno = ENOTDIR;
        return -1;
      }
      if (S_ISDIR(st.st_mode)) NoteDirectory(walk, st, &chain.enteredSafe);
      return fd;
    }
    close(fd);
  } else {
    fd = OpenAtRetrying(dir, part.c_str(), flags | O_NOFOLLOW);
    bool link = fd < 0 && errno == ELOOP;
    if (!link && (flags & O_CREAT)) return CheckCreateOpen(fd, dir, part, walk);
    if (!link) return fd;
  }
  std::string target;
  if (!FollowableTarget(dir, part, walk, chain, &target)) return -1;
  if (OnProcFs(dir)) return OpenAtRetrying(dir, part.c_str(), flags);
  return WalkFrom(dir, target, flags, Goal::Open, nullptr, walk, chain);
}

// A descriptor of its own for `dir`, which the walk gives away.
int OwnDirectory(int dir, int start) {
  if (dir != start) return dir;
  return OpenAtRetrying(dir, ".", O_PATH | O_DIRECTORY);
}

// The last part of a name for Goal::Parent: a followed link leads on to
// its target's directory; anything but a directory is the part itself.
int ParentOfLast(int dir, int start, const std::string& part, std::string* last,
                 Walk& walk, Chain& chain) {
  if (part == "." || part == "..") {
    errno = EISDIR;
    return -1;
  }
  struct stat st;
  if (fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return -1;
  } else if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  } else if (S_ISLNK(st.st_mode)) {
    std::string target;
    if (!FollowableTarget(dir, part, walk, chain, &target)) return -1;
    return WalkFrom(dir, target, 0, Goal::Parent, last, walk, chain);
  }
  if (walk.wantTrust) ChainSafe(walk, chain);
  *last = part;
  return OwnDirectory(dir, start);
}

// Resolves `path` relative to the directory `start` (AT_FDCWD or a
// descriptor that the caller keeps), one part at a time.
int WalkFrom(int start, std::string_view path, int flags, Goal goal,
             std::string* last, Walk& walk, Chain& chain) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int dir = start;
  size_t at = 0;
  Chain fromRoot;
  Chain* held = &chain;
  if (path[0] == '/') {
    dir = OpenAtRetrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY);
    if (dir < 0) return -1;
    // The walk starts afresh at the root; the root is looked at now, while
    // the walk still holds it.
    fromRoot.start = dir;
    ChainSafe(walk, fromRoot);
    held = &fromRoot;
    while (at < path.size() && path[at] == '/') ++at;
  }
  for (;;) {
    size_t slash = path.find('/', at);
    std::string part(path.substr(at, slash == std::string_view::npos
                                         ? std::string_view::npos
                                         : slash - at));
    size_t next = slash;
    while (next < path.size() && path[next] == '/') ++next;
    bool isLast = slash == std::string_view::npos || next >= path.size();
    if (part.empty()) part = ".";  // "/" alone, the root itself
    if (isLast && slash == std::string_view::npos) {
      int fd = goal == Goal::Parent
                   ? ParentOfLast(dir, start, part, last, walk, *held)
                   : OpenLast(dir, part, flags, walk, *held);
      if (fd != dir) Release(dir, start);
      return fd;
    }
    // A directory on the way, or the last part written with a slash
    // after it, which must be a directory too.
    int step = OpenLast(dir, part, O_PATH | O_DIRECTORY, walk, *held);
    Release(dir, start);
    if (step < 0) return -1;
    dir = step;
    if (isLast) {
      if (goal == Goal::Parent) {
        Release(dir, start);
        errno = EISDIR;
        return -1;
      }
      int fd = OpenAtRetrying(dir, ".", flags);
      Release(dir, start);
      return fd;
    }
    at = next;
  }
}

Walk NewWalk(NameWalk* out) {
  Walk walk;
  walk.wantTrust = out != nullptr;
  return walk;
}

// Gives the walk's findings to the caller; for a directory that was
// opened, the directory counts too.
int Finish(int fd, Walk& walk, NameWalk* out) {
  if (out == nullptr) return fd;
  *out = walk.found;
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) &&
        OthersMayChange(st, UserOf(walk)))
      out->othersMayChange = true;
  }
  return fd;
}

// The identity of an open descriptor; 0 or the errno of fstat.
int IdentityOfDescriptor(int fd, FileIdentity* identity) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  *identity = {st.st_dev, st.st_ino};
  return 0;
}

}  // namespace

bool OthersMayChange(const struct stat& dir, uid_t user) {
  if (dir.st_uid != user && dir.st_uid != 0) return true;
  if ((dir.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
  return !((dir.st_mode & S_ISVTX) && ProtectedHardlinks());
}

int OpenNameAt(int start, const std::string& file, int flags, NameWalk* walk) {
  Walk w = NewWalk(walk);
  Chain chain;
  chain.start = start;
  int fd = WalkFrom(start, file, flags, Goal::Open, nullptr, w, chain);
  if (walk != nullptr && fd >= 0 && file[0] != '/') ChainSafe(w, chain);
  return Finish(fd, w, walk);
}

int OpenName(const std::string& file, int flags, LinkRefusal* refusal) {
  Walk w = NewWalk(nullptr);
  Chain chain;
  int fd = WalkFrom(AT_FDCWD, file, flags, Goal::Open, nullptr, w, chain);
  if (refusal != nullptr) *refusal = w.found.refusal;
  return fd;
}

int OpenParentAt(int start, const std::string& file, std::string* last,
                 NameWalk* walk) {
  Walk w = NewWalk(walk);
  Chain chain;
  chain.start = start;
  int fd = WalkFrom(start, file, 0, Goal::Parent, last, w, chain);
  return Finish(fd, w, walk);
}

int IdentityOfName(const std::string& file, FileIdentity* identity,
                   LinkRefusal* refusal) {
  if (refusal != nullptr) *refusal = LinkRefusal::None;
  // The usual name, of one part and no link, needs no descriptor: a run
  // near its limit of open files gets the same answers as without the
  // check, and a game name that is not there costs one call.
  if (!file.empty() && file.find('/') == std::string::npos) {
    struct stat st;
    if (fstatat(AT_FDCWD, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno;
    if (!S_ISLNK(st.st_mode)) {
      *identity = {st.st_dev, st.st_ino};
      return 0;
    }
  }
  int fd = OpenName(file, O_PATH, refusal);
  if (fd < 0) return errno;
  int error = IdentityOfDescriptor(fd, identity);
  close(fd);
  return error;
}
