// publish/temp_files.cc
#include "publish/temp_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The directory descriptor is borrowed: nothing here closes it, so it must stay open for as long
// as the entry is in the list.
struct Recorded {
  int dir;
  std::string name;
};

// Files made and neither removed nor kept so far; whatever is left here is unlinked by
// RemoveAllTempFiles.
std::vector<Recorded> recorded;

// An entry matches only when the descriptor number and the name both agree. Without a match
// nothing changes, so forgetting a name twice does no harm.
void Forget(int dir, const std::string& name) {
  for (size_t i = 0; i < recorded.size(); ++i) {
    if (recorded[i].dir == dir && recorded[i].name == name) {
      recorded.erase(recorded.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

std::string RandomPart() {
  static const char Letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's random bytes, the clock and pid still differ
    // from try to try; O_EXCL keeps a guess from being used.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t v = static_cast<uint64_t>(now.tv_nsec) ^
                 (static_cast<uint64_t>(getpid()) << 16);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(v);
      v = v * 6364136223846793005ULL + 1442695040888963407ULL;
    }
  }
  std::string part;
  for (unsigned char b : bytes) part += Letters[b % 62];
  return part;
}

}  // namespace

bool MakeTempFile(int dir, const std::string& last, TempFile* out) {
  // A taken name and an interrupted open each use up one try and draw a new name; another error
  // returns at once with openat's errno.
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = "." + last + "." + RandomPart();
    int fd = openat(dir, name.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    // The job's signals stay blocked, so nothing ends the job between the
    // creation and this line.
    recorded.push_back({dir, name});
    out->dir = dir;
    out->name = name;
    out->fd = fd;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool MakeUnnamedFile(int dir, const std::string& last, TempFile* out,
                     bool* unnamed) {
  // O_EXCL: the file can never be given a name, by anybody.
  int fd;
  do {
    fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    out->dir = dir;
    out->name.clear();
    out->fd = fd;
    *unnamed = true;
    return true;
  }
  // A file system without O_TMPFILE (EOPNOTSUPP; EISDIR or EINVAL from a
  // kernel that does not know the flag) gets a named file.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  *unnamed = false;
  return MakeTempFile(dir, last, out);
}

void RecordTempName(int dir, const std::string& name) {
  recorded.push_back({dir, name});
}

void KeepTempName(int dir, const std::string& name) { Forget(dir, name); }

bool StillMadeFile(const TempFile& file, uid_t owner) {
  struct stat held, named;
  if (fstat(file.fd, &held) != 0) return false;
  if (file.name.empty())
    return S_ISREG(held.st_mode) && held.st_nlink == 0 && held.st_uid == owner;
  if (fstatat(file.dir, file.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
         S_ISREG(named.st_mode) && named.st_nlink == 1 && named.st_uid == owner;
}

void RemoveTempFile(TempFile& file) {
  if (file.fd < 0) return;
  if (!file.name.empty()) {
    unlinkat(file.dir, file.name.c_str(), 0);
    Forget(file.dir, file.name);
  }
  close(file.fd);
  file.fd = -1;
}

// Called once the rename is done. The descriptor stays open, for the caller to close.
void KeepTempFile(const TempFile& file) { Forget(file.dir, file.name); }

void RemoveAllTempFiles() {
  for (const Recorded& r : recorded) unlinkat(r.dir, r.name.c_str(), 0);
  recorded.clear();
}

// Clears only the child's copy of the list; otherwise RemoveAllTempFiles in the child would unlink
// files the parent still uses.
void ForgetAllTempFiles() { recorded.clear(); }
