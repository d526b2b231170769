// run/real_text_test.cc
#include "run/real_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "run/number_text.h"
#include "run/real.h"
#include "tests/wide_integer.h"

namespace {

typedef TestUint128 Uint128;

// A real of korvel as a game file gives it: the text read by the real
// text form, rounded once to 40 bits.
Real FromText(const std::string& text) {
  Real value = 0;
  EXPECT_TRUE(ParseRealText(text, &value)) << text;
  return value;
}

TEST(RealText, NoDecimals) {
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"0", "0"},
      {"7.142857", "7"},
      {"12.5", "13"},
      {"100", "100"},
      {"0.49", "0"},
      {"0.5", "1"},
      {"9.5", "10"},
      {"2.5", "3"},
      {"62.5", "63"},
      // Halves whose scaled value is not exact go by its 40-bit rounding:
      // 10.5 / 10 lies just below 1.05, 64.5 / 100 * 10 just above 6.45.
      {"10.5", "10"},
      {"64.5", "65"},
      {"99.5", "99"},
      {"-2.5", "-3"},
      {"-0.5", "-1"},
      // Nothing but zero remains, and the sign is still written.
      {"-0.3", "-0"},
      {"-0.49", "-0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.text, RealText(FromText(c.value), 0));
  }
}

TEST(RealText, ZeroIsNeverNegative) {
  for (uint8_t decimals : {uint8_t{0}, uint8_t{2}, uint8_t{255}}) {
    SCOPED_TRACE(int{decimals});
    std::string zero = decimals == 2 ? "0.00" : "0";
    EXPECT_EQ(zero, RealText(0.0, decimals));
    EXPECT_EQ(zero, RealText(-0.0, decimals));
    EXPECT_EQ(zero, RealText(FromText("-0"), decimals));
  }
}

TEST(RealText, Decimals) {
  struct Case {
    const char* value;
    uint8_t decimals;
    const char* text;
  } cases[] = {
      {"0.125", 2, "0.13"},
      {"0.0625", 2, "0.06"},
      {"7.142857", 3, "7.143"},
      {"100", 2, "100.00"},
      {"0.001", 2, "0.00"},
      {"-0.001", 2, "-0.00"},
      {"0.005", 2, "0.01"},
      // 255 drops the trailing zeros, then a trailing point.
      {"0.25", 255, "0.25"},
      {"3", 255, "3"},
      {"12.5", 255, "12.5"},
      {"100", 255, "100"},
      {"-0.001", 255, "-0.001"},
      {"-1e-12", 255, "-0"},
      // Only 11 significant digits ever appear.
      {"3.14159265358979", 11, "3.14159265360"},
      {"0.123456789012", 11, "0.12345678901"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " with " + std::to_string(c.decimals));
    EXPECT_EQ(c.text, RealText(FromText(c.value), c.decimals));
  }
}

TEST(RealText, DecimalsTwelveTo254ActAsEleven) {
  for (const char* value : {"0.123456789012", "12.5", "-3.14159265358979"}) {
    Real v = FromText(value);
    std::string eleven = RealText(v, 11);
    for (int decimals : {12, 13, 100, 200, 254}) {
      SCOPED_TRACE(std::string(value) + " with " + std::to_string(decimals));
      EXPECT_EQ(eleven, RealText(v, static_cast<uint8_t>(decimals)));
    }
  }
  EXPECT_EQ("12.50000000000", RealText(FromText("12.5"), 12));
}

TEST(RealText, ElevenDigitsThenZeros) {
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"100000000000", "100000000000"},
      {"123456789019", "123456789020"},
      // The carry out of the first of 11 kept digits.
      {"999999999999", "1000000000000"},
      {"1125899906842624", "1125899906800000"},  // 2^50
      {"123456789012345", "123456789010000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.text, RealText(FromText(c.value), 0));
  }
}

TEST(RealText, AnyValueGivesText) {
  const Real largest = std::ldexp(std::ldexp(1.0, 40) - 1, 87);  // ~1.7e38
  const Real smallest = std::ldexp(1.0, -128);                   // ~2.9e-39
  EXPECT_EQ("17014118346" + std::string(28, '0'), RealText(largest, 0));
  EXPECT_EQ("-17014118346" + std::string(28, '0') + ".00",
            RealText(-largest, 2));
  EXPECT_EQ("0.00000000000", RealText(smallest, 11));
  EXPECT_EQ("-0", RealText(-smallest, 255));
  EXPECT_EQ("0", RealText(std::ldexp(1.0, -127), 0));
}

// An independent exact RealText, straight from the rules, on integers: a
// real is an integer significand times a power of two; the scaling by 10^E
// is a quotient of integers rounded once to 40 bits; the digits come by
// long division.

// A value significand x 2^exponent.
struct Binary {
  Uint128 significand = 0;
  int exponent = 0;
};

Uint128 PowerOfTen(int n) {
  Uint128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

int BitLength(Uint128 x) {
  int n = 0;
  for (; x != 0; x >>= 1) ++n;
  return n;
}

// numerator / denominator x 2^exponent rounded to 40 significant bits, a
// half going up. `beyondHalf`, when given, receives where the exact value
// lies from the nearest 40-bit half, in units of the 40th bit: 0 on a
// half, negative below it, -0.5 or 0.5 on a 40-bit value.
Binary RoundTo40Bits(Uint128 numerator, Uint128 denominator, int exponent,
                     double* beyondHalf = nullptr) {
  int shift = 40 - (BitLength(numerator) - BitLength(denominator));
  for (;;) {
    Uint128 n = shift >= 0 ? numerator << shift : numerator;
    Uint128 d = shift >= 0 ? denominator : denominator << -shift;
    Uint128 q = n / d;
    if (q >= Uint128{1} << 40) {
      --shift;
      continue;
    }
    if (q < Uint128{1} << 39) {
      ++shift;
      continue;
    }
    Uint128 r = n % d;
    if (beyondHalf != nullptr) {
      Uint128 twice = 2 * r;
      double gap = static_cast<double>(twice >= d ? twice - d : d - twice) /
                   static_cast<double>(d) / 2;
      *beyondHalf = twice >= d ? gap : -gap;
    }
    if (2 * r >= d) ++q;
    return {q, exponent - shift};
  }
}

// The exact integer significand and power of two of a double.
Binary Decompose(double magnitude) {
  int n;
  double f = std::frexp(magnitude, &n);
  return {Uint128{static_cast<uint64_t>(std::ldexp(f, 53))}, n - 53};
}

int FloorDiv(int a, int b) {
  int q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The power of ten E, from n with 2^(n-1) <= magnitude < 2^n.
int PowerOfTenOf(double magnitude) {
  int n;
  std::frexp(magnitude, &n);
  int e = FloorDiv(77 * n + 5, 256);
  return e == -39 ? -38 : e;
}

// The magnitude over 10^e (times 10^-e for e < 0), rounded to 40 bits.
Binary ScaleExactly(double magnitude, int e, double* beyondHalf = nullptr) {
  Binary m = Decompose(magnitude);
  if (e >= 0)
    return RoundTo40Bits(m.significand, PowerOfTen(e), m.exponent, beyondHalf);
  return RoundTo40Bits(m.significand * PowerOfTen(-e), 1, m.exponent,
                       beyondHalf);
}

bool BelowOne(const Binary& b) {
  if (b.exponent >= 0) return false;
  if (-b.exponent >= 64) return true;
  return b.significand < (Uint128{1} << -b.exponent);
}

std::string Decimal(Uint128 v) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return s;
}

// The scaling for a magnitude whose power of ten E lies between -9 and 9:
// E and the first twelve digits of the scaled value, cut.
struct ScaledDigits {
  int e = 0;
  int digits[12] = {};
  bool inRange = true;
};

ScaledDigits ExactScaledDigits(double magnitude) {
  ScaledDigits s;
  if (magnitude == 0) return s;
  s.e = PowerOfTenOf(magnitude);
  Binary scaled = ScaleExactly(magnitude, s.e);
  if (BelowOne(scaled)) {
    scaled = RoundTo40Bits(scaled.significand * 10, 1, scaled.exponent);
    s.e -= 1;
  }
  if (scaled.exponent >= 0 || scaled.exponent < -100) {
    s.inRange = false;
    return s;
  }
  // Long division of the significand by 2^-exponent, twelve digits.
  Uint128 divisor = Uint128{1} << -scaled.exponent;
  Uint128 rest = scaled.significand;
  for (int& digit : s.digits) {
    digit = static_cast<int>(rest / divisor);
    rest = rest % divisor * 10;
  }
  s.inRange = s.digits[0] >= 1 && s.digits[0] <= 9;
  return s;
}

// The kept digits, their rounding and the text.
std::string ExactText(bool negative, const ScaledDigits& s, int decimals) {
  if (!s.inRange) return "scaled value out of range";
  int d = decimals > 11 ? 11 : decimals;
  int k = s.e + 1 + d < 11 ? s.e + 1 + d : 11;
  // The kept digits, rounded at the next one, stand for kept x
  // 10^(E + 1 - k), that is kept x 10^(E + 1 + d - k) units of 10^-d. A
  // carry out of the first digit simply gives 10^k.
  Uint128 units = 0;
  if (k >= 0) {
    for (int i = 0; i < k; ++i) units = units * 10 + s.digits[i];
    if (s.digits[k] >= 5) ++units;
    units *= PowerOfTen(s.e + 1 + d - k);
  }
  Uint128 one = PowerOfTen(d);
  std::string text = negative ? "-" : "";
  text += Decimal(units / one);
  if (d > 0) {
    std::string fraction = Decimal(units % one);
    text += "." + std::string(d - fraction.size(), '0') + fraction;
  }
  if (decimals == 255) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string ExactRealText(double value, int decimals) {
  return ExactText(value < 0, ExactScaledDigits(std::fabs(value)), decimals);
}

// The 40-bit value `steps` units of the 40th bit away from a positive v.
double Step40(double v, int steps) {
  for (; steps > 0; --steps) {
    int n;
    std::frexp(v, &n);
    v += std::ldexp(1.0, n - 40);
  }
  for (; steps < 0; ++steps) {
    int n;
    double f = std::frexp(v, &n);
    v -= std::ldexp(1.0, f == 0.5 ? n - 41 : n - 40);
  }
  return v;
}

bool PowerOfTenBelowTen(double magnitude) {
  int e = PowerOfTenOf(magnitude);
  return e > -10 && e < 10;
}

uint64_t FivePower(int n) {
  uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 5;
  return p;
}

// base^exponent modulo m (m below 2^32).
uint64_t PowerMod(uint64_t base, int exponent, uint64_t m) {
  uint64_t r = 1 % m;
  for (int i = 0; i < exponent; ++i) r = r * (base % m) % m;
  return r;
}

// The inverse of an odd number modulo 2^64, by Newton's iteration.
uint64_t InverseModTwoPower64(uint64_t odd) {
  uint64_t x = odd;  // right in the low 3 bits
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}

// The shift t with 2^39 <= S x 2^t / 10^e < 2^40, for e >= 0.
int QuotientShift(uint64_t s, int e) {
  int t = 0;
  while ((Uint128{s} << t) / PowerOfTen(e) < Uint128{1} << 39) ++t;
  return t;
}

// Random 40-bit values with |E| below 10, and the values where the rules
// are easiest to get wrong: halves of every digit position, their 40-bit
// neighbours, and values whose scaled value lies on or next to a 40-bit
// half.
std::vector<double> PropertyValues() {
  std::mt19937_64 random(20240611);
  auto uniform = [&](uint64_t low, uint64_t high) {
    return std::uniform_int_distribution<uint64_t>(low, high)(random);
  };
  auto below = [&](int digits) {  // 0 to 10^digits - 1
    return uniform(0, static_cast<uint64_t>(PowerOfTen(digits)) - 1);
  };
  const uint64_t low40 = uint64_t{1} << 39, high40 = (uint64_t{1} << 40) - 1;
  // 2^(n-1) <= v < 2^n gives |E| below 10 for n from -29 to 33.
  auto anyN = [&] { return static_cast<int>(uniform(0, 62)) - 29; };
  std::vector<double> values;
  auto addWithNeighbours = [&](double v) {
    for (int steps = -2; steps <= 2; ++steps) {
      double w = Step40(v, steps);
      if (PowerOfTenBelowTen(w)) values.push_back(w);
    }
  };

  // Any 40-bit significand, at every binary exponent with |E| below 10.
  for (int i = 0; i < 20000; ++i) {
    values.push_back(
        std::ldexp(static_cast<double>(uniform(low40, high40)), anyN() - 40));
  }
  // k + 0.5, exact.
  for (int i = 0; i < 2000; ++i) {
    uint64_t k = below(static_cast<int>(uniform(0, 9)));
    addWithNeighbours(static_cast<double>(k) + 0.5);
  }
  // (2M + 1) / 2 x 10^-j (such as k / 100 + 0.005): a 5 at every digit
  // position up to the twelfth, rounded to 40 bits.
  for (int i = 0; i < 4000; ++i) {
    Uint128 numerator =
        2 * Uint128{below(static_cast<int>(uniform(0, 11)))} + 1;
    Uint128 denominator = 2;
    int j = static_cast<int>(uniform(0, 18)) - 7;
    if (j >= 0) denominator *= PowerOfTen(j);
    if (j < 0) numerator *= PowerOfTen(-j);
    Binary b = RoundTo40Bits(numerator, denominator, 0);
    double v = std::ldexp(static_cast<double>(b.significand), b.exponent);
    if (PowerOfTenBelowTen(v)) addWithNeighbours(v);
  }
  // Scaled values exactly on a 40-bit half: for E = -j the scaled value is
  // S x 5^j times a power of two, and since 5^j is odd its bits beyond the
  // 40th are a lone 1 when the low b bits of S are (b being the number of
  // bits of S x 5^j beyond 40).
  for (int i = 0; i < 2000; ++i) {
    int n = anyN();
    int e = PowerOfTenOf(std::ldexp(1.0, n - 1));
    if (e >= 0) continue;
    uint64_t s = uniform(low40, high40);
    int b = BitLength(Uint128{s} * FivePower(-e)) - 40;
    s = (s >> b << b) | (uint64_t{1} << (b - 1));
    double v = std::ldexp(static_cast<double>(s), n - 40);
    double beyondHalf;
    ScaleExactly(v, e, &beyondHalf);
    if (beyondHalf == 0) values.push_back(v);
  }
  // Scaled values less than 2^-14 units of the 40th bit from a half, on
  // either side: a quotient or product rounded to double lands on the
  // half, and rounding that to 40 bits rounds twice. This needs |E| of 6
  // or more; S is solved from the wanted remainder, modulo 5^E for a
  // quotient, modulo 2^b for a product.
  for (int i = 0; i < 8000; ++i) {
    int e = static_cast<int>(uniform(6, 9));
    bool underHalf = uniform(0, 1) == 0;
    bool quotient = uniform(0, 1) == 0;
    if (!quotient) e = -e;
    std::vector<int> ns;
    for (int n = -29; n <= 33; ++n)
      if (PowerOfTenOf(std::ldexp(1.0, n - 1)) == e) ns.push_back(n);
    int n = ns[static_cast<size_t>(uniform(0, ns.size() - 1))];
    uint64_t s = uniform(low40, high40);
    if (quotient) {
      // S x 2^t over 10^E = 2^E x 5^E: the remainder is 2^E times
      // (S x 2^(t-E) mod 5^E), put next to 5^E / 2.
      uint64_t five = FivePower(e);
      int t = QuotientShift(s, e);
      uint64_t target = (five - 1) / 2 + (underHalf ? 0 : 1);
      uint64_t residue = target * PowerMod((five + 1) / 2, t - e, five) % five;
      s = s - s % five + residue;
    } else {
      int b = BitLength(Uint128{s} * FivePower(-e)) - 40;
      if (b < 15) continue;
      uint64_t mask = (uint64_t{1} << b) - 1;
      uint64_t offset = uniform(1, uint64_t{1} << (b - 15));
      uint64_t target =
          (uint64_t{1} << (b - 1)) + (underHalf ? -offset : offset);
      s = (s & ~mask) | (target * InverseModTwoPower64(FivePower(-e)) & mask);
    }
    double v = std::ldexp(static_cast<double>(s), n - 40);
    double beyondHalf;
    ScaleExactly(v, e, &beyondHalf);
    if (PowerOfTenOf(v) == e && beyondHalf != 0 &&
        std::fabs(beyondHalf) < 1.0 / 16384)
      values.push_back(v);
  }
  return values;
}

TEST(RealText, AgreesWithAnExactComputation) {
  // The oracle first reproduces the worked examples.
  ASSERT_EQ("10", ExactRealText(FromText("10.5"), 0));
  ASSERT_EQ("65", ExactRealText(FromText("64.5"), 0));
  ASSERT_EQ("99", ExactRealText(FromText("99.5"), 0));
  ASSERT_EQ("13", ExactRealText(FromText("12.5"), 0));
  ASSERT_EQ("-0", ExactRealText(FromText("-0.3"), 0));
  ASSERT_EQ("0.06", ExactRealText(FromText("0.0625"), 2));
  ASSERT_EQ("100", ExactRealText(FromText("100"), 255));

  std::vector<double> values = PropertyValues();
  ASSERT_GT(values.size(), 30000u);
  int failures = 0;
  for (size_t i = 0; i < values.size() && failures < 20; ++i) {
    ScaledDigits exact = ExactScaledDigits(values[i]);
    for (bool negative : {false, true}) {
      double v = negative ? -values[i] : values[i];
      for (int decimals = 0; decimals <= 12; ++decimals) {
        int dec = decimals == 12 ? 255 : decimals;
        std::string expected = ExactText(negative, exact, dec);
        std::string actual = RealText(v, static_cast<uint8_t>(dec));
        if (expected != actual) {
          char shown[40];
          std::snprintf(shown, sizeof shown, "%a", v);
          ADD_FAILURE() << "RealText(" << shown << ", " << dec << ") is "
                        << actual << ", the exact rules give " << expected;
          ++failures;
        }
      }
    }
  }
}

}  // namespace
