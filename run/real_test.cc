// run/real_test.cc
#include "run/real.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/wide_integer.h"

namespace {

// Wide enough for the exact products and sums of two doubles.
typedef TestUint128 Wide;

int BitLength(Wide v) {
  int n = 0;
  while (v != 0) {
    v >>= 1;
    ++n;
  }
  return n;
}

// (n / d) x 2^e rounded once to 40 bits, halves away from zero, with the
// sign given; n and d below 2^86 so that the scaling stays in 128 bits.
double Round40Exact(bool negative, Wide n, Wide d, int e) {
  if (n == 0) return 0.0;
  // Scale so that the quotient has exactly 40 bits.
  int shift = 40 - (BitLength(n) - BitLength(d));
  while (shift > 0) {
    n <<= 1;
    --shift;
    --e;
  }
  while (shift < 0) {
    d <<= 1;
    ++shift;
    ++e;
  }
  while (n / d >= (Wide{1} << 40)) {
    d <<= 1;
    ++e;
  }
  while (n / d < (Wide{1} << 39)) {
    n <<= 1;
    --e;
  }
  Wide q = n / d, r = n % d;
  if (2 * r >= d) ++q;
  double m = std::ldexp(static_cast<double>(static_cast<uint64_t>(q)), e);
  return negative ? -m : m;
}

// A double as sign, integer significand and power of two.
struct Parts {
  bool negative;
  uint64_t significand;
  int exponent;
};

Parts Split(double x) {
  int e;
  double f = std::frexp(std::fabs(x), &e);
  return {x < 0, static_cast<uint64_t>(std::ldexp(f, 53)), e - 53};
}

// A random value with a 40-bit significand and an exponent near `scale`.
double Random40(std::mt19937_64& random, int scale) {
  uint64_t m = (uint64_t{1} << 39) | (random() % (uint64_t{1} << 39));
  double v = std::ldexp(static_cast<double>(m),
                        scale - 40 + static_cast<int>(random() % 9) - 4);
  return random() % 2 == 0 ? -v : v;
}

}  // namespace

TEST(Round40, HalvesAndTheBeyondTieBreaker) {
  const double half = 1.0 + 0x1p-40;  // between 1 and 1 + 2^-39
  struct Case {
    double x, beyond, expected;
  } cases[] = {
      {half, 0.0, 1.0 + 0x1p-39},  // a true half goes away from zero
      {-half, 0.0, -1.0 - 0x1p-39},
      {1.0 + 0x1p-38 + 0x1p-40, 0.0, 1.0 + 0x1p-38 + 0x1p-39},  // not to even
      {half, -1e-30, 1.0},  // the exact value is below
      {half, 1e-30, 1.0 + 0x1p-39},
      {-half, 1e-30, -1.0},  // exact value nearer zero
      {-half, -1e-30, -1.0 - 0x1p-39},
      {1.0 + 0x1p-41, 1.0, 1.0},  // not a half: beyond decides nothing
      {1.0 + 0x1p-41 + 0x1p-40, -1.0, 1.0 + 0x1p-39},
      {1.0, 0.0, 1.0},
      {0.1, 0.0, 0x1.999999999ap-4},
      {549755813888.5, 0.0, 549755813889.0},
      {1099511627775.5, 0.0, 1099511627776.0},  // carry into a new binade
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(c.expected, Round40(c.x, c.beyond));
  }
}

TEST(Round40, NoNegativeZero) {
  EXPECT_FALSE(std::signbit(Round40(-0.0)));
  EXPECT_FALSE(std::signbit(Round40(-0.0, -1.0)));
  EXPECT_FALSE(std::signbit(NoNegativeZero(-0.0)));
  EXPECT_EQ(-2.0, NoNegativeZero(-2.0));
}

// Rounding up out of the kept bits raises the exponent; the largest
// double rounds up to infinity.
TEST(Round40, CarryAndTheEdgesOfTheRange) {
  struct Case {
    double x;
    double rounded;
  } cases[] = {
      {std::nextafter(2.0, 0.0), 2.0},
      {-std::nextafter(2.0, 0.0), -2.0},
      {std::ldexp(0x1ffffffffff000p0, -52), 2.0},  // a half: away from zero
      {std::ldexp(0x1fffffffffefffp0, -52), std::ldexp(0xffffffffffp0, -39)},
      // Subnormal: 40 significant bits are more than such a value has.
      {std::ldexp(1.0, -1074), std::ldexp(1.0, -1074)},
      {std::ldexp(0x1fffp0, -1074), std::ldexp(0x1fffp0, -1074)},
      {std::numeric_limits<double>::max(), HUGE_VAL},
      {HUGE_VAL, HUGE_VAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(c.rounded, Round40(c.x));
  }
}

TEST(Round40, MatchesIntegerRoundingOfRandomDoubles) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = (uint64_t{1} << 52) | (random() % (uint64_t{1} << 52));
    // Every fourth value sits on a half: the 13 dropped bits 1000000000000.
    if (i % 4 == 0) bits = (bits & ~uint64_t{0x1fff}) | 0x1000;
    int e = static_cast<int>(random() % 200) - 100;
    double x = std::ldexp(static_cast<double>(bits), e);
    if (random() % 2 == 0) x = -x;
    SCOPED_TRACE(x);
    Parts p = Split(x);
    ASSERT_EQ(bits, p.significand);
    EXPECT_EQ(Round40Exact(p.negative, p.significand, 1, p.exponent),
              Round40(x));
    // A rounded value stays as it is.
    EXPECT_EQ(Round40(x), Round40(Round40(x)));
  }
}

TEST(Add40, RoundsTheExactSumOnce) {
  // 1 + b is just below the half 1 + 2^-40, but its double is the half.
  const double b = 0x1.fffffffffffffp-41;
  EXPECT_EQ(1.0, Add40(1.0, b));
  EXPECT_EQ(1.0 + 0x1p-39, Round40(1.0 + b));  // rounding twice is wrong
  EXPECT_EQ(-1.0, Add40(-1.0, -b));
  EXPECT_EQ(1.0 + 0x1p-39, Add40(1.0, 0x1p-40));  // a true half

  // Below 1 the 40-bit step is 2^-40: 1 - 2^-41 is a half, going to 1.
  EXPECT_EQ(1.0, Add40(1.0, -0x1p-41));
  const double c = -0x1.0000000000001p-41;  // a little more than 2^-41
  EXPECT_EQ(1.0 - 0x1p-40, Add40(1.0, c));
  EXPECT_EQ(1.0, Round40(1.0 + c));
}

TEST(Add40, SumWithOneOfTinyValues) {
  struct Case {
    double tiny, expected;
  } cases[] = {
      {1e-20, 1.0},
      {-1e-20, 1.0},
      {0x1p-41, 1.0},
      {0x1p-40, 1.0 + 0x1p-39},
      {0x1p-39, 1.0 + 0x1p-39},
      {1e-300, 1.0},
      {0x1p-40 + 0x1p-90, 1.0 + 0x1p-39},
      {-0x1p-42, 1.0},
      {-0x1p-40, 1.0 - 0x1p-40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tiny);
    EXPECT_EQ(c.expected, Add40(1.0, c.tiny));
    EXPECT_EQ(c.expected, Add40(c.tiny, 1.0));
  }
}

TEST(Add40, NoNegativeZero) {
  EXPECT_FALSE(std::signbit(Add40(-1.5, 1.5)));
  EXPECT_FALSE(std::signbit(Add40(-0.0, -0.0)));
  EXPECT_FALSE(std::signbit(Add40(1.5, -1.5)));
}

TEST(Add40, MatchesTheExactSumOfRandom40BitValues) {
  std::mt19937_64 random(2);
  for (int i = 0; i < 20000; ++i) {
    double a = Random40(random, 0);
    double b = Random40(random, -static_cast<int>(random() % 60));
    SCOPED_TRACE(::testing::Message() << std::hexfloat << a << " + " << b);
    Parts pa = Split(a), pb = Split(b);
    int low = std::min(pa.exponent, pb.exponent);
    // Exact integers at the smaller exponent; at most 53 + 70 bits. The
    // sum's magnitude and sign: of the larger when the signs differ.
    Wide sa = Wide{pa.significand} << (pa.exponent - low);
    Wide sb = Wide{pb.significand} << (pb.exponent - low);
    bool negative = sa >= sb ? pa.negative : pb.negative;
    Wide sum = pa.negative == pb.negative ? sa + sb
               : sa >= sb                 ? sa - sb
                                          : sb - sa;
    double expected = Round40Exact(negative && sum != 0, sum, 1, low);
    EXPECT_EQ(expected, Add40(a, b));
  }
}

TEST(Mul40, RoundsTheExactProductOnce) {
  // (1 + 2^-20)^2 = 1 + 2^-19 + 2^-40: a half, away from zero.
  EXPECT_EQ(1.0 + 0x1p-19 + 0x1p-39, Mul40(1.0 + 0x1p-20, 1.0 + 0x1p-20));
  EXPECT_EQ(-1.0 - 0x1p-19 - 0x1p-39, Mul40(-1.0 - 0x1p-20, 1.0 + 0x1p-20));
  EXPECT_FALSE(std::signbit(Mul40(-1.0, 0.0)));
  EXPECT_FALSE(std::signbit(Mul40(0.0, -3.0)));
}

TEST(Mul40, MatchesTheExactProductOfRandom40BitValues) {
  std::mt19937_64 random(3);
  for (int i = 0; i < 20000; ++i) {
    double a = Random40(random, 10);
    double b = Random40(random, -10);
    SCOPED_TRACE(::testing::Message() << std::hexfloat << a << " * " << b);
    Parts pa = Split(a), pb = Split(b);
    Wide product = Wide{pa.significand} * pb.significand;  // 106 bits
    double expected = Round40Exact(pa.negative != pb.negative, product, 1,
                                   pa.exponent + pb.exponent);
    EXPECT_EQ(expected, Mul40(a, b));
  }
}

TEST(Div40, MatchesTheExactQuotientOfRandom40BitValues) {
  std::mt19937_64 random(4);
  for (int i = 0; i < 20000; ++i) {
    double a = Random40(random, 5);
    double b = Random40(random, 2);
    SCOPED_TRACE(::testing::Message() << std::hexfloat << a << " / " << b);
    Parts pa = Split(a), pb = Split(b);
    double expected =
        Round40Exact(pa.negative != pb.negative, Wide{pa.significand},
                     Wide{pb.significand}, pa.exponent - pb.exponent);
    EXPECT_EQ(expected, Div40(a, b));
  }
  // Small whole numbers, as in the shares of a game's rows.
  for (int a = -300; a <= 300; ++a) {
    for (int b = 1; b <= 300; b += 7) {
      SCOPED_TRACE(::testing::Message() << a << " / " << b);
      EXPECT_EQ(Round40Exact(a < 0, Wide{static_cast<uint64_t>(a < 0 ? -a : a)},
                             Wide{static_cast<uint64_t>(b)}, 0),
                Div40(a, b));
      EXPECT_EQ(Div40(-a, b), Div40(a, -b));
    }
  }
  EXPECT_FALSE(std::signbit(Div40(-0.0, 5.0)));
  EXPECT_FALSE(std::signbit(Div40(0.0, -5.0)));
}

TEST(Div40, ShareOf21In40IsJustBelow52AndAHalf) {
  // A share divides first and multiplies by 100 after, each step rounded
  // to 40 bits: 21/40 rounds down, and so the share lies below 52.5,
  // where plain doubles give exactly 52.5.
  Real q = Div40(21, 40);
  EXPECT_EQ(0x1.0cccccccccp-1, q);
  EXPECT_LT(q, 0.525);
  Real share = Mul40(q, 100);
  EXPECT_EQ(0x1.a3fffffffep+5, share);
  EXPECT_LT(share, 52.5);
  EXPECT_EQ(52.5, 21.0 / 40.0 * 100.0);
}

namespace {

uint64_t BitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Doubles about every edge of the maths library's functions: zeros,
// halves and whole numbers about 2^52, the least and greatest normals,
// subnormals, infinities, a NaN, and doubles of every exponent.
std::vector<double> EdgeDoubles() {
  std::vector<double> v = {0.0,
                           0.5,
                           0.49999999999999994,
                           1.5,
                           2.5,
                           0x1p52 - 0.5,
                           0x1p52 + 1,
                           0x1p53,
                           0x1p-1022,
                           0x1p-1074,
                           0x1.fffffffffffffp-1023,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(7);
  for (int i = 0; i < 4000; ++i) {
    uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    v.push_back(x);
  }
  for (int e = -1074; e <= 1023; e += 7) {
    v.push_back(std::ldexp(1.0, e));
    v.push_back(std::ldexp(1.0 + std::ldexp(1.0, -40), e));
    v.push_back(std::ldexp(0x1.5555555555555p0, e));
  }
  size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

// The 40-bit operations as they were made with the library's fma.
Real Mul40ByFma(Real a, Real b) {
  double p = a * b;
  return Round40(p, std::fma(a, b, -p));
}
Real Div40ByFma(Real a, Real b) {
  double q = a / b;
  double remainder = std::fma(-q, b, a);
  return Round40(q, b > 0 ? remainder : -remainder);
}

}  // namespace

TEST(MathsLibrary, OwnFunctionsGiveTheLibrarysBits) {
  std::vector<double> edges = EdgeDoubles();
  for (double x : edges) {
    SCOPED_TRACE(x);
    ASSERT_EQ(BitsOf(std::round(x)), BitsOf(RoundHalfAway(x)));
    int e = 0;
    int libraryE = 0;
    double f = SplitBinary(x, &e);
    double libraryF = std::frexp(x, &libraryE);
    ASSERT_EQ(BitsOf(libraryF), BitsOf(f));
    if (std::isfinite(x)) {
      ASSERT_EQ(libraryE, e);
    }
    for (int k : {-2200, -1100, -1075, -1074, -1060, -1023, -1022, -54, -1, 0,
                  1, 53, 1023, 1024, 2100})
      ASSERT_EQ(BitsOf(std::ldexp(x, k)), BitsOf(ScaleBinary(x, k))) << k;
  }
}

TEST(MathsLibrary, PowersOfTenAreThoseOfPowl) {
  // The table holds the x87 extended values of amd64's powl; elsewhere
  // (arm64's 113-bit long double, armhf's 53-bit one) the library's powl
  // rounds to other bits, and the table's exact values serve as they are.
  if (LDBL_MANT_DIG != 64)
    GTEST_SKIP() << "long double has " << LDBL_MANT_DIG
                 << " bits here, not the x87's 64 that the table holds";
  // Under an emulator (valgrind's) long double arithmetic may be done in
  // 64 bits, and the library's powl is then no reference.
  volatile long double one = 1.0L;
  volatile long double tiny = 0x1p-63L;
  if (one + tiny == one) GTEST_SKIP() << "long double is not extended here";
  for (int e = -323; e <= 308; ++e) {
    if (e == -22) e = 23;
    long double power = PowerOfTenLong(e);
    long double library = std::pow(10.0L, e);
    ASSERT_EQ(0, std::memcmp(&library, &power, 10)) << e;
  }
}

TEST(MathsLibrary, TheFortyBitOperationsRoundAsWithTheLibrarysFma) {
  // Pairs of edge doubles, and pairs whose product or quotient lies on a
  // 40-bit half, next to one, or in the subnormal range.
  std::vector<double> edges = EdgeDoubles();
  std::mt19937_64 random(8);
  auto check = [](double a, double b) {
    SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
    ASSERT_EQ(BitsOf(Mul40ByFma(a, b)), BitsOf(Mul40(a, b)));
    if (b != 0) {
      ASSERT_EQ(BitsOf(Div40ByFma(a, b)), BitsOf(Div40(a, b)));
    }
  };
  // A 40-bit a by an odd 14-bit b whose exact product of 54 bits lies 1
  // below a 40-bit half: the double product rounds onto the half, and
  // only the product's error takes it down. Such a b is beyond the exact
  // products of a factor of 13 bits.
  for (uint64_t b = 8193; b < 16384; b += 2) {
    uint64_t inverse = b;  // of b modulo 2^64, by Newton's steps
    for (int step = 0; step < 5; ++step) inverse *= 2 - b * inverse;
    uint64_t low = (8191 * inverse) & 16383;
    double a = static_cast<double>((uint64_t{1} << 40) - 16384 + low);
    check(a, static_cast<double>(b));
    check(-a, std::ldexp(static_cast<double>(b), -1100));  // subnormal
    if (HasFatalFailure()) return;
  }
  for (int i = 0; i < 200000; ++i) {
    double a = edges[static_cast<size_t>(random() % edges.size())];
    double b = edges[static_cast<size_t>(random() % edges.size())];
    check(a, b);
    // A 40-bit number and a small odd factor put the product near a half.
    double m = std::ldexp(static_cast<double>((random() >> 25) | 1),
                          static_cast<int>(random() % 2100) - 1100);
    double k = static_cast<double>(random() % 64 * 2 + 1);
    check(m, k);
    check(m * k, k);
    check(m, 1.0 / k);
    // Factors of 1 to 14 bits: an exact product up to 13, and beyond.
    check(m, static_cast<double>(random() % 16384 + 1));
    check(-m, std::ldexp(static_cast<double>(random() % 16384 + 1),
                         static_cast<int>(random() % 64) - 32));
    if (HasFatalFailure()) return;
  }
}
