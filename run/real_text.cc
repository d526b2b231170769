// run/real_text.cc
#include "run/real_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "run/real.h"
#include "run/short_text.h"
#include "run/wide_number.h"

namespace {

int FloorDiv256(int a) { return a >= 0 ? a / 256 : -((-a + 255) / 256); }

// The magnitude over 10^e (or times 10^-e), rounded once to 40 bits; a
// half goes up, which for a magnitude is away from zero. Powers of ten up
// to 10^22 are exact doubles, so the result is exact there. The shares
// that a run shows lie within 1/32768 x 100 and 32768 x 100 in magnitude
// (|e| <= 6); any other double, as the fuzz target sends, may come with
// |e| up to 308, and beyond 10^22 an approximation serves.
double ScaleByPowerOfTen(double magnitude, int e) {
  if (e >= -22 && e <= 22) {
    double power = 1.0;
    for (int i = 0; i < (e < 0 ? -e : e); ++i) power *= 10.0;
    return e >= 0 ? Div40(magnitude, power) : Mul40(magnitude, power);
  }
  return Round40(static_cast<double>(static_cast<long double>(magnitude) /
                                     PowerOfTenLong(e)));
}

// x = significand x 2^(e - 53), the significand of 53 bits, for a
// positive finite x: read off the bits of a normal double, which is every
// value the texts meet in practice.
uint64_t SignificandOf(double x, int* e) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  int field = static_cast<int>(bits >> 52) & 0x7FF;
  if (field != 0 && field != 0x7FF) {
    *e = field - 1022;
    return (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  }
  double f = SplitBinary(x, e);  // x = f * 2^e, f in [0.5, 1)
  return static_cast<uint64_t>(ScaleBinary(f, 53));
}

// The first `count` (at most 12) of the first 12 decimal digits of a
// scaled value, cut, not rounded, into digits[0, count); the text needs no
// more than the one after its last shown digit.
void FirstDigits(double scaled, int count, char* digits) {
  int e;
  uint64_t significand = SignificandOf(scaled, &e);
  // Times 10^11: at most 90 bits.
  WideNumber x = WideNumber::Product(significand, 100000000000ull);
  int shift = 53 - e;
  if (shift >= 0) {
    x = shift >= 128 ? WideNumber() : x.ShiftedRight(shift);
  } else if (-shift < 16) {
    x = x.ShiftedLeft(-shift);  // far beyond 10: digits only
  }
  // A value scaled to 1..10 leaves 12 digits, which 64 bits hold: the
  // first `count` of them are x over a power of ten.
  static const uint64_t powers[] = {
      1,           10,           100,          1000,      10000,
      100000,      1000000,      10000000,     100000000, 1000000000,
      10000000000, 100000000000, 1000000000000};
  if (x.FitsIn64() && x.Low64() >= powers[11] && x.Low64() < powers[12]) {
    uint64_t first = x.Low64() / powers[12 - count];
    for (int i = count - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + first % 10);
      first /= 10;
    }
    return;
  }
  char reversed[40];  // 2^128 has 39 digits
  int length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + x.DivideBy10());
  } while (!x.IsZero());
  for (int i = 0; i < count; ++i)
    digits[i] = i < length ? reversed[length - 1 - i] : '0';
}

// The longest text: "-", 309 digits, "." and 11 more.
constexpr size_t LongestRealText = 322;

// Lays the text of RealText at `laid` and gives its size.
size_t LayRealText(Real value, uint8_t decimals, char* laid) {
  int d = decimals > 11 ? 11 : decimals;
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude)) magnitude = 0.0;  // no real of korvel
  int e = 0;
  char digits[12];
  std::memset(digits, '0', sizeof digits);
  if (magnitude != 0.0) {
    int n;
    SignificandOf(magnitude, &n);  // 2^(n-1) <= magnitude < 2^n
    e = FloorDiv256(77 * n + 5);
    if (e == -39) e = -38;
    double scaled = ScaleByPowerOfTen(magnitude, e);
    if (scaled < 1.0) {
      scaled = Mul40(scaled, 10.0);
      e -= 1;
    }
    // The digits shown and the one after them, which rounds.
    int shown = e + 1 + d;
    if (shown >= 0) FirstDigits(scaled, shown > 11 ? 12 : shown + 1, digits);
  }
  int kept = e + 1 + d;
  if (kept > 11) kept = 11;
  if (kept < 0) {
    kept = 0;  // nothing remains and nothing is rounded: zero shows
  } else if (digits[kept] >= '5') {
    int i = kept - 1;
    for (; i >= 0; --i) {
      if (digits[i] != '9') {
        ++digits[i];
        break;
      }
      digits[i] = '0';
    }
    if (i < 0) {  // carried out of the first digit
      digits[0] = '1';
      kept = 1;
      e += 1;
    }
  }
  auto digitAt = [&](int i) { return i >= 0 && i < kept ? digits[i] : '0'; };
  size_t size = 0;
  if (negative) laid[size++] = '-';
  if (e < 0) {
    laid[size++] = '0';
  } else {
    for (int i = 0; i <= e; ++i) laid[size++] = digitAt(i);
  }
  if (d > 0) {
    laid[size++] = '.';
    for (int j = 1; j <= d; ++j) laid[size++] = digitAt(e + j);
  }
  if (decimals == 255) {
    while (laid[size - 1] == '0') --size;
    if (laid[size - 1] == '.') --size;
  }
  return size;
}

}  // namespace

std::string RealText(Real value, uint8_t decimals) {
  char laid[LongestRealText];
  return std::string(laid, LayRealText(value, decimals, laid));
}

void AddRealText(Real value, uint8_t decimals, ShortText* text) {
  char laid[LongestRealText];
  *text += std::string_view(laid, LayRealText(value, decimals, laid));
}
