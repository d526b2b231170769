// fuzz/line_input_fuzz.cc: the line-input layer and the number texts on
// arbitrary bytes.
//
// Input: byte 0 gives the number of operation bytes (its low five bits)
// and whether the data is laid across the reader's first refill (bit 7);
// then come the operation bytes, then, with bit 7, one byte telling how
// many data bytes come before the refill, then the file's bytes. The reads run
// on TextInput and, side by side, on a plain byte-at-a-time reading of the same
// bytes by the line rules; every result must agree. The parsers are held
// against straightforward versions of the integer and real text forms on the
// raw bytes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "run/fail_run.h"
#include "run/line_input.h"
#include "run/number_text.h"
#include "run/real.h"
#include "run/short_text.h"

namespace {

const char InputName[] = "LINES.TXT";

// The reader fills its buffer at a time; a padded input puts its data so
// that the refill falls within its first bytes.
constexpr size_t RefillSize = InputBufferSize;

// The same bytes read one at a time, by the rules alone: CR ends a line
// and takes an LF after it along, byte 26 ends the data.
struct ModelInput {
  std::string_view data;  // up to the first byte 26
  size_t pos = 0;
  int Peek() const {
    return pos < data.size() ? static_cast<unsigned char>(data[pos]) : -1;
  }
};

void ModelLineAdvance(ModelInput& in) {
  for (int c; (c = in.Peek()) >= 0;) {
    ++in.pos;
    if (c == '\r') {
      if (in.Peek() == '\n') ++in.pos;
      return;
    }
  }
}

std::string ModelWholeLine(ModelInput& in, size_t capacity) {
  if (capacity > ShortCapacity) capacity = ShortCapacity;
  std::string text;
  for (int c; text.size() < capacity && (c = in.Peek()) >= 0 && c != '\r';) {
    text.push_back(static_cast<char>(c));
    ++in.pos;
  }
  ModelLineAdvance(in);
  return text;
}

std::string ModelToken(ModelInput& in, size_t keep) {
  int c;
  while ((c = in.Peek()) >= 0 && c <= 32) ++in.pos;
  std::string token;
  while ((c = in.Peek()) > 32) {
    if (token.size() < keep) token.push_back(static_cast<char>(c));
    ++in.pos;
  }
  return token;
}

// The integer text form, read the plain way: digits into a wide value,
// refused once past the limit of their form.
bool ReferenceInteger(std::string_view t, int32_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  bool hex = i < t.size() && t[i] == '$';
  if (hex) ++i;
  if (i == t.size()) return false;
  uint64_t v = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (v > (hex ? 0xFFFFFFFFu : 2147483647u)) return false;
  }
  if (hex) {
    uint32_t pattern = static_cast<uint32_t>(v);
    if (negative) pattern = 0u - pattern;
    *value = static_cast<int32_t>(pattern);
  } else {
    *value = static_cast<int32_t>(negative ? -static_cast<int64_t>(v)
                                           : static_cast<int64_t>(v));
  }
  return true;
}

int16_t ReferenceTextToInt(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  int32_t v = 0;
  if (!ReferenceInteger(t, &v)) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// The real text form: whether it is one, whether its digits are all
// zeros, and its value as the C library reads it (64 bits of precision).
bool ReferenceReal(std::string_view t, bool* zero, long double* approx) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string digits, fraction;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') digits += t[i++];
  bool point = i < t.size() && t[i] == '.';
  if (point) {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') fraction += t[i++];
  }
  if (digits.empty() && !point) return false;
  int32_t exponent = 0;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    if (!ReferenceInteger(t.substr(i + 1), &exponent) || exponent < -63 ||
        exponent > 63)
      return false;
    i = t.size();
  }
  if (i != t.size()) return false;
  *zero = (digits + fraction).find_first_not_of('0') == std::string::npos;
  std::string text =
      "0" + digits + "." + fraction + "e" + std::to_string(exponent);
  *approx = std::strtold(text.c_str(), nullptr);
  if (negative) *approx = -*approx;
  return true;
}

void CheckIntegerText(std::string_view t) {
  int32_t expected = 0, got = 0;
  bool ok = ReferenceInteger(t, &expected);
  Require(ParseIntegerText(t, &got) == ok, "ParseIntegerText accepts");
  Require(!ok || got == expected, "ParseIntegerText value");
  Require(TextToInt(t) == ReferenceTextToInt(t), "TextToInt value");
}

void CheckRealText(std::string_view t) {
  bool zero = false;
  long double approx = 0;
  bool form = ReferenceReal(t, &zero, &approx);
  Real got = 0;
  bool ok = ParseRealText(t, &got);
  if (!form) {
    Require(!ok, "ParseRealText refuses what is not a real");
    return;
  }
  if (zero) {
    Require(ok && got == 0.0 && !std::signbit(got), "a zero reads as +0");
    return;
  }
  // Near the ends of the range either outcome is acceptable.
  const long double slack = 0x1p-38L;
  const long double magnitude = std::fabs(approx);
  const long double top = 0x1p127L, bottom = 0x1p-128L;
  if (magnitude >= top * (1 + slack)) {
    Require(!ok, "a magnitude of 2^127 or more is no real");
    return;
  }
  if (magnitude < top * (1 - slack)) Require(ok, "a real in range reads");
  if (!ok) return;
  Require(Round40(got) == got, "a real read has 40 significant bits");
  Require(!(got == 0.0 && std::signbit(got)), "no negative zero");
  if (magnitude < bottom * (1 - slack)) {
    Require(got == 0.0, "a magnitude below 2^-128 reads as 0");
    return;
  }
  if (magnitude <= bottom * (1 + slack) && got == 0.0) return;
  // One rounding to 40 bits, or one unit of the 40th bit off for long
  // mantissas: within 2^-38 of the value.
  Require(
      std::fabs(static_cast<long double>(got) - approx) <= magnitude * 0x1p-38L,
      "ParseRealText value within the 40-bit rounding");
}

// Capacities worth a whole-line read: the ones the program uses, the
// edges of the short string and of the eight-byte scan.
const size_t Capacities[] = {
    1,  2,  3,  4,  5,  6,  7,   8,   9,   15,  16,  17,  18,  23,  24,  25,
    31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 200, 253, 254, 255, 256, 1000};

struct Reads {
  TextInput& in;
  ModelInput model;
  ShortText line;

  void WholeLine(size_t capacity, bool into) {
    std::string expected = ModelWholeLine(model, capacity);
    std::string got = into ? std::string(ReadWholeLineInto(in, capacity, &line))
                           : ReadWholeLine(in, capacity);
    Require(got == expected, "ReadWholeLine text");
  }
  void Advance() {
    ModelLineAdvance(model);
    LineAdvance(in);
  }
  // False when the field ended the run, as the model said it must.
  bool IntegerField() {
    std::string token = ModelToken(model, 32);
    int32_t expected = 0;
    bool number = token.empty() || ParseIntegerText(token, &expected);
    if (number) ModelLineAdvance(model);
    try {
      int32_t got = ReadIntegerField(in);
      Require(number && got == expected, "ReadIntegerField value");
    } catch (const RunFailure& failure) {
      Require(!number && failure.number == 106, "ReadIntegerField fails 106");
      return false;
    }
    return true;
  }
  bool RealField() {
    std::string token = ModelToken(model, 64);
    Real expected = 0;
    bool number = token.empty() || ParseRealText(token, &expected);
    if (number) ModelLineAdvance(model);
    try {
      Real got = ReadRealField(in);
      Require(number && got == expected, "ReadRealField value");
    } catch (const RunFailure& failure) {
      Require(!number && failure.number == 106, "ReadRealField fails 106");
      return false;
    }
    return true;
  }
  void FileEnd() { Require(AtFileEnd(in) == (model.Peek() < 0), "AtFileEnd"); }
};

void RunReads(std::string_view ops, const std::string& file, bool padded) {
  WriteBytes(InputName, file);
  TextInput in = OpenTextInput(InputName, FileKind::Config, AtInputRead);
  Reads reads{in,
              ModelInput{std::string_view(file).substr(
                  0, std::min(file.find('\x1a'), file.size()))},
              ShortText()};
  if (padded) reads.WholeLine(255, false);  // past the filler line
  for (unsigned char op : ops) {
    size_t capacity = Capacities[op >> 3];
    switch (op & 7) {
      case 0:
        reads.WholeLine(capacity, false);
        break;
      case 1:
        reads.WholeLine(capacity, true);
        break;
      case 2:
        reads.Advance();
        break;
      case 3:
        if (!reads.IntegerField()) return;
        break;
      case 4:
        if (!reads.RealField()) return;
        break;
      case 5:
        reads.FileEnd();
        break;
      case 6:
        reads.WholeLine(17, false);
        break;
      default:
        reads.FileEnd();
        reads.WholeLine(255, true);
        break;
    }
  }
  // Every whole-line read that is not at the end moves on, so this ends.
  while (reads.model.Peek() >= 0) {
    reads.FileEnd();
    reads.WholeLine(255, true);
  }
  reads.FileEnd();
  reads.WholeLine(255, false);
  Require(reads.IntegerField() && reads.RealField(), "fields at the end");
  reads.FileEnd();
  CloseTextInput(in, AtInputRead);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MakePathsAbsolute(argc, argv);
  EnterWorkDir("lines");
  SilenceStdout();  // the failure messages of fields that are no number
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckIntegerText(bytes.substr(0, 64));
  CheckRealText(bytes.substr(0, 64));
  // Past 64 bytes a text is no field of korvel, but it must not
  // break the parsers either.
  if (bytes.size() > 64) {
    int32_t i;
    Real r;
    ParseIntegerText(bytes, &i);
    ParseRealText(bytes, &r);
    TextToInt(bytes);
  }
  if (size == 0) return 0;
  DescriptorCheck descriptors;
  size_t opCount = data[0] & 31;
  bool padded = (data[0] & 0x80) != 0;
  std::string_view ops = bytes.substr(1, opCount);
  std::string_view rest = bytes.substr(std::min(size, 1 + opCount));
  std::string file;
  if (padded && !rest.empty()) {
    // A filler line, then the data from the given number of bytes before
    // the refill on.
    size_t before = static_cast<unsigned char>(rest[0]);
    rest.remove_prefix(1);
    file.assign(RefillSize - before - 2, 'x');
    file += "\r\n";
  } else {
    padded = false;
  }
  file += rest;
  try {
    RunReads(ops, file, padded);
  } catch (const RunFailure&) {
    Require(false, "a failure the model did not foresee");
  }
  return 0;
}
