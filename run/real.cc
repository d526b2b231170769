// run/real.cc
#include "run/real.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// A double has 53 significant bits; a real keeps the first 40 of them.
constexpr int DroppedBits = 53 - RealSignificandBits;
constexpr uint64_t DroppedMask = (uint64_t{1} << DroppedBits) - 1;
constexpr uint64_t Half = uint64_t{1} << (DroppedBits - 1);
constexpr uint64_t ExponentBits = uint64_t{0x7FF} << 52;

// The one half rule, for the bits past the 40th (`rest`) against a half
// of the 40th: past a half the magnitude goes up, short of it down; on a
// half the exact value beyond x decides, and a true half goes away from
// zero.
template <typename Bits>
bool MagnitudeUp(Bits rest, Bits half, double x, double beyond) {
  if (rest != half) return rest > half;
  return x > 0 ? beyond >= 0.0 : beyond <= 0.0;
}

}  // namespace

Real Round40(double x, double beyond) {
  // A normal double is rounded on its bits: the 13 below the 40 kept go,
  // and a carry out of the kept ones raises the exponent, as it must. A
  // subnormal one keeps fewer bits and takes the way below.
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  uint64_t exponentField = bits & ExponentBits;
  if (exponentField != 0 && exponentField != ExponentBits) {
    uint64_t dropped = bits & DroppedMask;
    bits -= dropped;
    if (MagnitudeUp(dropped, Half, x, beyond))
      bits += DroppedMask + 1;  // the sign bit is never reached
    double rounded;
    std::memcpy(&rounded, &bits, sizeof rounded);
    return rounded;
  }
  if (x == 0.0 || !std::isfinite(x)) return NoNegativeZero(x);
  int exponent;
  double fraction = std::frexp(std::fabs(x), &exponent);      // [0.5, 1)
  double scaled = std::ldexp(fraction, RealSignificandBits);  // exact
  double whole = std::floor(scaled);
  double rest = scaled - whole;  // exact: the bits beyond the 40th
  bool up = MagnitudeUp(rest, 0.5, x, beyond);
  double magnitude =
      std::ldexp(whole + (up ? 1.0 : 0.0), exponent - RealSignificandBits);
  return NoNegativeZero(x < 0 ? -magnitude : magnitude);
}

Real Add40(Real a, Real b) {
  // Two-sum: s + error is the exact sum.
  double s = a + b;
  double bv = s - a;
  double error = (a - (s - bv)) + (b - bv);
  return Round40(s, error);
}

Real Mul40(Real a, Real b) {
  double p = a * b;
  return Round40(p, std::fma(a, b, -p));
}

Real Div40(Real a, Real b) {
  double q = a / b;
  // a - q*b is exact; the exact quotient lies beyond q by that over b.
  double remainder = std::fma(-q, b, a);
  return Round40(q, b > 0 ? remainder : -remainder);
}
