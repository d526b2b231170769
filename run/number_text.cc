// run/number_text.cc
#include "run/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "run/short_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An unsigned whole number of up to 2048 bits, enough for every mantissa
// of up to 255 digits times or over every power of ten that the form
// allows (10^318 has 1057 bits; the division adds 85 more).
struct BigNumber {
  static constexpr int Limbs = 64;
  uint32_t limb[Limbs] = {};  // least significant first

  void MultiplySmall(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& l : limb) {
      uint64_t v = uint64_t{l} * factor + carry;
      l = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
  }
  void AddSmall(uint32_t addend) {
    uint64_t carry = addend;
    for (int i = 0; i < Limbs && carry != 0; ++i) {
      uint64_t v = uint64_t{limb[i]} + carry;
      limb[i] = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
  }
  void ShiftLeft(int bits) {
    int words = bits / 32, rest = bits % 32;
    for (int i = Limbs - 1; i >= 0; --i) {
      uint64_t hi = i - words >= 0 ? limb[i - words] : 0;
      uint64_t lo = i - words - 1 >= 0 ? limb[i - words - 1] : 0;
      uint64_t v = ((hi << 32) | lo) << rest;
      limb[i] = static_cast<uint32_t>(v >> 32);
    }
  }
  void ShiftRightOne() {
    for (int i = 0; i < Limbs; ++i) {
      uint32_t next = i + 1 < Limbs ? limb[i + 1] : 0;
      limb[i] = (limb[i] >> 1) | (next << 31);
    }
  }
  int BitLength() const {
    for (int i = Limbs - 1; i >= 0; --i) {
      if (limb[i] == 0) continue;
      int bits = 32;
      while ((limb[i] >> (bits - 1)) == 0) --bits;
      return i * 32 + bits;
    }
    return 0;
  }
  bool Bit(int n) const { return (limb[n / 32] >> (n % 32)) & 1; }
  // Bits [from, from + count) as a number; count at most 64.
  uint64_t Bits(int from, int count) const {
    uint64_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 1) | (Bit(from + i) ? 1 : 0);
    return v;
  }
  bool NotBelow(const BigNumber& other) const {
    for (int i = Limbs - 1; i >= 0; --i)
      if (limb[i] != other.limb[i]) return limb[i] > other.limb[i];
    return true;
  }
  void Subtract(const BigNumber& other) {
    int64_t borrow = 0;
    for (int i = 0; i < Limbs; ++i) {
      int64_t v = int64_t{limb[i]} - other.limb[i] - borrow;
      borrow = v < 0 ? 1 : 0;
      limb[i] = static_cast<uint32_t>(v + (borrow << 32));
    }
  }
};

BigNumber PowerOfTen(int n) {
  BigNumber p;
  p.limb[0] = 1;
  for (int i = 0; i < n; ++i) p.MultiplySmall(10);
  return p;
}

// The top 40 bits of a number of `length` bits below bit `length`, rounded
// at the bit after them: halves go away from zero, so that bit alone
// decides, whatever lies below it.
double RoundTop40(uint64_t top40, bool nextBit, int scale) {
  return ScaleBinary(static_cast<double>(top40 + (nextBit ? 1 : 0)), scale);
}

// M x 10^p rounded once to 40 bits, for any mantissa and exponent.
double ScaleExactly(const BigNumber& mantissa, int p) {
  constexpr int Keep = RealSignificandBits;
  if (p >= 0) {
    BigNumber n = mantissa;
    for (int i = 0; i < p; ++i) n.MultiplySmall(10);
    int length = n.BitLength();
    if (length <= Keep) return static_cast<double>(n.Bits(0, length));
    int shift = length - Keep;
    return RoundTop40(n.Bits(shift, Keep), n.Bit(shift - 1), shift);
  }
  // Long division, scaled so that the quotient has 42 or 43 bits.
  BigNumber numerator = mantissa;
  BigNumber denominator = PowerOfTen(-p);
  int s = 42 + denominator.BitLength() - mantissa.BitLength();
  if (s > 0) numerator.ShiftLeft(s);
  if (s < 0) denominator.ShiftLeft(-s);
  constexpr int QuotientBits = 43;
  denominator.ShiftLeft(QuotientBits);
  uint64_t quotient = 0;
  for (int i = QuotientBits; i >= 0; --i) {
    if (numerator.NotBelow(denominator)) {
      numerator.Subtract(denominator);
      quotient |= uint64_t{1} << i;
    }
    denominator.ShiftRightOne();
  }
  int length = 64 - __builtin_clzll(quotient);
  int shift = length - Keep;
  return RoundTop40(quotient >> shift, (quotient >> (shift - 1)) & 1,
                    shift - s);
}

// The usual mantissa of up to 15 digits with a power of ten that a double
// holds exactly: one double operation and its exact error decide.
bool ScaleQuickly(uint64_t mantissa, int p, double* value) {
  if (mantissa >= (uint64_t{1} << 53) || p < -22 || p > 22) return false;
  *value = p > 0 ? Mul40(static_cast<double>(mantissa), ExactPowersOfTen[p])
                 : ScaleDownExactly(mantissa, -p);
  return true;
}

// Takes the digits of bytes[k, size) into m (m x 10 + digit each, within
// 64 bits) eight at a time while eight digits follow, and gives where it
// stopped: the digits after that are taken one by one.
size_t AddEightDigitRuns(const char* bytes, size_t k, size_t size,
                         uint64_t* m) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The first byte is the lowest: the first digit, the most significant.
  constexpr uint64_t Ones = 0x0101010101010101;
  constexpr uint64_t High = 0xF0F0F0F0F0F0F0F0;
  while (size - k >= 8) {
    uint64_t w;
    std::memcpy(&w, bytes + k, 8);
    // Each byte 0x30 to 0x39: its high half is 3, and so it stays with 6
    // added (no byte carries into the next one once the first test holds).
    if ((w & High) != 0x30 * Ones || ((w + 6 * Ones) & High) != 0x30 * Ones)
      break;
    w -= 0x30 * Ones;
    w = w * 10 + (w >> 8);  // two digits in each even byte
    constexpr uint64_t Low = 0x000000FF000000FF;
    w = ((w & Low) * (100 + (uint64_t{1000000} << 32)) +
         ((w >> 16) & Low) * (1 + (uint64_t{10000} << 32))) >>
        32;
    *m = *m * 100000000 + (w & 0xFFFFFFFF);
    k += 8;
  }
#else
  (void)bytes;
  (void)size;
  (void)m;
#endif
  return k;
}

// Where a real's mantissa starts: after its sign, if any.
size_t AfterSign(std::string_view text, bool* negative) {
  *negative = !text.empty() && text[0] == '-';
  return !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
}

}  // namespace

Real ScaleDownExactly(uint64_t mantissa, int fraction) {
  Real value;
  if (ScaleDownQuickly(mantissa, fraction, &value)) return value;
  return Div40(static_cast<double>(mantissa), ExactPowersOfTen[fraction]);
}

bool ParseIntegerText(std::string_view text, int32_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return false;
    uint32_t pattern = 0;
    int significant = 0;
    for (; i < text.size(); ++i) {
      int digit = HexDigitValue(text[i]);
      if (digit < 0) return false;
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) return false;
      pattern = (pattern << 4) | static_cast<uint32_t>(digit);
    }
    if (negative) pattern = 0u - pattern;  // wraps within 32 bits
    *value = static_cast<int32_t>(pattern);
    return true;
  }
  uint64_t magnitude = 0;
  if (!ParseDigits(text.substr(i), 2147483647, &magnitude)) return false;
  int32_t m = static_cast<int32_t>(magnitude);
  *value = negative ? -m : m;
  return true;
}

bool ParseDigits(std::string_view text, uint64_t limit, uint64_t* value) {
  if (text.empty()) return false;
  // Nine digits or fewer cannot pass 999999999: only longer texts, or a
  // lower limit, need the test at each digit. Points lines are mostly that
  // short.
  bool mayPass = text.size() > 9 || limit < 999999999;
  uint64_t v = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (mayPass && (digit > limit || v > (limit - digit) / 10)) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

bool ParseRealText(std::string_view text, Real* value) {
  // A short string keeps every exact product and quotient within BigNumber.
  if (text.size() > ShortCapacity) return false;
  bool negative;
  size_t i = AfterSign(text, &negative);
  // The usual real: at most 19 digits with a point among them and no
  // exponent, M x 10^-f with M and 10^f exact doubles. Its one division
  // is rounded once, as the way below would round it (which first moves
  // trailing zeros of M into the power: the same number); a value of so
  // few digits lies far within the range, and a zero goes below.
  // The digits before the point and those after it, each in a loop of
  // its own. More than 19 digits may wrap m, within 64 bits: such a text
  // takes the way below.
  const char* bytes = text.data();
  const size_t size = text.size();
  uint64_t m = 0;
  size_t k = i;
  k = AddEightDigitRuns(bytes, k, size, &m);
  for (; k < size; ++k) {
    uint32_t digit = static_cast<uint32_t>(bytes[k] - '0');
    if (digit > 9) break;
    m = m * 10 + digit;
  }
  size_t digits = k - i;
  int fraction = -1;  // none before a point
  if (k < size && bytes[k] == '.') {
    size_t first = ++k;
    k = AddEightDigitRuns(bytes, k, size, &m);
    for (; k < size; ++k) {
      uint32_t digit = static_cast<uint32_t>(bytes[k] - '0');
      if (digit > 9) break;
      m = m * 10 + digit;
    }
    fraction = static_cast<int>(k - first);
    digits += k - first;
  }
  double quick;
  if (k == size && digits <= 19 && m != 0 &&
      ScaleQuickly(m, fraction < 0 ? 0 : -fraction, &quick)) {
    *value = negative ? -quick : quick;
    return true;
  }
  return ParseRealTextInFull(text, value);
}

bool ParseRealTextInFull(std::string_view text, Real* value) {
  if (text.size() > ShortCapacity) return false;
  bool negative;
  size_t i = AfterSign(text, &negative);
  size_t mantissaStart = i;
  uint64_t quickMantissa = 0;
  int significantDigits = 0;
  // Zeros after the last other digit: M x 10^p is the same number with
  // them taken off M and counted into p, so a real written with a long
  // tail of zeros keeps to the quick path.
  int trailingZeros = 0;
  size_t mantissaEnd = i;  // just after the last digit other than 0
  int fractionDigits = 0;
  bool anyDigit = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    anyDigit = true;
    if (point) ++fractionDigits;
    if (c == '0') {
      if (significantDigits > 0) ++trailingZeros;
      continue;
    }
    for (; trailingZeros > 0; --trailingZeros) {
      ++significantDigits;
      if (significantDigits <= 19) quickMantissa *= 10;
    }
    ++significantDigits;
    uint32_t digit = static_cast<uint32_t>(c - '0');
    if (significantDigits <= 19) quickMantissa = quickMantissa * 10 + digit;
    mantissaEnd = i + 1;
  }
  std::string_view mantissaText =
      text.substr(mantissaStart, mantissaEnd - mantissaStart);
  if (!anyDigit && !point) return false;
  int exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    int32_t e = 0;
    if (!ParseIntegerText(text.substr(i + 1), &e) || e < -63 || e > 63)
      return false;
    exponent = static_cast<int>(e);
    i = text.size();
  }
  if (i != text.size()) return false;
  if (significantDigits == 0) {
    *value = 0.0;  // a negative zero reads as 0
    return true;
  }
  int p = exponent - fractionDigits + trailingZeros;
  double magnitude;
  if (significantDigits > 19 || !ScaleQuickly(quickMantissa, p, &magnitude)) {
    BigNumber mantissa;
    for (char c : mantissaText) {
      if (c == '.') continue;
      mantissa.MultiplySmall(10);
      mantissa.AddSmall(static_cast<uint32_t>(c - '0'));
    }
    magnitude = ScaleExactly(mantissa, p);
  }
  if (magnitude >= 0x1p127) return false;
  if (magnitude < 0x1p-128) magnitude = 0.0;
  *value = NoNegativeZero(negative ? -magnitude : magnitude);
  return true;
}

int16_t TextToIntInFull(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  if (start == text.size()) return 0;
  int32_t value = 0;
  if (!ParseIntegerText(text.substr(start), &value)) return 0;
  return Low16(value);
}

std::string IntText(int32_t value) {
  ShortText text;
  AddIntText(value, &text);
  return std::string(text.view());
}
