// publish/put_in_place.cc
#include "publish/put_in_place.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "publish/job_end.h"
#include "publish/job_status.h"
#include "run/open_name.h"

namespace {

[[noreturn]] void CannotPlace(
    const Placement& p, const char* what,
    const char* after = "; the published files are unchanged") {
  EndJobWith(JobStatus::CannotPlace,
             p.name + ": cannot put the new file in place (" +
                 std::string(what) + ": " + ErrorText(errno) + ")" + after);
}

std::string UserText(uid_t uid) {
  const struct passwd* pw = getpwuid(uid);
  if (pw != nullptr) return pw->pw_name;
  return "uid " + std::to_string(uid);
}

// A directory that a user other than its owner may change: sticky, each
// user may still make names in it, and a name made first is theirs.
bool OpenToOthers(const Placement& p) {
  if (p.othersMayChange) return true;
  struct stat dir;
  return fstat(p.dir, &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 &&
         (dir.st_mode & 022) != 0;
}

void AsFirstPublish(const Placement& p, int fd, bool asRoot) {
  if (fchown(fd, static_cast<uid_t>(-1), p.firstGroup) != 0 && asRoot)
    CannotPlace(p, "fchown");
  if (fchmod(fd, 0644 & ~p.umask) != 0) CannotPlace(p, "fchmod");
}

}  // namespace

void PrepareInPlace(const Placement& p) {
  bool asRoot = geteuid() == 0;
  int fd = p.file->fd;
  struct stat old;
  if (fstatat(p.dir, p.last.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link the rule allowed was followed when the name was resolved; one
    // that is there now was put there during the run.
    if (S_ISLNK(old.st_mode))
      EndJobWith(JobStatus::Refused,
                 p.name +
                     " became a symbolic link during the run; nothing is "
                     "published");
    if (!S_ISREG(old.st_mode))
      EndJobWith(JobStatus::Refused,
                 p.name + " is no regular file; nothing is published");
    // Where others may make names, a file of a third user's at the name
    // is not published into: that user would keep rewriting what the
    // players see. A file of this side's own takes its place.
    if (old.st_uid != 0 && old.st_uid != p.actingUid && OpenToOthers(p)) {
      JobWarning(p.name + ": was a file of " + UserText(old.st_uid) +
                 "'s, not of root or the acting user; a new file of " +
                 UserText(geteuid()) + "'s takes its place");
      AsFirstPublish(p, fd, asRoot);
      if (fsync(fd) != 0) CannotPlace(p, "fsync");
      return;
    }
    // The owner first: a change of owner clears setuid and setgid bits,
    // and the bits given after it never hold them.
    if (asRoot && fchown(fd, old.st_uid, old.st_gid) != 0)
      CannotPlace(p, "fchown");
    if (fchmod(fd, old.st_mode & 0777) != 0) CannotPlace(p, "fchmod");
  } else if (errno == ENOENT) {
    AsFirstPublish(p, fd, asRoot);
  } else {
    CannotPlace(p, "fstatat");
  }
  if (fsync(fd) != 0) CannotPlace(p, "fsync");
}

void RenameAllInPlace(const std::vector<Placement>& list) {
  for (const Placement& p : list) RenameInPlace(p);
  std::vector<FileIdentity> synced;
  for (const Placement& p : list) {
    struct stat st;
    if (fstat(p.dir, &st) != 0) continue;
    FileIdentity id{st.st_dev, st.st_ino};
    bool done = false;
    for (const FileIdentity& s : synced) done = done || s == id;
    if (done) continue;
    synced.push_back(id);
    if (!SyncDirectory(p.dir))
      EndJobWith(JobStatus::CannotPlace,
                 p.name +
                     ": the new files are in place but not known to be "
                     "on disk: fsync of its directory: " +
                     strerror(errno));
  }
}

void RenameInPlace(const Placement& p) {
  if (renameat(p.file->dir, p.file->name.c_str(), p.dir, p.last.c_str()) != 0)
    CannotPlace(p, "renameat", "");
  KeepTempFile(*p.file);
}

bool SyncDirectory(int dir) {
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}
