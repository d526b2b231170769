// run/real.cc
#include "run/real.h"

#include <cmath>

Real Round40(double x, double beyond) {
  if (x == 0.0 || !std::isfinite(x)) return NoNegativeZero(x);
  int exponent;
  double fraction = std::frexp(std::fabs(x), &exponent);      // [0.5, 1)
  double scaled = std::ldexp(fraction, RealSignificandBits);  // exact
  double whole = std::floor(scaled);
  double rest = scaled - whole;  // exact: the bits beyond the 40th
  bool up;
  if (rest != 0.5) {
    up = rest > 0.5;
  } else {
    // On a half: the exact value beyond x decides; a true half goes away
    // from zero.
    bool awayFromZero = x > 0 ? beyond >= 0.0 : beyond <= 0.0;
    up = awayFromZero;
  }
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
