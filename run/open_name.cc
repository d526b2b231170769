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

// Closes a directory descriptor of the walk, keeping errno.
void Release(int dir, int start) {
  if (dir != start && dir >= 0) {
    int saved = errno;
    close(dir);
    errno = saved;
  }
}

bool MayFollow(const struct stat& link) {
  return link.st_uid == geteuid() || link.st_uid == 0;
}

// The links of /proc (/dev/stdout leads to /proc/self/fd/1) name open
// files, pipes among them, by a text that is no path: the kernel follows
// them itself. No other user can plant one there.
bool OnProcFs(int dir) {
  struct statfs fs;
  int result = dir == AT_FDCWD ? statfs(".", &fs) : fstatfs(dir, &fs);
  return result == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The target of the link `part` of `dir`, when the link may be followed.
// The link is opened itself, so its owner and its text are of one file.
bool FollowableTarget(int dir, const std::string& part, int* linksLeft,
                      bool* planted, std::string* target) {
  int link = OpenAtRetrying(dir, part.c_str(), O_PATH | O_NOFOLLOW);
  if (link < 0) return false;
  struct stat st;
  bool ok = fstat(link, &st) == 0;
  if (ok && !S_ISLNK(st.st_mode)) {
    errno = ELOOP;  // the open said loop for another reason
    ok = false;
  }
  if (ok && --*linksLeft < 0) {
    errno = ELOOP;
    ok = false;
  }
  if (ok && !MayFollow(st)) {
    *planted = true;
    errno = EACCES;
    ok = false;
  }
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
  int saved = errno;
  close(link);
  errno = saved;
  if (!ok) return false;
  target->assign(text, static_cast<size_t>(n));
  return true;
}

int OpenAt(int start, std::string_view path, int flags, int* linksLeft,
           bool* planted);

// The last part of a name: opened with `flags`, and followed when it is a
// link that may be.
int OpenLast(int dir, const std::string& part, int flags, int* linksLeft,
             bool* planted) {
  int fd;
  if (flags & O_PATH) {
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
    fd = OpenAtRetrying(dir, part.c_str(), (flags & ~O_DIRECTORY) | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
      int saved = errno;
      close(fd);
      errno = saved;
      return -1;
    }
    if (!S_ISLNK(st.st_mode)) {
      if ((flags & O_DIRECTORY) && !S_ISDIR(st.st_mode)) {
        close(fd);
        errno = ENOTDIR;
        return -1;
      }
      return fd;
    }
    close(fd);
  } else {
    fd = OpenAtRetrying(dir, part.c_str(), flags | O_NOFOLLOW);
    if (fd >= 0 || errno != ELOOP) return fd;
  }
  std::string target;
  if (!FollowableTarget(dir, part, linksLeft, planted, &target)) return -1;
  if (OnProcFs(dir)) return OpenAtRetrying(dir, part.c_str(), flags);
  return OpenAt(dir, target, flags, linksLeft, planted);
}

// Opens `path` relative to the directory `start` (AT_FDCWD or a
// descriptor that the caller keeps), one part at a time.
int OpenAt(int start, std::string_view path, int flags, int* linksLeft,
           bool* planted) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int dir = start;
  size_t at = 0;
  if (path[0] == '/') {
    dir = OpenAtRetrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY);
    if (dir < 0) return -1;
    while (at < path.size() && path[at] == '/') ++at;
  }
  for (;;) {
    size_t slash = path.find('/', at);
    std::string part(path.substr(at, slash == std::string_view::npos
                                         ? std::string_view::npos
                                         : slash - at));
    size_t next = slash;
    while (next < path.size() && path[next] == '/') ++next;
    bool last = slash == std::string_view::npos || next >= path.size();
    if (part.empty()) part = ".";  // "/" alone, the root itself
    if (last && slash == std::string_view::npos) {
      int fd = OpenLast(dir, part, flags, linksLeft, planted);
      Release(dir, start);
      return fd;
    }
    // A directory on the way, or the last part written with a slash
    // after it, which must be a directory too.
    int step = OpenLast(dir, part, O_PATH | O_DIRECTORY, linksLeft, planted);
    Release(dir, start);
    if (step < 0) return -1;
    dir = step;
    if (last) {
      int fd = OpenAtRetrying(dir, ".", flags);
      Release(dir, start);
      return fd;
    }
    at = next;
  }
}

}  // namespace

int OpenName(const std::string& file, int flags, bool* planted) {
  bool plantedHere = false;
  int linksLeft = MaxLinks;
  int fd = OpenAt(AT_FDCWD, file, flags, &linksLeft, &plantedHere);
  if (planted != nullptr) *planted = plantedHere;
  return fd;
}

int IdentityOfDescriptor(int fd, FileIdentity* identity) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  *identity = {st.st_dev, st.st_ino};
  return 0;
}

int IdentityOfName(const std::string& file, FileIdentity* identity,
                   bool* planted) {
  if (planted != nullptr) *planted = false;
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
  int fd = OpenName(file, O_PATH, planted);
  if (fd < 0) return errno;
  int error = IdentityOfDescriptor(fd, identity);
  close(fd);
  return error;
}
