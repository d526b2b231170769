// run/line_input.cc
#include "run/line_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "run/console.h"
#include "run/diagnostics.h"
#include "run/fail_run.h"
#include "run/file_name.h"
#include "run/number_text.h"
#include "run/open_name.h"

namespace {

constexpr size_t BufferSize = 64 * 1024;
constexpr int EndOfData = -1;
constexpr char Eof26 = 26;
constexpr char Cr = 13;
constexpr char Lf = 10;

bool SameSite(FailSite a, FailSite b) {
  return a.unit == b.unit && a.place == b.place;
}

// What a file opened at `site` is to the run.
FileKind InputKindAt(FailSite site) {
  if (SameSite(site, AtWinnersOpen)) return FileKind::Winners;
  if (SameSite(site, AtGameOpen)) return FileKind::Game;
  return FileKind::Config;
}

[[noreturn]] void FailOpen(const TextInput& in, int error, int number,
                           FailSite site) {
  FailRun(number, site,
          FileProblem(FileStep::Open, in.kind, in.name, error, number));
}

void Refill(TextInput& in) {
  if (in.fileEnded) return;
  bool first = in.bufferAt == 0 && in.end == 0;
  in.bufferAt += in.end;
  in.pos = 0;
  in.end = 0;
  ssize_t n;
  do {
    n = read(in.fd, in.buffer.get(), BufferSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int error = errno;
    int number = ReadFailureNumber(error);
    FailRun(number, AtInputRead,
            FileProblem(FileStep::Read, in.kind, in.name, error, number));
  }
  in.end = static_cast<size_t>(n);
  if (n == 0) in.fileEnded = true;
  const char* bytes = in.buffer.get();
  if (first && std::memchr(bytes, Lf, in.end) != nullptr &&
      std::memchr(bytes, Cr, in.end) == nullptr)
    DiagnosticLine(LfOnlyWarning(in.name));
}

// The next byte without consuming it, or EndOfData at the end of the file
// or at a byte 26.
int Peek(TextInput& in) {
  if (in.pos == in.end) Refill(in);
  if (in.pos == in.end) return EndOfData;
  char c = in.buffer[in.pos];
  return c == Eof26 ? EndOfData : static_cast<unsigned char>(c);
}

// The offset of the first CR or byte 26 in bytes[0, count), or count.
// Eight bytes are tested at a time: a winners file is mostly such runs.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian");
inline size_t FindLineStop(const char* bytes, size_t count) {
  constexpr uint64_t Ones = 0x0101010101010101u;
  constexpr uint64_t Highs = 0x8080808080808080u;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    uint64_t cr = word ^ (Ones * Cr);
    uint64_t eof = word ^ (Ones * Eof26);
    // The lowest flagged byte is the first match (bytes are in memory
    // order on this little-endian platform).
    uint64_t found = (((cr - Ones) & ~cr) | ((eof - Ones) & ~eof)) & Highs;
    if (found != 0) return i + static_cast<size_t>(__builtin_ctzll(found)) / 8;
  }
  for (; i < count; ++i)
    if (bytes[i] == Cr || bytes[i] == Eof26) return i;
  return count;
}

// 0..32 are blanks, control bytes too; 26 is not: it ends the data.
bool IsBlank(int c) { return c >= 0 && c <= 32; }

// The next token: skips blanks, then takes the bytes above 32, keeping the
// first `keep` of them.
std::string NextToken(TextInput& in, size_t keep) {
  int c;
  while (IsBlank(c = Peek(in))) ++in.pos;
  in.tokenAt = InputOffset(in);
  std::string token;
  while ((c = Peek(in)) > 32) {
    if (token.size() < keep) token.push_back(static_cast<char>(c));
    ++in.pos;
  }
  in.lastFieldEmpty = token.empty();
  return token;
}

[[noreturn]] void FailField(const TextInput& in, FieldName field,
                            const std::string& token, FailSite site) {
  FailRun(106, site,
          NotANumberProblem(in.name, LineAt(in, in.tokenAt), field, token));
}

// Calls count(bytes, size) on the bytes of the file in [0, offset), read
// again with pread; false when they cannot all be read.
template <typename Count>
bool ReadFront(const TextInput& in, uint64_t offset, Count count) {
  if (!in.regular || in.fd < 0) return false;
  char chunk[16 * 1024];
  uint64_t at = 0;
  while (at < offset) {
    uint64_t want = offset - at < sizeof chunk ? offset - at : sizeof chunk;
    ssize_t n =
        pread(in.fd, chunk, static_cast<size_t>(want), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    count(chunk, static_cast<size_t>(n));
    at += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

TextInput::TextInput(TextInput&& other) noexcept
    : fd(other.fd),
      buffer(std::move(other.buffer)),
      pos(other.pos),
      end(other.end),
      fileEnded(other.fileEnded),
      name(std::move(other.name)),
      kind(other.kind),
      regular(other.regular),
      bufferAt(other.bufferAt),
      tokenAt(other.tokenAt),
      lastFieldEmpty(other.lastFieldEmpty) {
  other.fd = -1;
}

TextInput::~TextInput() {
  if (fd >= 0) close(fd);
}

TextInput OpenTextInput(const std::string& name, FailSite site) {
  std::string file = FileNameOf(name);
  // O_NONBLOCK: opening a FIFO of that name must not hold up the run.
  bool planted = false;
  int fd = OpenName(file, O_RDONLY | O_NONBLOCK, &planted);
  TextInput in;
  in.name = name;
  in.kind = InputKindAt(site);
  if (fd < 0 && planted) FailRun(5, site, PlantedLinkProblem(in.kind, in.name));
  if (fd < 0) {
    int error = errno;
    FailOpen(in, error, OpenFailureNumber(error, file.c_str()), site);
  }
  in.fd = fd;
  struct stat st;
  if (fstat(fd, &st) != 0) FailOpen(in, errno, 162, site);
  if (S_ISDIR(st.st_mode)) FailOpen(in, EISDIR, 5, site);
  in.regular = S_ISREG(st.st_mode);
  // O_NONBLOCK means nothing to a regular file; anything else reads as
  // usual once its open is done.
  if (!S_ISREG(st.st_mode)) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
      FailOpen(in, errno, 162, site);
  }
  in.buffer.reset(new char[BufferSize]);
  return in;
}

std::string ReadWholeLine(TextInput& in, size_t capacity) {
  ShortText line;
  return std::string(ReadWholeLineInto(in, capacity, &line));
}

std::string_view ReadWholeLineInto(TextInput& in, size_t capacity,
                                   ShortText* line) {
  if (capacity > ShortCapacity) capacity = ShortCapacity;
  line->clear();
  // The usual line: within the buffer and the capacity, ended by CR LF or a
  // CR whose next byte is in the buffer too.
  const char* bytes = in.buffer.get();
  size_t available = in.end - in.pos;
  size_t look = available < capacity ? available : capacity;
  size_t stop = FindLineStop(bytes + in.pos, look);
  if (stop < look && bytes[in.pos + stop] == Cr && in.pos + stop + 1 < in.end) {
    *line += std::string_view(bytes + in.pos, stop);
    in.pos += stop + 1;
    if (bytes[in.pos] == Lf) ++in.pos;
    return line->view();
  }
  size_t size = 0;
  while (size < capacity) {
    if (in.pos == in.end) Refill(in);
    if (in.pos == in.end) break;
    // Take the run of ordinary bytes in the buffer at once.
    size_t room = capacity - size;
    size_t limit = in.end - in.pos < room ? in.end : in.pos + room;
    bytes = in.buffer.get();
    stop = in.pos + FindLineStop(bytes + in.pos, limit - in.pos);
    *line += std::string_view(bytes + in.pos, stop - in.pos);
    size += stop - in.pos;
    in.pos = stop;
    if (stop < in.end && stop < limit) break;  // at a CR or a 26
  }
  LineAdvance(in);
  return line->view();
}

void LineAdvance(TextInput& in) {
  for (;;) {
    if (in.pos == in.end) Refill(in);
    if (in.pos == in.end) return;
    size_t stop =
        in.pos + FindLineStop(in.buffer.get() + in.pos, in.end - in.pos);
    in.pos = stop;
    if (stop == in.end) continue;
    if (in.buffer[stop] == Eof26) return;
    ++in.pos;  // the CR
    if (Peek(in) == Lf) ++in.pos;
    return;
  }
}

int32_t ReadIntegerField(TextInput& in, FieldName field) {
  std::string token = NextToken(in, 32);
  int32_t value = 0;
  if (!token.empty() && !ParseIntegerText(token, &value))
    FailField(in, field, token, AtIntegerField);
  LineAdvance(in);
  return value;
}

Real ReadRealField(TextInput& in, FieldName field) {
  std::string token = NextToken(in, 64);
  Real value = 0.0;
  if (!token.empty() && !ParseRealText(token, &value))
    FailField(in, field, token, AtRealField);
  LineAdvance(in);
  return value;
}

bool AtFileEnd(TextInput& in) { return Peek(in) == EndOfData; }

void CloseTextInput(TextInput& in, FailSite site) {
  int fd = in.fd;
  in.fd = -1;
  if (close(fd) != 0 && errno != EINTR) {
    int error = errno;
    int number = ReadFailureNumber(error);
    FailRun(number, site,
            FileProblem(FileStep::Close, in.kind, in.name, error, number));
  }
}

int32_t LineAt(const TextInput& in, uint64_t offset) {
  uint64_t crs = 0;
  auto count = [&crs](const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) crs += bytes[i] == Cr;
  };
  if (!ReadFront(in, offset, count)) return 0;
  return crs >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(crs + 1);
}

int32_t LinesBefore(const TextInput& in, uint64_t offset) {
  uint64_t crs = 0;
  char last = 0;
  char beforeLast = 0;
  auto count = [&](const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      crs += bytes[i] == Cr;
      beforeLast = last;
      last = bytes[i];
    }
  };
  if (!ReadFront(in, offset, count)) return 0;
  bool ended = offset == 0 || last == Cr || (last == Lf && beforeLast == Cr);
  uint64_t lines = crs + (ended ? 0 : 1);
  return lines > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lines);
}
