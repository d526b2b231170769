// bench/io_floor.cc: the tight I/O floor of a korvel run. It reads every
// input file of the run to its end in 1 MiB reads, then writes two files of
// the sizes of that run's bulletins in 256 KiB writes from one buffer: the
// least any program must do to turn those inputs into those outputs.
//
//   io_floor [--allocate | --checks] PLAIN_OUT PLAIN_BYTES ANSI_OUT ANSI_BYTES
//            INPUT...
//
// A byte count is a number, or RANKINGS+GAMES: the bytes a bulletin holds
// at the end of the rankings and the bytes the games add to it (the plain
// floors write their sum).
//
// With --allocate, each output holds space 4 MiB ahead of its writes
// (fallocate, keeping the size) and is cut back to what was written at its
// close: the allocating floor. On ext4 a file emptied and written again
// starts its writeback at close, and the next run's emptying waits for it;
// space held ahead spares that. Where fallocate fails the file is written
// as without the option.
//
// With --checks, the inputs being the configuration file, WINNERS.BVX and
// the game files in that order, it makes every system call that korvel
// must make to keep its promises, in korvel's order, and no other: the
// look at the standard descriptors, the signal dispositions, the inputs'
// fstat, a look at every name that might be a bulletin's own and at the
// directory, the bulletins opened for reading and writing without
// emptying, the listing, the locks, the emptying, the rankings written
// with space taken ahead as korvel takes it (a bulletin whose first write
// is a whole piece takes as much as it holds, at most 4 MiB at a time,
// from where each write goes), the reopening's looks (the names again,
// the append, the fstat and the last 128 bytes), the three console lines,
// each game file opened for reading and writing, tested by fstat and read,
// the time zone for today's date at the first game, the games' bytes, and
// the cut back of the space held at each close. It is the floor of
// korvel's design: what is left of korvel's time above it is its start
// (the loader, the C++ runtime) and its computing.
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

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

// How an output takes space ahead of its writes.
enum class Ahead {
  None,     // the plain floor
  Steps,    // the allocating floor: AllocateStep from each write that
            // passes what is held
  AsKorvel  // the checked floor: as korvel's bulletins take it
};

// An output file being written, with the space held ahead of it.
struct Output {
  const char* name = nullptr;
  int fd = -1;
  Ahead ahead = Ahead::None;
  off_t size = 0;    // where the next write goes
  off_t heldTo = 0;  // the end of the space held ahead
  bool holding = false;
};

// Holds space for a write of `count` bytes, by the output's rule.
void HoldAhead(Output& out, size_t count) {
  off_t wanted = static_cast<off_t>(count);
  if (out.ahead == Ahead::None || out.size + wanted <= out.heldTo) return;
  off_t length = AllocateStep;
  if (out.ahead == Ahead::AsKorvel) {
    // A bulletin whose first write is less than a piece takes none.
    if (out.size == 0 && count < WriteSize) {
      out.ahead = Ahead::None;
      return;
    }
    length = std::max(wanted, std::min(out.size, AllocateStep));
  }
  out.holding = true;
  int result;
  do {
    result = fallocate(out.fd, FALLOC_FL_KEEP_SIZE, out.size, length);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    out.heldTo = out.size + length;
  } else {
    out.ahead = Ahead::None;
  }
}

// Writes `bytes` blanks in WriteSize pieces, the last one shorter.
void WriteBlanks(Output& out, unsigned long long bytes, const char* buffer) {
  while (bytes > 0) {
    size_t count = bytes < WriteSize ? static_cast<size_t>(bytes) : WriteSize;
    HoldAhead(out, count);
    ssize_t n = write(out.fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot write", out.name);
    bytes -= static_cast<unsigned long long>(n);
    out.size += n;
  }
}

// Gives back the space held past the end, as korvel does at a close
// (the size from fstat), and closes the file.
void CloseOutput(Output& out) {
  if (out.holding) {
    struct stat st;
    if (fstat(out.fd, &st) != 0 || ftruncate(out.fd, st.st_size) != 0)
      Fail("cannot cut", out.name);
  }
  if (close(out.fd) != 0) Fail("cannot close", out.name);
}

void WriteBytes(const char* file, unsigned long long bytes, const char* buffer,
                Ahead ahead) {
  Output out;
  out.name = file;
  out.ahead = ahead;
  out.fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out.fd < 0) Fail("cannot create", file);
  WriteBlanks(out, bytes, buffer);
  CloseOutput(out);
}

constexpr int InputFlags = O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

void OpenOutput(Output& out, const char* file) {
  struct stat st;
  out.name = file;
  out.ahead = Ahead::AsKorvel;
  out.fd = open(file, O_RDWR | O_CREAT | InputFlags, 0666);
  if (out.fd < 0 || fstat(out.fd, &st) != 0) Fail("cannot create", file);
  int flags = fcntl(out.fd, F_GETFL);
  if (flags < 0 || fcntl(out.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    Fail("cannot set up", file);
}

// The looks of the reopening: the append, the size and the last 128 bytes.
void ContinueOutput(Output& out, char* buffer) {
  struct stat st;
  int flags = fcntl(out.fd, F_GETFL);
  if (flags < 0 || fcntl(out.fd, F_SETFL, flags | O_APPEND) != 0 ||
      fstat(out.fd, &st) != 0)
    Fail("cannot reopen", out.name);
  out.size = st.st_size;
  if (st.st_size > 0) {
    off_t from = st.st_size > 128 ? st.st_size - 128 : 0;
    if (pread(out.fd, buffer, static_cast<size_t>(st.st_size - from), from) < 0)
      Fail("cannot read", out.name);
  }
}

void Say(const char* line) {
  if (write(STDOUT_FILENO, line, std::strlen(line)) < 0)
    Fail("cannot write", "standard output");
}

void OnInterrupt(int) {}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  if (sigaction(signal, &action, nullptr) != 0) Fail("cannot handle", "signal");
}

// A byte count: the rankings' bytes and the games' bytes.
struct Bytes {
  unsigned long long rankings = 0;
  unsigned long long games = 0;
  unsigned long long all() const { return rankings + games; }
};

void CheckedRun(int argc, char** argv, Bytes plainBytes, Bytes ansiBytes,
                char* buffer, const char* blanks) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "io_floor: --checks needs the configuration file "
                 "and WINNERS.BVX first\n");
    std::exit(1);
  }
  for (int fd = 0; fd <= 2; ++fd) fcntl(fd, F_GETFD);
  Handle(SIGPIPE, SIG_IGN);
  Handle(SIGXFSZ, SIG_IGN);
  Handle(SIGINT, OnInterrupt);
  struct stat st;
  int config = open(argv[5], O_RDONLY | InputFlags);
  if (config < 0 || fstat(config, &st) != 0) Fail("cannot open", argv[5]);
  while (read(config, buffer, ReadSize) == static_cast<ssize_t>(ReadSize)) {
  }
  close(config);
  Say("Scanning WINNERS.BVX.\n");
  int winners = open(argv[6], O_RDONLY | InputFlags);
  if (winners < 0 || fstat(winners, &st) != 0) Fail("cannot open", argv[6]);
  const char* outputs[] = {argv[1], argv[3]};
  const char* looks[] = {argv[5], argv[6], ".", outputs[0], outputs[1]};
  for (const char* name : looks)
    fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW);
  Output plain;
  Output ansi;
  OpenOutput(plain, outputs[0]);
  OpenOutput(ansi, outputs[1]);
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct statfs fs;
  if (dir < 0 || fstatfs(dir, &fs) != 0) Fail("cannot list", ".");
  char entries[32768];
  while (syscall(SYS_getdents64, dir, entries, sizeof entries) > 0) {
  }
  close(dir);
  for (int i = 7; i < argc; ++i)
    fstatat(AT_FDCWD, argv[i], &st, AT_SYMLINK_NOFOLLOW);
  if (flock(plain.fd, LOCK_EX | LOCK_NB) != 0 ||
      flock(ansi.fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(plain.fd, 0) != 0 ||
      ftruncate(ansi.fd, 0) != 0)
    Fail("cannot lock and empty", argv[1]);
  while (read(winners, buffer, ReadSize) > 0) {
  }
  close(winners);
  WriteBlanks(plain, plainBytes.rankings, blanks);
  WriteBlanks(ansi, ansiBytes.rankings, blanks);
  for (const char* name : outputs)
    fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW);
  ContinueOutput(plain, buffer);
  ContinueOutput(ansi, buffer);
  Say("Scanning BVXxxx.DAT files.\n");
  Say("Writing  KORVEL. & KORVELG..  Please Wait...\n");
  for (int i = 7; i < argc; ++i) {
    int fd = open(argv[i], O_RDWR | InputFlags);
    if (fd < 0 || fstat(fd, &st) != 0) Fail("cannot open", argv[i]);
    ssize_t n;
    do {
      n = read(fd, buffer, ReadSize);
    } while (n == static_cast<ssize_t>(ReadSize));
    if (i == 7) {
      time_t now = time(nullptr);
      struct tm local;
      localtime_r(&now, &local);
    }
    close(fd);
  }
  WriteBlanks(plain, plainBytes.games, blanks);
  WriteBlanks(ansi, ansiBytes.games, blanks);
  CloseOutput(plain);
  CloseOutput(ansi);
}

unsigned long long Count(const char* text, const char** end) {
  char* stop = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &stop, 10);
  if (errno != 0 || stop == text || *text == '-') {
    std::fprintf(stderr, "io_floor: not a byte count: %s\n", text);
    std::exit(1);
  }
  *end = stop;
  return value;
}

Bytes ByteCount(const char* text) {
  Bytes bytes;
  const char* end = nullptr;
  bytes.rankings = Count(text, &end);
  if (*end == '+') bytes.games = Count(end + 1, &end);
  if (*end != '\0') {
    std::fprintf(stderr, "io_floor: not a byte count: %s\n", text);
    std::exit(1);
  }
  return bytes;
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
  Bytes plainBytes = ByteCount(argv[2]);
  Bytes ansiBytes = ByteCount(argv[4]);
  // One buffer serves the reads, one of blanks the writes. Both start on
  // a page, as korvel's do: the kernel copies to and from such a buffer
  // faster than to one at an odd offset.
  alignas(4096) static char buffer[ReadSize];
  alignas(4096) static char blanks[WriteSize];
  std::memset(blanks, ' ', WriteSize);
  if (checks) {
    CheckedRun(argc, argv, plainBytes, ansiBytes, buffer, blanks);
    return 0;
  }
  for (int i = 5; i < argc; ++i) ReadToEnd(argv[i], buffer);
  Ahead ahead = allocate ? Ahead::Steps : Ahead::None;
  WriteBytes(argv[1], plainBytes.all(), blanks, ahead);
  WriteBytes(argv[3], ansiBytes.all(), blanks, ahead);
  return 0;
}
