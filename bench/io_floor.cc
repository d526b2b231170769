// bench/io_floor.cc: the tight I/O floor of a korvel run. It reads every
// input file of the run to its end in 1 MiB reads, then writes two files of
// the sizes of that run's bulletins in 256 KiB writes from one buffer: the
// least any program must do to turn those inputs into those outputs.
//
//   io_floor [--allocate] PLAIN_OUT PLAIN_BYTES ANSI_OUT ANSI_BYTES INPUT...
//
// With --allocate, each output holds space 4 MiB ahead of its writes
// (fallocate, keeping the size) and is cut back to what was written at its
// close: the allocating floor. On ext4 a file emptied and written again
// starts its writeback at close, and the next run's emptying waits for it;
// space held ahead spares that. Where fallocate fails the file is written
// as without the option.
//
// Exit status 0, or 1 with a message on standard error.
#include <fcntl.h>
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

void WriteBytes(const char* file, unsigned long long bytes, const char* buffer,
                bool allocate) {
  int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot create", file);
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
  if (allocate) {
    --argc;
    ++argv;
  }
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: io_floor [--allocate] PLAIN_OUT PLAIN_BYTES ANSI_OUT "
                 "ANSI_BYTES INPUT...\n");
    return 1;
  }
  unsigned long long plainBytes = ByteCount(argv[2]);
  unsigned long long ansiBytes = ByteCount(argv[4]);
  // One buffer serves the reads and, filled with blanks, the writes.
  static char buffer[ReadSize];
  for (int i = 5; i < argc; ++i) ReadToEnd(argv[i], buffer);
  std::memset(buffer, ' ', WriteSize);
  WriteBytes(argv[1], plainBytes, buffer, allocate);
  WriteBytes(argv[3], ansiBytes, buffer, allocate);
  return 0;
}
