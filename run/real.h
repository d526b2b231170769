// run/real.h: korvel's real number.
#pragma once

// A real is a double that holds a value with a 40-bit significand, about
// 12 significant decimal digits, and never a negative zero. Each
// arithmetic result below is the exact result rounded once to 40 bits, to
// nearest, halves away from zero: rounding a double result again would
// round twice, and the texts of some halves depend on the difference.
using Real = double;

inline constexpr int RealSignificandBits = 40;

// `x` rounded to 40 significant bits. `beyond` tells where the exact value
// lies when x is itself a rounded result: its sign is that of (exact - x),
// 0 when x is exact. It only decides when x sits on a 40-bit half.
Real Round40(double x, double beyond = 0.0);

Real Add40(Real a, Real b);
Real Mul40(Real a, Real b);
// b must not be 0.
Real Div40(Real a, Real b);

// +0 for either zero.
inline Real NoNegativeZero(double x) { return x == 0.0 ? 0.0 : x; }
