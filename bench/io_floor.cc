// bench/io_floor.cc: the tight I/O floor of a korvel run. It reads every
// input file of the run to its end in 1 MiB reads, then writes two files of
// the sizes of that run's bulletins in 256 KiB writes from one buffer: the
// least any program must do to turn those inputs into those outputs.
//
//   io_floor [--allocate | --checks] PLAIN_OUT PLAIN_BYTES ANSI_OUT ANSI_BYTES
//            INPUT...
//
// With --allocate, each output holds space 4 MiB ahead of its writes
// (fallocate, keeping the size) and is cut back to what was written at its
// close: the allocating floor. On ext4 a file emptied and written again
// starts its writeback at close, and the next run's emptying waits for it;
// space held ahead spares that. Where fallocate fails the file is written
// as without the option.
//
// With --checks, the inputs being the configuration file, WINNERS.BVX and
// the game files in that order, it also makes the system calls by which
// korvel keeps its promises, in korvel's order: the inputs' fstat, the
// bulletins opened for reading and writing without emptying, the listing
// of the directory, a look at every name that might be the bulletins'
// own, the locks, the emptying, and each game file opened for reading and
// writing, tested by fstat and read once. It is the floor of korvel's
// design: what is left of korvel's time above it is its computing.
//
// Exit status 0, or 1 with a message on standard error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t ReadSize = 1024 * 1024;
constexpr size_t WriteSize = 256 * 1024;
constexpr off_t AllocateStep = 4 * 1024 * 1024;

[[noreturn]] void Fail(const char* what, const char* file) {
  std::fprintf(stderr, "io_floor: %s %s: %s\n", what, file,
               std::strerror(errno));
  std::exit(1);
}

void ReadToEnd(const char* file, char* buffer) {
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", file);
  for (;;) {
    ssize_t n = read(fd, buffer, ReadSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read", file);
    if (n == 0) break;
  }
  if (close(fd) != 0) Fail("cannot close", file);
}

// Writes `bytes` blanks to the open file in WriteSize pieces, holding
// space ahead when `allocate`, and closes it.
void WriteOpened(int fd, const char* file, unsigned long long bytes,
                 const char* buffer, bool allocate) {
  off_t written = 0;
  off_t held = 0;  // the end of the space held ahead
  while (bytes > 0) {
    size_t count = bytes < WriteSize ? static_cast<size_t>(bytes) : WriteSize;
    if (allocate && written + static_cast<off_t>(count) > held) {
      if (fallocate(fd, FALLOC_FL_KEEP_SIZE, written, AllocateStep) == 0) {
        held = written + AllocateStep;
      } else if (errno != EINTR) {
        allocate = false;
      }
    }
    ssize_t n = write(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot write", file);
    bytes -= static_cast<unsigned long long>(n);
    written += n;
  }
  if (held > 0 && ftruncate(fd, written) != 0) Fail("cannot cut", file);
  if (close(fd) != 0) Fail("cannot close", file);
}

void WriteBytes(const char* file, unsigned long long bytes, const char* buffer,
                bool allocate) {
  int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot create", file);
  WriteOpened(fd, file, bytes, buffer, allocate);
}

constexpr int InputFlags = O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

int OpenOutput(const char* file) {
  struct stat st;
  fstatat(AT_FDCWD, file, &st, AT_SYMLINK_NOFOLLOW);
  int fd = open(file, O_RDWR | O_CREAT | InputFlags, 0666);
  if (fd < 0 || fstat(fd, &st) != 0) Fail("cannot create", file);
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    Fail("cannot set up", file);
  return fd;
}

void CheckedRun(int argc, char** argv, unsigned long long plainBytes,
                unsigned long long ansiBytes, char* buffer) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "io_floor: --checks needs the configuration file "
                 "and WINNERS.BVX first\n");
    std::exit(1);
  }
  struct stat st;
  int config = open(argv[5], O_RDONLY | InputFlags);
  if (config < 0 || fstat(config, &st) != 0) Fail("cannot open", argv[5]);
  while (read(config, buffer, ReadSize) > 0) {
  }
  close(config);
  int winners = open(argv[6], O_RDONLY | InputFlags);
  if (winners < 0 || fstat(winners, &st) != 0) Fail("cannot open", argv[6]);
  int plain = OpenOutput(argv[1]);
  int ansi = OpenOutput(argv[3]);
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct statfs fs;
  if (dir < 0 || fstatfs(dir, &fs) != 0) Fail("cannot list", ".");
  char entries[32768];
  while (syscall(SYS_getdents64, dir, entries, sizeof entries) > 0) {
  }
  close(dir);
  for (int i = 5; i < argc; ++i)
    fstatat(AT_FDCWD, argv[i], &st, AT_SYMLINK_NOFOLLOW);
  if (flock(plain, LOCK_EX | LOCK_NB) != 0 ||
      flock(ansi, LOCK_EX | LOCK_NB) != 0 || ftruncate(plain, 0) != 0 ||
      ftruncate(ansi, 0) != 0)
    Fail("cannot lock and empty", argv[1]);
  while (read(winners, buffer, ReadSize) > 0) {
  }
  close(winners);
  for (int i = 7; i < argc; ++i) {
    int fd = open(argv[i], O_RDWR | InputFlags);
    if (fd < 0 || fstat(fd, &st) != 0) Fail("cannot open", argv[i]);
    ssize_t n;
    do {
      n = read(fd, buffer, ReadSize);
    } while (n == static_cast<ssize_t>(ReadSize));
    close(fd);
  }
  std::memset(buffer, ' ', WriteSize);
  WriteOpened(plain, argv[1], plainBytes, buffer, false);
  WriteOpened(ansi, argv[3], ansiBytes, buffer, false);
}

unsigned long long ByteCount(const char* text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') {
    std::fprintf(stderr, "io_floor: not a byte count: %s\n", text);
    std::exit(1);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  bool allocate = argc > 1 && std::strcmp(argv[1], "--allocate") == 0;
  bool checks = argc > 1 && std::strcmp(argv[1], "--checks") == 0;
  if (allocate || checks) {
    --argc;
    ++argv;
  }
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: io_floor [--allocate | --checks] PLAIN_OUT "
                 "PLAIN_BYTES ANSI_OUT ANSI_BYTES INPUT...\n");
    return 1;
  }
  unsigned long long plainBytes = ByteCount(argv[2]);
  unsigned long long ansiBytes = ByteCount(argv[4]);
  // One buffer serves the reads and, filled with blanks, the writes.
  static char buffer[ReadSize];
  if (checks) {
    CheckedRun(argc, argv, plainBytes, ansiBytes, buffer);
    return 0;
  }
  for (int i = 5; i < argc; ++i) ReadToEnd(argv[i], buffer);
  std::memset(buffer, ' ', WriteSize);
  WriteBytes(argv[1], plainBytes, buffer, allocate);
  WriteBytes(argv[3], ansiBytes, buffer, allocate);
  return 0;
}
