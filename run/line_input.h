// run/line_input.h: the rules by which every input file is read.
#pragma once

#include <sys/stat.h>

#if defined(__SSE2__) && !defined(KORVEL_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "run/diagnostics.h"
#include "run/fail_run.h"
#include "run/page_buffer.h"
#include "run/real.h"
#include "run/short_text.h"

// The bytes one read of the file brings in at most.
inline constexpr size_t InputBufferSize = 256 * 1024;

// A text file opened read-only, read through a buffer from the front; the
// reading position never moves back. CR ends a line (an LF after it
// belongs to the same line end), a lone LF is an ordinary character, and
// byte 26 ends the data: no read ever consumes it.
struct TextInput {
  TextInput() = default;
  TextInput(TextInput&& other) noexcept;
  TextInput& operator=(TextInput&&) = delete;
  TextInput(const TextInput&) = delete;
  ~TextInput();  // closes without checking: only a failed run gets here

  int fd = -1;
  PageBuffer buffer;  // InputBufferSize bytes and a slack of 16
  size_t pos = 0;
  size_t end = 0;
  bool fileEnded = false;  // read() gave 0: nothing more in the file

  // For the lines on standard error only.
  std::string name;  // as given to OpenTextInput
  FileKind kind = FileKind::Config;
  bool regular = false;         // its bytes can be read again to count lines
  uint64_t bufferAt = 0;        // the file offset of buffer[0]
  uint64_t tokenAt = 0;         // where the last numeric field's token starts
  bool lastFieldEmpty = false;  // the last numeric field met the end of data
};

// The file offset of the reading position.
inline uint64_t InputOffset(const TextInput& in) {
  return in.bufferAt + in.pos;
}

// The line, counted from 1, on which the byte at `offset` stands: CR ends
// a line, an LF after it belongs to the same line end, and a lone LF ends
// nothing, so the line is 1 + the CRs in front of it. The file is read
// again from its start; 0 when that cannot be done (not a regular file).
// For the failure path and warnings only.
int32_t LineAt(const TextInput& in, uint64_t offset);

// The input field whose value a text being formed shows, passed down with
// the value, so that a failure found far from the input (a timestamp past
// the last date, 207) names the field and its line. `in` is null for a
// value that no input field holds.
struct ShownField {
  const TextInput* in = nullptr;
  uint64_t at = 0;  // the offset of the field's token
  FieldName field;
  Real value = 0.0;
};

// The lines that the bytes in front of `offset` form: a last line without
// a line end counts. 0 when not known, as for LineAt.
int32_t LinesBefore(const TextInput& in, uint64_t offset);

// Opens the existing file named by `name` (see FileNameOf) for reading;
// `kind` tells what the file is to the run (configuration, winners or game
// file) for the lines on standard error, and a failure ends the run at
// `site`.
// It warns once, on standard error, when the first 64 KiB of its first
// read hold an LF and no CR: such a file reads as one line.
// The configuration file and WINNERS.BVX must be regular files: anything
// else (a FIFO, a device, a directory) ends the run with 5 before a byte of
// it is read.
TextInput OpenTextInput(const std::string& name, FileKind kind, FailSite site);

// The same for a file already open at `fd`, whose fstat gave `st`: the
// input owns the descriptor from now on. The games phase reads each game
// file through the descriptor its test opened.
TextInput AdoptTextInput(int fd, const struct stat& st, const std::string& name,
                         FileKind kind, FailSite site);

// The line's text up to `capacity` bytes; the rest of the line and its
// line end are passed over. At the end of data: empty, consuming nothing.
std::string ReadWholeLine(TextInput& in, size_t capacity);
// The same into `line`, for the loops that read many lines: no
// allocation. Gives a view of `line`.
std::string_view ReadWholeLineInto(TextInput& in, size_t capacity,
                                   ShortText* line);

// Two lines read as two ReadWholeLineInto(in, ShortCapacity, ...) would
// read them: a record of WINNERS.BVX. When both lie whole in the buffer,
// as they mostly do, `first` and `second` are views of the buffer, good
// until the next read; otherwise of the texts below.
struct RecordLines {
  std::string_view first;
  std::string_view second;
  ShortText firstText;
  ShortText secondText;
};
void ReadRecordLines(TextInput& in, RecordLines* record);

// The usual record at the reading position, for the rows that are laid
// straight from the buffer: both lines end by CRs within the next 32
// bytes, neither holds a byte 26, the byte after the record is in the
// buffer too. The caller sees to it that at least 24 bytes of the buffer
// lie before the record, for the row's cells are copied in whole words.
// Read as ReadRecordLines
// would read it: the lines are first[0, firstSize) and
// first[secondAt, secondAt + secondSize), and the record with its line
// ends takes `size` bytes. False, with `record` unset, for any other.
// Nothing is consumed.
struct UsualRecord {
  const char* first;
  uint32_t firstSize;
  uint32_t secondAt;
  uint32_t secondSize;
  uint32_t size;
};
// The buffer and the positions are passed by value, so that a loop of
// rows keeps them at hand while its stores go to other buffers.
inline bool ScanUsualRecord(const char* buffer, size_t pos, size_t end,
                            UsualRecord* record);

// Passes over the rest of the line and its line end.
void LineAdvance(TextInput& in);

// The next number, wherever it stands: blanks (bytes 0 to 32 but 26) are
// skipped across line ends, the token's first 32 bytes are converted, and
// the rest of its line is passed over. 0 at the end of data; a token that
// is not a number ends the run with 106; `field` names it in the
// failure's line.
int32_t ReadIntegerField(TextInput& in, FieldName field = {});

// As ReadIntegerField, for a real, converting the token's first 64 bytes.
Real ReadRealField(TextInput& in, FieldName field = {});

// The same two reads by the way that serves every field. The two above
// take the usual field (the number at the reading position, ended by its
// line's CR, all in the buffer) themselves and hand any other to these;
// the tests hold each pair against each other.
int32_t ReadIntegerFieldInFull(TextInput& in, FieldName field);
Real ReadRealFieldInFull(TextInput& in, FieldName field);

// AtFileEnd when the buffer is used up: reads the next block first.
bool AtFileEndAfterRefill(TextInput& in);

// True when no byte remains or the next one is 26. Consumes nothing.
// Loops call it once a record, so the usual case is decided here.
inline bool AtFileEnd(TextInput& in) {
  if (in.pos < in.end) return in.buffer[in.pos] == 26;
  return AtFileEndAfterRefill(in);
}

// Closes the file, checking the close; a failure ends the run at `site`.
void CloseTextInput(TextInput& in, FailSite site);

// The reader's scans, 16 bytes at a time (SSE2), with the steps of long
// runs 32 bytes at a time on an x86-64 processor with AVX2, or, in a
// build with KORVEL_PORTABLE_SCAN or without SSE2, in plain loops. Each
// gives the offset of the first byte in bytes[0, count) that ends what it
// passes over, or count: a line (CR or 26), a token (0..32) or a run of
// blanks (above 32, or 26). The 16 bytes past count must be readable.
enum class InputScan : uint8_t { LineStop, TokenStop, BlankStop };
size_t ScanInput(InputScan scan, const char* bytes, size_t count);
// The same without the 32-byte steps, and the plain loops, in every
// build: the test holds the three against each other.
size_t ScanInputNarrowly(InputScan scan, const char* bytes, size_t count);
size_t ScanInputPortably(InputScan scan, const char* bytes, size_t count);

// CR ends a line, and an LF after it belongs to the same line end: the
// size of the line end whose CR is at `cr`, the byte after it being in the
// buffer. Every read that ends a line measures the line end here.
inline size_t LineEndSize(const char* cr) { return cr[1] == 10 ? 2 : 1; }

// The CRs and bytes 26 among the 32 bytes at `at`, one bit a byte, the
// first byte in the lowest bit: the line stops of ScanInput.
inline uint32_t LineStops32(const char* at) {
#if defined(__SSE2__) && !defined(KORVEL_PORTABLE_SCAN)
  const __m128i cr = _mm_set1_epi8(13);
  const __m128i eof = _mm_set1_epi8(26);
  __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
  uint32_t lowStops = static_cast<uint32_t>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(low, cr), _mm_cmpeq_epi8(low, eof))));
  uint32_t highStops = static_cast<uint32_t>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(high, cr), _mm_cmpeq_epi8(high, eof))));
  return lowStops | highStops << 16;
#else
  uint32_t stops = 0;
  for (uint32_t i = 0; i < 32; ++i)
    if (at[i] == 13 || at[i] == 26) stops |= uint32_t{1} << i;
  return stops;
#endif
}

inline bool ScanUsualRecord(const char* buffer, size_t pos, size_t end,
                            UsualRecord* record) {
  // One scan of the next 32 bytes finds both line ends; an LF is no stop,
  // so the second stop is the second line's end.
  if (end - pos <= 32) return false;
  const char* bytes = buffer + pos;
  uint32_t stops = LineStops32(bytes);
  uint32_t rest = stops & (stops - 1);
  if (rest == 0) return false;
  uint32_t first = static_cast<uint32_t>(__builtin_ctz(stops));
  uint32_t second = static_cast<uint32_t>(__builtin_ctz(rest));
  if (bytes[first] != 13 || bytes[second] != 13) return false;
  record->first = bytes;
  record->firstSize = first;
  record->secondAt = first + static_cast<uint32_t>(LineEndSize(bytes + first));
  record->secondSize = second - record->secondAt;
  record->size = second + static_cast<uint32_t>(LineEndSize(bytes + second));
  return true;
}
