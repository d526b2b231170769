// run/number_text_test.cc
#include "run/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// An unsigned whole number of any size, least significant limb first: the
// exact arithmetic that the real text form is checked against.
struct Big {
  std::vector<uint32_t> limbs;

  static Big Of(uint64_t v) {
    Big b;
    while (v != 0) {
      b.limbs.push_back(static_cast<uint32_t>(v));
      v >>= 32;
    }
    return b;
  }
  static Big FromDecimal(const std::string& digits) {
    Big b;
    for (char c : digits) {
      b.MultiplyAdd(10, static_cast<uint32_t>(c - '0'));
    }
    return b;
  }
  bool IsZero() const { return limbs.empty(); }
  void Trim() {
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }
  void MultiplyAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (uint32_t& l : limbs) {
      uint64_t v = uint64_t{l} * factor + carry;
      l = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
    Trim();
  }
  // Divides in place and gives the remainder.
  uint32_t DivideSmall(uint32_t divisor) {
    uint64_t rest = 0;
    for (size_t i = limbs.size(); i-- > 0;) {
      uint64_t v = (rest << 32) | limbs[i];
      limbs[i] = static_cast<uint32_t>(v / divisor);
      rest = v % divisor;
    }
    Trim();
    return static_cast<uint32_t>(rest);
  }
  Big Shifted(int bits) const {
    Big b;
    b.limbs.assign(static_cast<size_t>(bits / 32), 0);
    uint32_t carry = 0;
    int rest = bits % 32;
    for (uint32_t l : limbs) {
      b.limbs.push_back(rest == 0 ? l : (l << rest) | carry);
      carry = rest == 0 ? 0 : l >> (32 - rest);
    }
    if (carry != 0) b.limbs.push_back(carry);
    b.Trim();
    return b;
  }
  Big Times(uint64_t factor) const {
    Big lo = *this, hi = *this;
    lo.MultiplyAdd(static_cast<uint32_t>(factor), 0);
    hi.MultiplyAdd(static_cast<uint32_t>(factor >> 32), 0);
    return Add(lo, hi.Shifted(32));
  }
  static Big Add(const Big& a, const Big& b) {
    Big s;
    uint64_t carry = 0;
    for (size_t i = 0; i < std::max(a.limbs.size(), b.limbs.size()); ++i) {
      uint64_t v = carry;
      if (i < a.limbs.size()) v += a.limbs[i];
      if (i < b.limbs.size()) v += b.limbs[i];
      s.limbs.push_back(static_cast<uint32_t>(v));
      carry = v >> 32;
    }
    if (carry != 0) s.limbs.push_back(static_cast<uint32_t>(carry));
    s.Trim();
    return s;
  }
  // a - b for a >= b.
  static Big Subtract(const Big& a, const Big& b) {
    Big d = a;
    int64_t borrow = 0;
    for (size_t i = 0; i < d.limbs.size(); ++i) {
      int64_t v = int64_t{d.limbs[i]} - borrow -
                  (i < b.limbs.size() ? int64_t{b.limbs[i]} : 0);
      borrow = v < 0 ? 1 : 0;
      d.limbs[i] = static_cast<uint32_t>(v + (borrow << 32));
    }
    d.Trim();
    return d;
  }
  static int Compare(const Big& a, const Big& b) {
    if (a.limbs.size() != b.limbs.size())
      return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (size_t i = a.limbs.size(); i-- > 0;)
      if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
  }
  int BitLength() const {
    if (limbs.empty()) return 0;
    int bits = 32;
    while ((limbs.back() >> (bits - 1)) == 0) --bits;
    return static_cast<int>(limbs.size() - 1) * 32 + bits;
  }
  std::string Decimal() const {
    if (IsZero()) return "0";
    Big b = *this;
    std::string digits;
    while (!b.IsZero())
      digits.insert(0, 1, static_cast<char>('0' + b.DivideSmall(10)));
    return digits;
  }
};

Big PowerOf(uint32_t base, int n) {
  Big b = Big::Of(1);
  for (int i = 0; i < n; ++i) b.MultiplyAdd(base, 0);
  return b;
}

// M x 10^p rounded once to 40 significant bits, halves away from zero, as
// a positive double (exact: at most 41 bits and a moderate exponent).
// Found by a binary search for the 40-bit quotient, not by long division.
double ExactRound40(const std::string& digits, int p) {
  Big n = Big::FromDecimal(digits);
  if (n.IsZero()) return 0.0;
  if (p > 0) n = Big::FromDecimal(digits + std::string(p, '0'));
  Big d = PowerOf(10, p < 0 ? -p : 0);
  int e = n.BitLength() - d.BitLength() - 40;
  Big scaledN, scaledD;
  for (;;) {
    scaledN = e < 0 ? n.Shifted(-e) : n;
    scaledD = e > 0 ? d.Shifted(e) : d;
    if (Big::Compare(scaledN, scaledD.Shifted(40)) >= 0) {
      ++e;
    } else if (Big::Compare(scaledN, scaledD.Shifted(39)) < 0) {
      --e;
    } else {
      break;
    }
  }
  uint64_t lo = uint64_t{1} << 39, hi = (uint64_t{1} << 40) - 1;
  while (lo < hi) {  // the largest q with q x scaledD <= scaledN
    uint64_t mid = lo + (hi - lo + 1) / 2;
    if (Big::Compare(scaledD.Times(mid), scaledN) <= 0) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  Big rest = Big::Subtract(scaledN, scaledD.Times(lo));
  if (Big::Compare(rest.Shifted(1), scaledD) >= 0) ++lo;
  return std::ldexp(static_cast<double>(lo), e);
}

struct ParsedReal {
  bool ok;
  Real value;
};

ParsedReal Parse(const std::string& text) {
  Real value = -12345.0;
  bool ok = ParseRealText(text, &value);
  return {ok, value};
}

// What the form says a text with digits M, power p and a sign reads as.
void ExpectReads(const std::string& text, const std::string& digits, int p,
                 bool negative) {
  SCOPED_TRACE(text);
  double magnitude = ExactRound40(digits, p);
  ParsedReal r = Parse(text);
  if (magnitude >= 0x1p127) {
    EXPECT_FALSE(r.ok);
    return;
  }
  ASSERT_TRUE(r.ok);
  if (magnitude < 0x1p-128) magnitude = 0.0;
  EXPECT_EQ(negative && magnitude != 0 ? -magnitude : magnitude, r.value);
  EXPECT_FALSE(std::signbit(r.value) && r.value == 0.0);
}

TEST(IntText, WholeThirtyTwoBitRange) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {1000, "1000"},  // no separators, no fill
      {-1, "-1"},
      {-32768, "-32768"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},  // its magnitude is no int32_t
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.text, IntText(c.value));
  }
}

TEST(AddIntText, DecimalTextAfterWhatIsThere) {
  const int32_t values[] = {0,     1,     9,          10,        -1,
                            -9,    -10,   255,        -32768,    32767,
                            65535, 99999, 2147483647, INT32_MIN, -2147483647};
  for (int32_t v : values) {
    SCOPED_TRACE(v);
    ShortText text;
    text += "n=";
    AddIntText(v, &text);
    EXPECT_EQ("n=" + std::to_string(v), text.view());
    EXPECT_EQ(std::to_string(v), IntText(v));
  }
}

}  // namespace

TEST(TextToInt, Table) {
  struct Case {
    std::string text;
    int16_t value;
  } cases[] = {
      {"42", 42},        {"  42", 42},
      {"42 ", 0},        {"+42", 42},
      {"-$10", -16},     {"$ff", 255},
      {"65535", -1},     {"40000", -25536},
      {"70000", 4464},   {"2147483648", 0},
      {"4 2", 0},        {"42abc", 0},
      {"", 0},           {"   ", 0},
      {"\t42", 0},       {"-32768", -32768},
      {"-32769", 32767}, {"$FFFF8000", -32768},
      {"$FFFFFFFF", -1}, {"2147483647", -1},
      {"0042", 42},      {" -7", -7},
      {"+", 0},          {"-", 0},
      {"$", 0},          {"--1", 0},
      {"4.0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(c.value, TextToInt(c.text));
  }
}

TEST(ParseIntegerText, Table) {
  struct Case {
    std::string text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"+42", true, 42},
      {"-42", true, -42},
      {"2147483647", true, 2147483647},
      {"-2147483647", true, -2147483647},
      {"0000000000000000002147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483648", false, 0},
      {"4294967296", false, 0},
      {"99999999999999999999", false, 0},
      {"$FFFFFFFF", true, -1},
      {"-$10", true, -16},
      {"-$80000000", true, INT32_MIN},
      {"$80000000", true, INT32_MIN},
      {"$7FFFFFFF", true, INT32_MAX},
      {"-$FFFFFFFF", true, 1},
      {"$0000000000FFFFFFFF", true, -1},  // leading zeros are free
      {"$100000000", false, 0},           // nine significant digits
      {"$0", true, 0},
      {"-$0", true, 0},
      {"$ff", true, 255},
      {"$aBc", true, 0xabc},
      {"+$1", true, 1},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"+$", false, 0},
      {"-$", false, 0},
      {"$g", false, 0},
      {"$-1", false, 0},
      {"$$1", false, 0},
      {"0x10", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"+-1", false, 0},
      {"1e3", false, 0},
      {"1.0", false, 0},
      {"4 2", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    int32_t value = 777;
    EXPECT_EQ(c.ok, ParseIntegerText(c.text, &value));
    if (c.ok) {
      EXPECT_EQ(c.value, value);
    }
  }
}

TEST(ParseDigits, Table) {
  struct Case {
    std::string text;
    uint64_t limit;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", 0, true, 0},
      {"1", 0, false, 0},
      {"9", 8, false, 0},
      {"86400", 86400, true, 86400},
      {"86401", 86400, false, 0},
      {"000000000000000000060", 86400, true, 60},
      {std::string(300, '0') + "7", 9, true, 7},
      {"999999999", 999999999, true, 999999999},
      {"1000000000", 999999999, false, 0},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, false, 0},
      {"99999999999999999999", UINT64_MAX, false, 0},
      // Digits alone: a sign or a blank is ParseIntegerText's to take.
      {"", 100, false, 0},
      {"+1", 100, false, 0},
      {"1a", 100, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" up to " + std::to_string(c.limit));
    uint64_t value = 777;
    EXPECT_EQ(c.ok, ParseDigits(c.text, c.limit, &value));
    EXPECT_EQ(c.ok ? c.value : 777, value);
  }
}

TEST(ParseRealText, AcceptedForms) {
  struct Case {
    std::string text;
    Real value;
  } cases[] = {
      // 30205833333 x 10^-7 in 40 bits; the nearest double is another.
      {"3.0205833333E+03", 0x1.7992aaaa98p+11},
      {"3020.5833333", 0x1.7992aaaa98p+11},
      {"-1.5e2", -150.0},
      {".5", 0.5},
      {"5.", 5.0},
      {".", 0.0},
      {"-.", 0.0},
      {".E5", 0.0},
      {"+7", 7.0},
      {"00012.5000", 12.5},
      {"3020.5", 3020.5},
      {"1E$A", 1e10},
      {"1e+3", 1000.0},
      {"1E-0", 1.0},
      {"1E-3", 0x1.0624dd2f1ap-10},
      {"1E38", 0x1.2ced32a16ap+126},
      {"1.7E38", 0x1.ff933c78cep+126},
      // The exponent goes up to 63 either way, the magnitude stays small.
      {"0.000000000000000000000000001E63", 0x1.812f9cf792p+119},
      {".000000000000000000000000001E$3F", 0x1.812f9cf792p+119},
      {"1E-63", 0.0},
      {"1E-$3F", 0.0},
      // Just below 2^127 in 40 bits, and the edges of 2^-128.
      {"1.7014118346E38", 0x1.fffffffffap+126},
      {"2.93873587705572E-39", 0x1p-128},
      {"2.9387358770E-39", 0.0},
      // Halves of the 40th bit go away from zero; ulp 1 from 2^39 on.
      {"549755813888.5", 549755813889.0},
      {"549755813890.5", 549755813891.0},
      {"-549755813888.5", -549755813889.0},
      {"5497558138885E-1", 549755813889.0},
      {"0.5497558138885E12", 549755813889.0},
      {"549755813888.4999999999999999999999", 549755813888.0},
      {"549755813888.5000000000000000000001", 549755813889.0},
      // The nearest double is the half itself: no second rounding.
      {"549755813888.49999", 549755813888.0},
      {"-549755813888.49999", -549755813888.0},
      // 1 + 2^-40 exactly, and next to it.
      {"1.0000000000009094947017729282379150390625", 1.0 + 0x1p-39},
      {"1.00000000000090949470177292823791503906249999", 1.0},
      {"1.0000000000009094947017729282379150390625000001", 1.0 + 0x1p-39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedReal r = Parse(c.text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(c.value, r.value);
  }
}

TEST(ParseRealText, NegativeZeroReadsAsZero) {
  for (const char* text : {"-0", "-0.0", "-0E5", "-.", "-000.000E-63"}) {
    SCOPED_TRACE(text);
    ParsedReal r = Parse(text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(0.0, r.value);
    EXPECT_FALSE(std::signbit(r.value));
  }
  // So does a negative value too small to hold.
  ParsedReal r = Parse("-1E-60");
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(std::signbit(r.value));
}

TEST(ParseRealText, RejectedTexts) {
  const char* texts[] = {
      "1,5",
      "1E",
      "-",
      "+",
      "",
      "E5",
      "e",
      "1..5",
      "1.5.",
      "1E64",
      "1E-64",
      "1E+$40",
      "1e3.5",
      "1E 3",
      " 1",
      "1 ",
      "1E--3",
      "1E$",
      "1E+",
      "--1",
      "+-1",
      "1F3",
      "0x1",
      "inf",
      "nan",
      "1d3",
      "$10",
      "1E0x",
      // The exponent is checked, whatever the mantissa.
      "0.0000000000000000000000000001E64",
      // Magnitudes that round to 2^127 or more.
      "1.71E38",
      "1.70141183460469E38",
      "-1.70141183460469E38",
      "1.7014118346047E38",
      "1E39",
      "1E63",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Parse(text).ok);
  }
}

TEST(ParseRealText, TextsUpToAShortStringStayExact) {
  // A long fraction with the smallest exponent needs the widest exact
  // quotient; a long mantissa with the largest, the widest product.
  std::string tinyFraction = "." + std::string(232, '0') + "1e-63";
  EXPECT_TRUE(Parse(tinyFraction).ok);
  EXPECT_EQ(0.0, Parse(tinyFraction).value);  // far below 2^-128
  std::string longOne = "1." + std::string(250, '0') + "1";
  ASSERT_EQ(253u, longOne.size());
  EXPECT_EQ(1.0, Parse(longOne).value);
  std::string longHalf = "0.5" + std::string(251, '0') + "1";  // 255 bytes
  EXPECT_EQ(0.5, Parse(longHalf).value);
  std::string longWhole = std::string(60, '9') + "E-30";
  EXPECT_EQ(ExactRound40(std::string(60, '9'), -30), Parse(longWhole).value);
  // Longer than a short string: no number.
  EXPECT_FALSE(Parse("1." + std::string(254, '0')).ok);
}

TEST(ParseRealText, TheReferenceAgreesWithKnownValues) {
  // The exact computation the property test relies on.
  EXPECT_EQ(0x1.7992aaaa98p+11, ExactRound40("30205833333", -7));
  EXPECT_EQ(549755813889.0, ExactRound40("5497558138885", -1));
  EXPECT_EQ(0x1p127, ExactRound40("170141183460469", 24));
  EXPECT_EQ(1e10, ExactRound40("1", 10));
}

TEST(ParseRealText, SingleRoundingOfRandomTexts) {
  std::mt19937_64 random(40);
  auto below = [&](uint64_t n) { return random() % n; };
  for (int i = 0; i < 12000; ++i) {
    // Mantissas of 1 to 30 digits, leading zeros now and then.
    size_t length = 1 + static_cast<size_t>(below(30));
    std::string digits;
    for (size_t k = 0; k < length; ++k)
      digits += static_cast<char>(
          '0' + (k == 0 && below(4) != 0 ? 1 + below(9) : below(10)));
    size_t fraction = static_cast<size_t>(below(length + 1));
    int exponent = static_cast<int>(below(127)) - 63;
    bool negative = below(2) == 0;
    std::string text = negative ? "-" : (below(4) == 0 ? "+" : "");
    text += digits.substr(0, length - fraction);
    if (fraction > 0 || below(4) == 0) text += ".";
    text += digits.substr(length - fraction);
    if (exponent != 0 || below(2) == 0) {
      text += below(2) == 0 ? "E" : "e";
      text += std::to_string(exponent);
    }
    ExpectReads(text, digits, exponent - static_cast<int>(fraction), negative);
    if (HasFatalFailure()) return;
  }
}

TEST(ParseRealText, SingleRoundingOfPlainDecimals) {
  // The usual real: no exponent, a point somewhere, up to 25 digits, often
  // with trailing or leading zeros: on both sides of the limits of the
  // quick conversion (19 digits, 2^53, 10^22).
  std::mt19937_64 random(42);
  auto below = [&](uint64_t n) { return random() % n; };
  for (int i = 0; i < 12000; ++i) {
    size_t length = 1 + static_cast<size_t>(below(25));
    std::string digits;
    for (size_t k = 0; k < length; ++k)
      digits += static_cast<char>('0' + below(10));
    if (below(3) == 0)
      digits.replace(length - length / 3, std::string::npos, length / 3, '0');
    if (below(4) == 0) digits[0] = '0';
    size_t fraction = static_cast<size_t>(below(length + 1));
    bool negative = below(2) == 0;
    std::string text = negative ? "-" : "";
    text += digits.substr(0, length - fraction);
    if (fraction > 0 || below(2) == 0) text += ".";
    text += digits.substr(length - fraction);
    ExpectReads(text, digits, -static_cast<int>(fraction), negative);
    if (HasFatalFailure()) return;
  }
}

TEST(ParseRealText, SingleRoundingNextToHalves) {
  // An exact half of the 40th bit, (2q + 1) x 2^(b - 1), written out in
  // decimal, then the same with a last digit more or less far beyond.
  std::mt19937_64 random(41);
  for (int i = 0; i < 3000; ++i) {
    uint64_t q = (uint64_t{1} << 39) + random() % (uint64_t{1} << 39);
    int b = static_cast<int>(random() % 150) - 100;
    Big odd = Big::Of(2 * q + 1);
    Big digitsBig = odd;
    int p = 0;
    if (b - 1 >= 0) {
      digitsBig = odd.Shifted(b - 1);
    } else {
      int k = 1 - b;  // (2q + 1) / 2^k = (2q + 1) x 5^k / 10^k
      for (int j = 0; j < k; ++j) digitsBig.MultiplyAdd(5, 0);
      p = -k;
    }
    std::string half = digitsBig.Decimal();
    double down = std::ldexp(static_cast<double>(q), b);
    double up = std::ldexp(static_cast<double>(q + 1), b);
    int extra = 3 + static_cast<int>(random() % 20);
    std::string more =
        half + std::string(static_cast<size_t>(extra - 1), '0') + "1";
    Big lessBig = Big::Subtract(
        Big::FromDecimal(half + std::string(static_cast<size_t>(extra), '0')),
        Big::Of(1));
    struct Variant {
      std::string digits;
      int p;
      double expected;
    } variants[] = {
        {half, p, up},
        {more, p - extra, up},
        {lessBig.Decimal(), p - extra, down},
    };
    for (const Variant& v : variants) {
      // The reference must agree with what the construction knows.
      ASSERT_EQ(v.expected, ExactRound40(v.digits, v.p))
          << v.digits << "E" << v.p;
      // Written with the point placed so that the exponent fits -63..63.
      int len = static_cast<int>(v.digits.size());
      int f = static_cast<int>(random() % static_cast<uint64_t>(len + 1));
      if (v.p + f > 63) continue;  // too large for the exponent anyway
      if (v.p + f < -63) f = -63 - v.p;
      std::string text;
      if (f <= len) {
        text = v.digits.substr(0, static_cast<size_t>(len - f)) + "." +
               v.digits.substr(static_cast<size_t>(len - f));
      } else {
        text = "0." + std::string(static_cast<size_t>(f - len), '0') + v.digits;
      }
      bool negative = random() % 2 == 0;
      if (negative) text = "-" + text;
      text += "E" + std::to_string(v.p + f);
      ExpectReads(text, v.digits, v.p, negative);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(ParseRealText, TheGameFormNextToHalvesRoundsOnce) {
  // The form the game writes, digits, a point and digits, 16 at most: the
  // texts just below and just above a 40-bit half, each read as the exact
  // value rounds and scaled down from its digits alike. Where the digits
  // come within a 53-bit unit of the half, the division's rounding lands
  // on it and only the exact quotient decides.
  std::mt19937_64 random(43);
  int onTheHalf = 0;
  for (int i = 0; i < 6000; ++i) {
    uint64_t q = (uint64_t{1} << 39) + random() % (uint64_t{1} << 39);
    int whole = 1 + static_cast<int>(random() % 7);
    // 2^(b + 39) about 10^(whole - 1), up to 2^(b + 40).
    int b = static_cast<int>(std::floor((whole - 1) * 3.3219280948873623)) -
            39 + static_cast<int>(random() % 3);
    int k = 1 - b;  // (2q + 1) x 2^(b - 1) = (2q + 1) x 5^k / 10^k
    Big half = Big::Of(2 * q + 1);
    for (int j = 0; j < k; ++j) half.MultiplyAdd(5, 0);
    std::string digits = half.Decimal();
    int integer = static_cast<int>(digits.size()) - k;
    if (integer < 1) continue;
    int fraction = 16 - integer;
    std::string below = digits.substr(0, static_cast<size_t>(16));
    std::string above = Big::Add(Big::FromDecimal(below), Big::Of(1)).Decimal();
    for (const std::string& m : {below, above}) {
      if (m.size() != 16 ||
          Big::Compare(Big::FromDecimal(m), Big::Of(uint64_t{1} << 53)) >= 0)
        continue;
      std::string text = m.substr(0, static_cast<size_t>(integer)) + "." +
                         m.substr(static_cast<size_t>(integer));
      SCOPED_TRACE(text);
      double expected = ExactRound40(m, -fraction);
      uint64_t mantissa = std::stoull(m);
      ASSERT_EQ(expected, ScaleDownExactly(mantissa, fraction));
      ExpectReads(text, m, -fraction, false);
      if (HasFatalFailure()) return;
      double q53 = static_cast<double>(mantissa) / std::pow(10.0, fraction);
      uint64_t bits;
      std::memcpy(&bits, &q53, sizeof bits);
      onTheHalf += (bits & 0x1FFF) == 0x1000;
    }
  }
  EXPECT_GT(onTheHalf, 20);
}

TEST(ParseRealText, TheUsualRealReadsAsTheFullWayReadsIt) {
  // The quick way of the usual real against the way that serves every
  // text, over its edges: every digit count from 1 to 25 with the point
  // at every place (past 19 digits the mantissa no longer fits 64 bits,
  // and 2^64 + 5 would wrap to 5), signs, exponents, and what is no
  // number.
  std::vector<std::string> mantissas;
  const std::string patterns[] = {
      "9999999999999999999999999", "1000000000000000000000000",
      "1844674407370955161718446", "3141592653589793238462643"};
  for (const std::string& pattern : patterns)
    for (size_t n = 1; n <= 25; ++n) mantissas.push_back(pattern.substr(0, n));
  // 2^64 + k: the low 64 bits are k.
  for (const char* wrap : {"18446744073709551621", "18446744073709551617",
                           "36893488147419103237", "18446744073709551616"})
    mantissas.push_back(wrap);
  mantissas.push_back("9007199254740993");  // 2^53 + 1
  mantissas.push_back("0");
  mantissas.push_back("0000000000000000000000001");
  std::vector<std::string> texts;
  for (const std::string& m : mantissas) {
    for (size_t point = 0; point <= m.size(); ++point) {
      std::string with = m.substr(0, point) + "." + m.substr(point);
      for (const char* sign : {"", "-", "+"}) {
        texts.push_back(sign + with);
        if (point == 0) texts.push_back(sign + m);
      }
      if (point % 7 == 0) {
        texts.push_back(with + "E3");
        texts.push_back(with + "e-5");
        texts.push_back(m + "E+2");
      }
    }
  }
  // A byte next to the digits ('/', ':', '?') or a high one at every
  // place of 1 to 20 digits, before and after a point: runs of eight
  // digits are taken at once.
  const std::string digits = "31415926535897932384";
  for (size_t n = 1; n <= digits.size(); ++n) {
    for (size_t at = 0; at < n; ++at) {
      for (char odd : {'/', ':', '?', '\xB5'}) {
        std::string text = digits.substr(0, n);
        text[at] = odd;
        texts.push_back(text);
        texts.push_back("7." + text);
        texts.push_back("-" + text + ".5");
      }
    }
  }
  for (const char* odd : {"", "+", "-", ".", "-.", "1..2", "1.2.3", "12x",
                          "x12", "1e", "1e64", "--1", "1 2", "1-"})
    texts.push_back(odd);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Real quick = 7.0;
    Real full = 7.0;
    bool quickOk = ParseRealText(text, &quick);
    ASSERT_EQ(ParseRealTextInFull(text, &full), quickOk);
    // Bit for bit: a negative zero would equal zero.
    if (quickOk) {
      ASSERT_EQ(0, std::memcmp(&full, &quick, sizeof full));
    }
  }
}

TEST(PlainDigits, ReadsAsTheIntegerTextForm) {
  // Every size from 1 to 8 over digits, a byte about them ('/', ':'), a
  // sign, a blank and a high byte at each place, with bytes behind that
  // are no digits; held against the integer text form.
  const char odd[] = {'/', ':', '-', ' ', '\xB3', '\0', 'a'};
  for (size_t size = 1; size <= 8; ++size) {
    for (size_t at = 0; at <= size; ++at) {
      for (char c : odd) {
        for (const char* digits : {"98765432", "00000007", "12345678"}) {
          char bytes[16];
          std::memset(bytes, 'x', sizeof bytes);
          std::memcpy(bytes, digits, size);
          if (at < size) bytes[at] = c;
          std::string_view text(bytes, size);
          SCOPED_TRACE(std::string(text));
          int32_t expected = 0;
          bool ok = text[0] != '-' && text[0] != '+' &&
                    ParseIntegerText(text, &expected);
          uint32_t value = 0;
          ASSERT_EQ(ok, PlainDigits(bytes, size, &value));
          if (ok) {
            ASSERT_EQ(static_cast<uint32_t>(expected), value);
          }
        }
      }
    }
  }
}
