// run/line_input.cc
#include "run/line_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// On x86-64, the long runs also go in 32-byte pieces (AVX2) where the
// processor has them, chosen as the program starts; the rest of the
// build stays within the baseline the compiler targets.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(KORVEL_PORTABLE_SCAN)
#define KORVEL_WIDE_STEPS 1
#include <immintrin.h>
#endif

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
#include "run/short_text.h"

namespace {

constexpr int EndOfData = -1;
constexpr char Eof26 = 26;
constexpr char Cr = 13;
constexpr char Lf = 10;

// The scans below test 16 bytes at a time and may load up to 15 bytes
// past the last byte read: the buffer has that many more, zeroed after
// each read, so every load stays in it and meets defined bytes.
constexpr size_t Slack = 16;

// The LF-only warning judges a file by this much of its first read.
constexpr size_t WarnSpan = 64 * 1024;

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
    n = read(in.fd, in.buffer.get(), InputBufferSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int error = errno;
    int number = ReadFailureNumber(error);
    FailRun(number, AtInputRead,
            FileProblem(FileStep::Read, in.kind, in.name, error, number));
  }
  in.end = static_cast<size_t>(n);
  if (n == 0) in.fileEnded = true;
  char* bytes = in.buffer.get();
  std::memset(bytes + in.end, 0, Slack);
  size_t span = in.end < WarnSpan ? in.end : WarnSpan;
  if (first && std::memchr(bytes, Lf, span) != nullptr &&
      std::memchr(bytes, Cr, span) == nullptr)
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

// Passes over the line end whose CR is buffer[cr], reading the next block
// first when the CR is the buffer's last byte.
void PassLineEnd(TextInput& in, size_t cr) {
  if (cr + 1 < in.end) {
    in.pos = cr + LineEndSize(in.buffer.get() + cr);
    return;
  }
  in.pos = in.end;
  Refill(in);
  if (in.pos < in.end && in.buffer[in.pos] == Lf) ++in.pos;
}

// The long runs of a bulky file, lines passed over and blanks, go this
// many bytes a step.
constexpr size_t LongStep = 256;

// From offset i of bytes[0, count), the offset of the first step of
// LongStep bytes in which `inStep` finds a stop, or of the first that
// would pass count.
template <typename InStep>
inline size_t SkipSteps(const char* bytes, size_t i, size_t count,
                        InStep inStep) {
  while (i + LongStep <= count && !inStep(bytes + i)) i += LongStep;
  return i;
}

// Masks of 16 bytes, one bit a byte, the first byte in the lowest bit, and
// tests of LongStep bytes at once for the long runs: two sets of the same
// rules, one on SSE2 and one in plain loops, each held against the other by the
// tests (ScanInput and ScanInputPortably).
struct PortableMasks {
  template <typename Stop>
  static uint32_t Mask16(const char* at, Stop stop) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 16; ++i)
      if (stop(static_cast<unsigned char>(at[i]))) mask |= 1u << i;
    return mask;
  }
  // CR or 26.
  static uint32_t LineStop(const char* at) {
    return Mask16(at, [](unsigned char c) { return c == Cr || c == Eof26; });
  }
  // 0..32 (26 included): what ends a token.
  static uint32_t TokenStop(const char* at) {
    return Mask16(at, [](unsigned char c) { return c <= 32; });
  }
  // Above 32, or 26: what ends a run of blanks. 0..32 are blanks, control
  // bytes too; 26 is not: it ends the data.
  static uint32_t BlankStop(const char* at) {
    return Mask16(at, [](unsigned char c) { return c > 32 || c == Eof26; });
  }
  // Whether any of the next LongStep bytes is a stop.
  static bool LineStopInStep(const char* at) {
    uint32_t any = 0;
    for (size_t k = 0; k < LongStep; k += 16) any |= LineStop(at + k);
    return any != 0;
  }
  static bool BlankStopInStep(const char* at) {
    uint32_t any = 0;
    for (size_t k = 0; k < LongStep; k += 16) any |= BlankStop(at + k);
    return any != 0;
  }
  static size_t SkipLineSteps(const char* bytes, size_t i, size_t count) {
    return SkipSteps(bytes, i, count, LineStopInStep);
  }
  static size_t SkipBlankSteps(const char* bytes, size_t i, size_t count) {
    return SkipSteps(bytes, i, count, BlankStopInStep);
  }
};

#if defined(__SSE2__)

struct Sse2Masks {
  static __m128i Load16(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static __m128i LineStops16(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(Cr)),
                        _mm_cmpeq_epi8(v, _mm_set1_epi8(Eof26)));
  }
  static uint32_t LineStop(const char* at) {
    return static_cast<uint32_t>(_mm_movemask_epi8(LineStops16(Load16(at))));
  }
  static uint32_t TokenStop(const char* at) {
    // A byte is at most 32 when taking 32 from it, held at 0, leaves 0.
    __m128i low = _mm_subs_epu8(Load16(at), _mm_set1_epi8(32));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_setzero_si128())));
  }
  static uint32_t BlankStop(const char* at) {
    __m128i v = Load16(at);
    __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(32)),
                                 _mm_setzero_si128());
    __m128i blank =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(Eof26)), low);
    return static_cast<uint32_t>(_mm_movemask_epi8(blank)) ^ 0xFFFFu;
  }
  // An aligned load, which the instruction that uses it can make itself.
  static __m128i LoadAligned16(const char* at) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(at));
  }
  // The least and the greatest of LongStep bytes at `at`, 16-byte
  // aligned: one instruction a load each.
  static __m128i Least(const char* at) {
    __m128i least = LoadAligned16(at);
    for (size_t k = 16; k < LongStep; k += 16)
      least = _mm_min_epu8(least, LoadAligned16(at + k));
    return least;
  }
  static __m128i Greatest(const char* at) {
    __m128i greatest = LoadAligned16(at);
    for (size_t k = 16; k < LongStep; k += 16)
      greatest = _mm_max_epu8(greatest, LoadAligned16(at + k));
    return greatest;
  }
  // Whether each of the 16 bytes is at least `floor`.
  static bool AllAtLeast(__m128i v, char floor) {
    __m128i raised = _mm_max_epu8(v, _mm_set1_epi8(floor));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(raised, v)) == 0xFFFF;
  }
  // Whether each of the 16 bytes is at most 32.
  static bool AllAtMost32(__m128i v) {
    __m128i over = _mm_subs_epu8(v, _mm_set1_epi8(32));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) ==
           0xFFFF;
  }
  // CR and 26 are below 27: bytes that are all 27 or more, as text
  // mostly is, hold neither, which one minimum a load tells. Others are
  // compared byte for byte, out of line, so that the loads of the usual
  // step stay inside its minimums.
  static bool LineStopInStep(const char* at) {
    return !AllAtLeast(Least(at), 27) && AnyLineStopIn(at);
  }
  [[gnu::noinline]] static bool AnyLineStopIn(const char* at) {
    __m128i any = LineStops16(Load16(at));
    for (size_t k = 16; k < LongStep; k += 16)
      any = _mm_or_si128(any, LineStops16(Load16(at + k)));
    return _mm_movemask_epi8(any) != 0;
  }
  // Bytes are all blanks when none is above 32 and none is a 26; those
  // that are all 27 to 32, as runs of spaces are, hold no 26, and only
  // the others are compared with it byte for byte.
  static bool BlankStopInStep(const char* at) {
    if (!AllAtMost32(Greatest(at))) return true;
    return !AllAtLeast(Least(at), 27) && Any26In(at);
  }
  [[gnu::noinline]] static bool Any26In(const char* at) {
    __m128i eof = _mm_set1_epi8(Eof26);
    __m128i any26 = _mm_cmpeq_epi8(Load16(at), eof);
    for (size_t k = 16; k < LongStep; k += 16)
      any26 = _mm_or_si128(any26, _mm_cmpeq_epi8(Load16(at + k), eof));
    return _mm_movemask_epi8(any26) != 0;
  }
  static size_t SkipLineSteps(const char* bytes, size_t i, size_t count) {
    return SkipSteps(bytes, i, count, LineStopInStep);
  }
  static size_t SkipBlankSteps(const char* bytes, size_t i, size_t count) {
    return SkipSteps(bytes, i, count, BlankStopInStep);
  }
};

#endif

#if defined(KORVEL_WIDE_STEPS)

// The steps of Sse2Masks in 32-byte pieces, and their byte-for-byte looks
// (out of line) too: the same tests, at half the instructions a step.
struct Avx2Steps {
  [[gnu::target("avx2")]] static __m256i Load32(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  [[gnu::target("avx2")]] static __m256i Least(const char* at) {
    __m256i least = Load32(at);
    for (size_t k = 32; k < LongStep; k += 32)
      least = _mm256_min_epu8(least, Load32(at + k));
    return least;
  }
  [[gnu::target("avx2")]] static __m256i Greatest(const char* at) {
    __m256i greatest = Load32(at);
    for (size_t k = 32; k < LongStep; k += 32)
      greatest = _mm256_max_epu8(greatest, Load32(at + k));
    return greatest;
  }
  [[gnu::target("avx2")]] static bool AllAtLeast27(__m256i v) {
    __m256i raised = _mm256_max_epu8(v, _mm256_set1_epi8(27));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(raised, v)) == -1;
  }
  [[gnu::target("avx2")]] static bool AllAtMost32(__m256i v) {
    __m256i over = _mm256_subs_epu8(v, _mm256_set1_epi8(32));
    return _mm256_movemask_epi8(
               _mm256_cmpeq_epi8(over, _mm256_setzero_si256())) == -1;
  }
  // The CRs and bytes 26 among 32 bytes, and whether any of 32 bytes ends
  // a run of blanks, as the masks of Sse2Masks flag them.
  [[gnu::target("avx2")]] static __m256i LineStops32(__m256i v) {
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(Cr)),
                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8(Eof26)));
  }
  [[gnu::target("avx2")]] static bool AnyLineStop32(const char* at) {
    __m256i stops = LineStops32(Load32(at));
    return !_mm256_testz_si256(stops, stops);
  }
  [[gnu::target("avx2")]] static bool AnyBlankStop32(const char* at) {
    __m256i v = Load32(at);
    __m256i low = _mm256_cmpeq_epi8(_mm256_subs_epu8(v, _mm256_set1_epi8(32)),
                                    _mm256_setzero_si256());
    __m256i blank =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(Eof26)), low);
    return _mm256_movemask_epi8(blank) != -1;
  }
  [[gnu::noinline, gnu::target("avx2")]] static bool AnyLineStopIn(
      const char* at) {
    __m256i any = LineStops32(Load32(at));
    for (size_t k = 32; k < LongStep; k += 32)
      any = _mm256_or_si256(any, LineStops32(Load32(at + k)));
    return !_mm256_testz_si256(any, any);
  }
  [[gnu::noinline, gnu::target("avx2")]] static bool Any26In(const char* at) {
    __m256i eof = _mm256_set1_epi8(Eof26);
    __m256i any = _mm256_cmpeq_epi8(Load32(at), eof);
    for (size_t k = 32; k < LongStep; k += 32)
      any = _mm256_or_si256(any, _mm256_cmpeq_epi8(Load32(at + k), eof));
    return !_mm256_testz_si256(any, any);
  }
  // Each passes over the steps without a stop, then over the 32-byte
  // pieces without one that end by count, so that the 16-byte scan after
  // it looks at 32 bytes at most.
  [[gnu::target("avx2")]] static size_t SkipLineSteps(const char* bytes,
                                                      size_t i, size_t count) {
    for (; i + LongStep <= count; i += LongStep) {
      const char* at = bytes + i;
      if (!AllAtLeast27(Least(at)) && AnyLineStopIn(at)) break;
    }
    while (i + 32 <= count && !AnyLineStop32(bytes + i)) i += 32;
    return i;
  }
  [[gnu::target("avx2")]] static size_t SkipBlankSteps(const char* bytes,
                                                       size_t i, size_t count) {
    for (; i + LongStep <= count; i += LongStep) {
      const char* at = bytes + i;
      if (!AllAtMost32(Greatest(at))) break;
      if (!AllAtLeast27(Least(at)) && Any26In(at)) break;
    }
    while (i + 32 <= count && !AnyBlankStop32(bytes + i)) i += 32;
    return i;
  }
};

// Whether this processor has AVX2, asked once as the program starts.
const bool HasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// Sse2Masks, with the long runs' steps on AVX2 where the processor has it.
struct WideMasks : Sse2Masks {
  static size_t SkipLineSteps(const char* bytes, size_t i, size_t count) {
    return HasAvx2 ? Avx2Steps::SkipLineSteps(bytes, i, count)
                   : Sse2Masks::SkipLineSteps(bytes, i, count);
  }
  static size_t SkipBlankSteps(const char* bytes, size_t i, size_t count) {
    return HasAvx2 ? Avx2Steps::SkipBlankSteps(bytes, i, count)
                   : Sse2Masks::SkipBlankSteps(bytes, i, count);
  }
};

#endif

#if defined(KORVEL_WIDE_STEPS)
using Masks = WideMasks;
using NarrowMasks = Sse2Masks;
#elif defined(__SSE2__) && !defined(KORVEL_PORTABLE_SCAN)
using Masks = Sse2Masks;
using NarrowMasks = Sse2Masks;
#else
using Masks = PortableMasks;
using NarrowMasks = PortableMasks;
#endif

// The offset of the first byte in bytes[0, count) that `mask` flags, or
// count. Loads reach up to 15 bytes past bytes[count - 1] (Slack).
template <typename Mask>
inline size_t FindFirst(const char* bytes, size_t count, Mask mask) {
  for (size_t i = 0;; i += 16) {
    uint32_t found = mask(bytes + i);
    if (found != 0) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(found));
      return at < count ? at : count;
    }
    if (i + 16 >= count) return count;
  }
}

// The offset of the first byte in bytes[0, count) that `mask` flags, or
// count, for runs that may be long: the first 16 bytes alone, since most
// runs end there, then what `skip` passes over (SkipSteps, a step of
// LongStep bytes at a time, or the 32-byte steps), which holds no stop.
template <typename Mask, typename Skip>
inline size_t FindFirstInLongRun(const char* bytes, size_t count, Mask mask,
                                 Skip skip) {
  uint32_t found = mask(bytes);
  if (found != 0) {
    size_t at = static_cast<size_t>(__builtin_ctz(found));
    return at < count ? at : count;
  }
  if (count <= 16) return count;
  // The steps start at a 16-byte boundary, for the aligned loads of the
  // SSE2 steps; the bytes up to it that the first step takes again hold
  // no stop.
  size_t i = skip(bytes, 16 - (reinterpret_cast<uintptr_t>(bytes) & 15), count);
  return i + FindFirst(bytes + i, count - i, mask);
}

// The offset of the first CR or byte 26 in bytes[0, count), or count: the
// end of a line, or of a line passed over.
template <typename M>
inline size_t FindLineStop(const char* bytes, size_t count) {
  return FindFirstInLongRun(bytes, count, M::LineStop, M::SkipLineSteps);
}

// The offset of the first byte in bytes[0, count) that is no blank, or
// count: the end of the blanks before a number.
template <typename M>
inline size_t FindBlankStop(const char* bytes, size_t count) {
  return FindFirstInLongRun(bytes, count, M::BlankStop, M::SkipBlankSteps);
}

template <typename M>
size_t Scan(InputScan scan, const char* bytes, size_t count) {
  switch (scan) {
    case InputScan::LineStop:
      return FindLineStop<M>(bytes, count);
    case InputScan::TokenStop:
      return FindFirst(bytes, count, M::TokenStop);
    case InputScan::BlankStop:
      return FindBlankStop<M>(bytes, count);
  }
  return count;
}

// A numeric field's token: its first bytes, as many as the field keeps.
struct Token {
  char bytes[64];
  size_t size = 0;
  std::string_view view() const { return std::string_view(bytes, size); }
};

// Skips blanks, then keeps the first `keep` (at most 64) bytes above 32.
// The rest of a longer token stays for the line advance, which passes
// over it with the rest of the line: no token byte is a CR or a 26.
[[gnu::always_inline]] inline void NextToken(TextInput& in, size_t keep,
                                             Token* token) {
  for (;;) {
    if (in.pos == in.end) Refill(in);
    if (in.pos == in.end) break;
    in.pos += FindBlankStop<Masks>(in.buffer.get() + in.pos, in.end - in.pos);
    if (in.pos < in.end) break;
  }
  in.tokenAt = InputOffset(in);
  token->size = 0;
  while (token->size < keep) {
    if (in.pos == in.end) Refill(in);
    if (in.pos == in.end) break;
    const char* at = in.buffer.get() + in.pos;
    size_t room = keep - token->size;
    size_t look = in.end - in.pos < room ? in.end - in.pos : room;
    size_t size = FindFirst(at, look, Masks::TokenStop);
    CopyBytes(token->bytes + token->size, at, size);
    token->size += size;
    in.pos += size;
    if (size < look) break;  // at a blank or a 26
  }
  in.lastFieldEmpty = token->size == 0;
}

[[noreturn]] void FailField(const TextInput& in, FieldName field,
                            std::string_view token, FailSite site) {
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

// The whole-line read of a line that meets the buffer's end, a byte 26
// or the capacity: piece by piece, refilling as it goes. Out of line, so
// that the usual line's read stays small.
[[gnu::noinline]] void ReadLineAcrossFills(TextInput& in, size_t capacity,
                                           ShortText* line) {
  size_t size = 0;
  while (size < capacity) {
    if (in.pos == in.end) Refill(in);
    if (in.pos == in.end) break;
    // Take the run of ordinary bytes in the buffer at once.
    size_t room = capacity - size;
    size_t limit = in.end - in.pos < room ? in.end : in.pos + room;
    const char* bytes = in.buffer.get();
    size_t stop = in.pos + FindLineStop<Masks>(bytes + in.pos, limit - in.pos);
    *line += std::string_view(bytes + in.pos, stop - in.pos);
    size += stop - in.pos;
    in.pos = stop;
    if (stop < in.end && stop < limit) break;  // at a CR or a 26
  }
  LineAdvance(in);
}

// Past the capacity, the usual line's end is looked for this far; a line
// that goes on further is read piece by piece.
constexpr size_t UsualLineBeyond = 32;

// The usual line: within the buffer, ended by CR LF or by a CR whose next
// byte is in the buffer too, and shorter than `capacity` +
// UsualLineBeyond, with no byte 26 before its CR. It is read as a view of
// the buffer, its first `capacity` bytes, and the rest of it passed over
// with its line end, as ReadLineAcrossFills and LineAdvance would; anything
// else is left unread, for them. It is short, so the scan goes 16 bytes a
// step from the start.
inline bool ReadUsualLine(TextInput& in, size_t capacity,
                          std::string_view* line) {
  const char* bytes = in.buffer.get() + in.pos;
  size_t available = in.end - in.pos;
  size_t span = capacity + UsualLineBeyond;
  size_t look = available < span ? available : span;
  size_t stop = FindFirst(bytes, look, Masks::LineStop);
  if (stop == look || bytes[stop] != Cr || stop + 1 == available) return false;
  *line = std::string_view(bytes, stop < capacity ? stop : capacity);
  in.pos += stop + LineEndSize(bytes + stop);
  return true;
}

// The usual numeric field: one to nine digits at the reading position,
// then a CR whose next byte is in the buffer. The general read would give
// the same: the CR ends the token and its line, and nine digits cannot
// pass 2147483647. Anything else is left unread, for the general read.
inline bool ReadPlainNumber(TextInput& in, int32_t* value) {
  // The digits are looked for up to 9 bytes on, within the Slack.
  const char* at = in.buffer.get() + in.pos;
  uint32_t number = 0;
  size_t k = 0;
  for (; k < 9; ++k) {
    uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(at[k])) -
                     uint32_t{'0'};
    if (digit > 9) break;
    number = number * 10 + digit;
  }
  if (k == 0 || k + 1 >= in.end - in.pos || at[k] != Cr) return false;
  in.tokenAt = InputOffset(in);
  in.lastFieldEmpty = false;
  in.pos += k + LineEndSize(at + k);
  *value = static_cast<int32_t>(number);
  return true;
}

// The real in the usual form that the game writes, at `at`: one to
// seven digits, then a point and digits, at most 15 digits in all, or the
// digits alone (an empty slot's 0); then a byte that is no digit. `size`
// gets the real's bytes and `value` what ParseRealText gives for them.
// False for any other, with nothing set: a sign, a point first, more
// digits, and a quotient whose rounding only the exact one decides. Reads
// the 17 bytes at `at`, whatever the real's size.
inline bool UsualRealAt(const char* at, size_t* size, Real* value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  static constexpr uint64_t Powers[] = {1,     10,     100,     1000,
                                        10000, 100000, 1000000, 10000000};
  uint64_t front = DigitWord(at);
  unsigned whole = LeadingDigits(front);
  if (whole - 1 >= 7) return false;
  if (at[whole] != '.') {
    // Below 10^7, a whole number is its own 40-bit real.
    *value = static_cast<Real>(DigitsValue(front, whole));
    *size = whole;
    return true;
  }
  // The digits with the point taken out: those before it, then from the
  // bytes one on, those after it, up to eight; then up to seven more.
  uint64_t before = (uint64_t{1} << (8 * whole)) - 1;
  uint64_t eight = (front & before) | (DigitWord(at + 1) & ~before);
  unsigned digits = LeadingDigits(eight);
  uint64_t m;
  if (digits < 8) {
    m = DigitsValue(eight, digits);
  } else {
    uint64_t rest = DigitWord(at + 9);
    unsigned more = LeadingDigits(rest);
    if (more == 8) return false;  // 16 digits or more
    m = DigitsValue(eight, 8);
    if (more != 0) m = m * Powers[more] + DigitsValue(rest, more);
    digits += more;
  }
  // At most 15 digits: m is below 2^53. Zeros read as 0.
  if (!ScaleDownQuickly(m, static_cast<int>(digits - whole), value))
    return false;
  *size = digits + 1;
  return true;
#else
  (void)at;
  (void)size;
  (void)value;
  return false;
#endif
}

// One input is open at a time: its buffer goes on to the next one, so that
// a run of 255 game files asks the system for memory once, not per file.
PageBuffer spareBuffer;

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
  if (buffer && !spareBuffer) spareBuffer = std::move(buffer);
}

TextInput OpenTextInput(const std::string& name, FileKind kind, FailSite site) {
  std::string file = FileNameOf(name);
  // O_NONBLOCK: opening a FIFO of that name must not hold up the run.
  LinkRefusal refusal = LinkRefusal::None;
  int fd = OpenName(file, O_RDONLY | O_NONBLOCK, &refusal);
  if (fd < 0 && refusal != LinkRefusal::None)
    FailRun(5, site, RefusedLinkProblem(kind, name, refusal));
  if (fd < 0) {
    int error = errno;
    int number = OpenFailureNumber(error, file.c_str());
    FailRun(number, site,
            FileProblem(FileStep::Open, kind, name, error, number));
  }
  // The descriptor is closed before a failure here, for the fuzz build,
  // whose failures return.
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    FailRun(162, site, FileProblem(FileStep::Open, kind, name, error, 162));
  }
  // A FIFO may never end, nor a device such as /dev/zero: an input is a
  // regular file, refused otherwise before a byte of it is read.
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    FailRun(5, site, NotRegularProblem(kind, name, st.st_mode));
  }
  return AdoptTextInput(fd, st, name, kind, site);
}

TextInput AdoptTextInput(int fd, const struct stat& st, const std::string& name,
                         FileKind kind, FailSite site) {
  TextInput in;
  in.fd = fd;
  in.name = name;
  in.kind = kind;
  in.regular = S_ISREG(st.st_mode);
  // O_NONBLOCK means nothing to a regular file; anything else reads as
  // usual once its open is done.
  if (!in.regular) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
      FailOpen(in, errno, 162, site);
  }
  if (spareBuffer) {
    in.buffer = std::move(spareBuffer);
  } else {
    in.buffer = NewPageBuffer(InputBufferSize + Slack);
  }
  std::memset(in.buffer.get(), 0, Slack);  // the scans before a first read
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
  std::string_view usual;
  if (ReadUsualLine(in, capacity, &usual)) {
    *line += usual;
    return line->view();
  }
  ReadLineAcrossFills(in, capacity, line);
  return line->view();
}

void ReadRecordLines(TextInput& in, RecordLines* record) {
  size_t start = in.pos;
  if (ReadUsualLine(in, ShortCapacity, &record->first) &&
      ReadUsualLine(in, ShortCapacity, &record->second))
    return;
  // Nothing was read beyond the buffer: the first line is read again.
  in.pos = start;
  record->first = ReadWholeLineInto(in, ShortCapacity, &record->firstText);
  record->second = ReadWholeLineInto(in, ShortCapacity, &record->secondText);
}

void LineAdvance(TextInput& in) {
  for (;;) {
    if (in.pos == in.end) Refill(in);
    if (in.pos == in.end) return;
    size_t stop =
        in.pos + FindLineStop<Masks>(in.buffer.get() + in.pos, in.end - in.pos);
    in.pos = stop;
    if (stop == in.end) continue;
    if (in.buffer[stop] == Eof26) return;
    PassLineEnd(in, stop);
    return;
  }
}

// Out of line, so that the usual field's read needs no room for a token.
[[gnu::noinline]] int32_t ReadIntegerFieldInFull(TextInput& in,
                                                 FieldName field) {
  Token token;
  NextToken(in, 32, &token);
  int32_t value = 0;
  if (token.size != 0 && !ParseIntegerText(token.view(), &value))
    FailField(in, field, token.view(), AtIntegerField);
  LineAdvance(in);
  return value;
}

[[gnu::noinline]] Real ReadRealFieldInFull(TextInput& in, FieldName field) {
  Token token;
  NextToken(in, 64, &token);
  Real value = 0.0;
  if (token.size != 0 && !ParseRealText(token.view(), &value))
    FailField(in, field, token.view(), AtRealField);
  LineAdvance(in);
  return value;
}

int32_t ReadIntegerField(TextInput& in, FieldName field) {
  int32_t plain;
  if (ReadPlainNumber(in, &plain)) return plain;
  return ReadIntegerFieldInFull(in, field);
}

namespace {

// ReadRealField for all but the game's own form.
[[gnu::noinline]] Real ReadOtherRealField(TextInput& in, FieldName field) {
  // A token at the reading position, shorter than the 64 bytes kept,
  // ended by its line's CR, all of it in the buffer, is converted where it
  // stands; anything else, a text that is no number too, takes the
  // general read.
  const char* at = in.buffer.get() + in.pos;
  if (in.end - in.pos > 64 && static_cast<unsigned char>(at[0]) > 32) {
    size_t size = FindFirst(at, 64, Masks::TokenStop);
    Real value;
    if (size < 64 && at[size] == Cr &&
        ParseRealText(std::string_view(at, size), &value)) {
      in.tokenAt = InputOffset(in);
      in.lastFieldEmpty = false;
      in.pos += size + LineEndSize(at + size);
      return value;
    }
  }
  return ReadRealFieldInFull(in, field);
}

}  // namespace

Real ReadRealField(TextInput& in, FieldName field) {
  // The game's own form, ended by its line's CR, all in the buffer, is
  // read straight from the bytes.
  const char* at = in.buffer.get() + in.pos;
  Real value;
  size_t size;
  if (in.end - in.pos > 64 && UsualRealAt(at, &size, &value) &&
      at[size] == Cr) {
    in.tokenAt = InputOffset(in);
    in.lastFieldEmpty = false;
    in.pos += size + LineEndSize(at + size);
    return value;
  }
  return ReadOtherRealField(in, field);
}

bool AtFileEndAfterRefill(TextInput& in) { return Peek(in) == EndOfData; }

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

size_t ScanInput(InputScan scan, const char* bytes, size_t count) {
  return Scan<Masks>(scan, bytes, count);
}

size_t ScanInputNarrowly(InputScan scan, const char* bytes, size_t count) {
  return Scan<NarrowMasks>(scan, bytes, count);
}

size_t ScanInputPortably(InputScan scan, const char* bytes, size_t count) {
  return Scan<PortableMasks>(scan, bytes, count);
}
