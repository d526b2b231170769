// run/file_name.cc
#include "run/file_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "run/fail_run.h"
#include "run/number_text.h"
#include "run/open_name.h"

std::string WithoutFinalDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

std::string FileNameOf(const std::string& name) {
  return WithoutFinalDot(name.substr(0, 79));
}

namespace {

FileCheck PassOver(PassedOver why, int error) {
  FileCheck check;
  check.state = FileState::PassedOver;
  check.why = why;
  check.error = error;
  return check;
}

// Why an open for reading and writing of a name failed; Absent when the
// name is not there.
FileCheck FailedOpen(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return FileCheck{};
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return PassOver(PassedOver::NotWritable, error);
    case EISDIR:
    case ENXIO:
      return PassOver(PassedOver::NotRegular, error);
    default:
      return PassOver(PassedOver::TestFailed, error);
  }
}

}  // namespace

bool FileExists(const std::string& name) {
  return CheckFile(name).state == FileState::Accepted;
}

FileCheck CheckFile(const std::string& name) {
  FileCheck check = OpenCheckedFile(name);
  if (check.fd >= 0 && close(check.fd) != 0 && errno != EINTR) {
    int error = errno;
    FailRun(162, AtFileExistsClose,
            FileProblem(FileStep::Test, FileKind::Game, name, error, 162));
  }
  check.fd = -1;
  return check;
}

FileCheck OpenCheckedFile(const std::string& name) {
  std::string file = FileNameOf(name);
  // O_NONBLOCK: a FIFO or device of that name must not hold up the run. A
  // file behind a link that the link rule refuses is passed over like one
  // that may not be written.
  LinkRefusal refusal = LinkRefusal::None;
  int fd = OpenName(file, O_RDWR | O_NONBLOCK, &refusal);
  if (fd < 0 && refusal == LinkRefusal::OthersLink)
    return PassOver(PassedOver::PlantedLink, 0);
  if (fd < 0 && refusal == LinkRefusal::OpenDirectory)
    return PassOver(PassedOver::UntrustedLink, 0);
  if (fd < 0) return FailedOpen(errno);  // this open is not checked
  FileCheck check;
  check.state = FileState::Accepted;
  // Only a regular file is a game's file: a device such as /dev/zero
  // behind that name would never end its first line.
  if (fstat(fd, &check.st) != 0) {
    check = PassOver(PassedOver::TestFailed, errno);
  } else if (!S_ISREG(check.st.st_mode)) {
    check = PassOver(PassedOver::NotRegular,
                     S_ISDIR(check.st.st_mode) ? EISDIR : 0);
  } else if ((check.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    check = PassOver(PassedOver::NotWritable, 0);  // root opens it anyway
  }
  if (check.state == FileState::Accepted) {
    check.fd = fd;
  } else if (close(fd) != 0 && errno != EINTR) {
    int error = errno;
    FailRun(162, AtFileExistsClose,
            FileProblem(FileStep::Test, FileKind::Game, name, error, 162));
  }
  return check;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool EqualNoCase(std::string_view text, std::string_view capitals) {
  if (text.size() != capitals.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (Upper(text[i]) != capitals[i]) return false;
  return true;
}

bool ListsEveryName(int64_t type) {
  // The magic numbers are 32-bit words; a 32-bit system's f_type is a
  // signed int, so btrfs's 0x9123683E comes sign-extended.
  switch (static_cast<uint32_t>(type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
  }
  return false;
}

// Each text is formed at its first use and kept for the run, which asks
// for the names of the games it holds on every pass (korvel runs on one
// thread): a run of one game forms one name, not 255.
namespace {

// Lays the digits of n, two at least, at `at` and gives their count. The
// names are laid in place, each string made once: a run forms up to 255
// of them, one per entry of the directory's listing.
size_t LayGameNumber(uint8_t n, char* at) {
  size_t size = 0;
  if (n >= 100) at[size++] = static_cast<char>('0' + n / 100);
  at[size++] = static_cast<char>('0' + n / 10 % 10);
  at[size++] = static_cast<char>('0' + n % 10);
  return size;
}

}  // namespace

const std::string& GameNumberText(uint8_t n) {
  static std::string numbers[256];
  std::string& number = numbers[n];
  if (number.empty()) {
    char digits[3];
    number.assign(digits, LayGameNumber(n, digits));
  }
  return number;
}

const std::string& GameFileName(uint8_t n) {
  static std::string files[256];
  std::string& file = files[n];
  if (file.empty()) {
    char name[10] = {'B', 'V', 'X'};
    size_t size = 3 + LayGameNumber(n, name + 3);
    std::memcpy(name + size, ".DAT", 4);
    file.assign(name, size + 4);
  }
  return file;
}

ParsedGameName ParseGameName(std::string_view name) {
  ParsedGameName game;
  if (name.size() < 8 || !EqualNoCase(name.substr(0, 3), "BVX") ||
      !EqualNoCase(name.substr(name.size() - 4), ".DAT"))
    return game;
  std::string_view digits = name.substr(3, name.size() - 7);
  uint32_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return game;
    if (value <= 255) value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value < 1 || value > 255) {
    game.kind = GameNameKind::Number;
    return game;
  }
  game.number = static_cast<uint8_t>(value);
  if (digits != GameNumberText(game.number)) {
    game.kind = GameNameKind::Digits;
  } else if (name != GameFileName(game.number)) {
    game.kind = GameNameKind::Case;
  } else {
    game.kind = GameNameKind::Exact;
  }
  return game;
}

GameListing ListGameFiles() {
  GameListing listing;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return listing;
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0 || !ListsEveryName(fs.f_type)) {
    close(fd);
    return listing;
  }
  alignas(struct dirent64) char block[32 * 1024];
  for (;;) {
    ssize_t got = getdents64(fd, block, sizeof block);
    if (got < 0) {  // a listing cut short proves nothing absent
      close(fd);
      return GameListing{};
    }
    if (got == 0) break;
    for (size_t at = 0; at < static_cast<size_t>(got);) {
      const struct dirent64* entry =
          reinterpret_cast<const struct dirent64*>(block + at);
      at += entry->d_reclen;
      // A name that does not begin with B is no game's: most are not
      // parsed at all.
      if (Upper(entry->d_name[0]) != 'B') continue;
      ParsedGameName game = ParseGameName(entry->d_name);
      if (game.kind == GameNameKind::Exact || game.kind == GameNameKind::Case)
        listing.held[game.number] = true;
      if (game.kind != GameNameKind::None && game.kind != GameNameKind::Exact)
        listing.lookAlikes.emplace_back(entry->d_name);
    }
  }
  close(fd);
  listing.listed = true;
  return listing;
}
