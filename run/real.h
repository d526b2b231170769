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

// The C library's round, frexp and ldexp, and powl of ten, for every
// double, to the bit: korvel needs nothing else of the maths library, and
// loading that library costs a short run more than these do. The tests
// hold each against the library's own.
// x rounded to the nearest whole number, halves away from zero.
double RoundHalfAway(double x);
// x = f x 2^e with f in [0.5, 1) (0, an infinity or a NaN as it is, e 0).
double SplitBinary(double x, int* e);
// x x 2^e, rounded once.
double ScaleBinary(double x, int e);
// 10^e as a long double, for e from -323 to -23 and from 23 to 308.
long double PowerOfTenLong(int e);

// +0 for either zero.
inline Real NoNegativeZero(double x) { return x == 0.0 ? 0.0 : x; }
