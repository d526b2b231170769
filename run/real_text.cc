// run/real_text.cc
#include "run/real_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "run/real.h"

namespace {

__extension__ typedef unsigned __int128 Uint128;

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
                                     std::pow(10.0L, e)));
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
  double f = std::frexp(x, e);  // x = f * 2^e, f in [0.5, 1)
  return static_cast<uint64_t>(std::ldexp(f, 53));
}

// The first 12 decimal digits of a scaled value, cut, not rounded.
std::string FirstTwelveDigits(double scaled) {
  int e;
  auto significand = static_cast<Uint128>(SignificandOf(scaled, &e));
  Uint128 x = significand * 100000000000ull;  // times 10^11
  int shift = 53 - e;
  if (shift >= 0) {
    x = shift >= 128 ? 0 : x >> shift;
  } else {
    x = -shift >= 16 ? x : x << -shift;  // far beyond 10: digits only
  }
  char reversed[40];  // 2^128 has 39 digits
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + int(x % 10));
    x /= 10;
  } while (x != 0);
  std::string digits(12, '0');
  for (int i = 0; i < count && i < 12; ++i) digits[i] = reversed[count - 1 - i];
  return digits;
}

}  // namespace

std::string RealText(Real value, uint8_t decimals) {
  int d = decimals > 11 ? 11 : decimals;
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude)) magnitude = 0.0;  // no real of korvel
  int e = 0;
  std::string digits(12, '0');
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
    digits = FirstTwelveDigits(scaled);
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
  std::string text = negative ? "-" : "";
  if (e < 0) {
    text += '0';
  } else {
    for (int i = 0; i <= e; ++i) text += digitAt(i);
  }
  if (d > 0) {
    text += '.';
    for (int j = 1; j <= d; ++j) text += digitAt(e + j);
  }
  if (decimals == 255) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}
