// run/number_text.h: the integer and real text forms, and TextToInt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "run/real.h"
#include "run/short_text.h"

// The integer text form: an optional "+" or "-", then decimal digits with
// a magnitude of at most 2147483647, or "$" and at most eight significant
// hexadecimal digits forming a 32-bit pattern ($FFFFFFFF is -1), negated
// with wrap when the sign is "-". Nothing may follow. False when `text` is
// not a number.
bool ParseIntegerText(std::string_view text, int32_t* value);

// Decimal digits alone, at least one, leading zeros free at any length.
// False when a byte is no digit or the value passes `limit`.
bool ParseDigits(std::string_view text, uint64_t limit, uint64_t* value);

// The real text form: an optional sign, a mantissa of digits with an
// optional "." and fraction (or "." and digits: ".5", "5." and "." alone
// are numbers), an optional "E" or "e" and an exponent in the integer text
// form from -63 to 63. The value is M x 10^p rounded once to 40 bits,
// halves away from zero. A magnitude that rounds to 2^127 or more is not a
// number; one below 2^-128 reads as 0, and so does a negative zero. A text
// longer than a short string (255 bytes) is not a number.
bool ParseRealText(std::string_view text, Real* value);
// The same by the way that serves every text; ParseRealText takes the
// usual real itself and hands it any other. The tests hold the two
// against each other.
bool ParseRealTextInFull(std::string_view text, Real* value);

// The powers of ten that a double holds exactly.
inline constexpr double ExactPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// M x 10^-f rounded once to 40 bits, halves away from zero, as
// ParseRealText rounds it, for M below 2^53 and f from 0 to 22.
Real ScaleDownExactly(uint64_t mantissa, int fraction);

// The same by one division, whose rounding to 53 bits rounds to 40 bits
// then as the exact quotient does unless the 13 bits below the 40th are a
// half, which the exact quotient may lie either side of: false then, with
// `value` unset, for ScaleDownExactly to decide.
inline bool ScaleDownQuickly(uint64_t mantissa, int fraction, Real* value) {
  constexpr int DroppedBits = 53 - RealSignificandBits;
  constexpr uint64_t DroppedMask = (uint64_t{1} << DroppedBits) - 1;
  constexpr uint64_t DroppedHalf = uint64_t{1} << (DroppedBits - 1);
  double q = static_cast<double>(mantissa) / ExactPowersOfTen[fraction];
  uint64_t bits;
  std::memcpy(&bits, &q, sizeof bits);
  uint64_t dropped = bits & DroppedMask;
  if (dropped == DroppedHalf) return false;
  bits = bits - dropped + (dropped > DroppedHalf ? DroppedMask + 1 : 0);
  std::memcpy(value, &bits, sizeof bits);
  return true;
}

// TextToInt for any text; TextToInt takes the usual one itself.
int16_t TextToIntInFull(std::string_view text);

// The low 16 bits of the integer text after leading blanks (code 32 only),
// or 0 when that is not a number. Never fails.
inline int16_t TextToInt(std::string_view text) {
  // The usual points line: one to four plain digits.
  if (text.size() - 1 < 4) {
    uint32_t value = 0;
    size_t k = 0;
    for (; k < text.size(); ++k) {
      uint32_t digit = static_cast<uint32_t>(text[k] - '0');
      if (digit > 9) break;
      value = value * 10 + digit;
    }
    if (k == text.size()) return static_cast<int16_t>(value);
  }
  return TextToIntInFull(text);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Digits eight bytes at a time, the first byte the lowest. The 8 bytes at
// `at`, each less '0': a digit is then 0 to 9, any other byte has a bit
// of its high half set.
inline uint64_t DigitWord(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  return word ^ 0x3030303030303030u;
}

// The bytes of a DigitWord that are no digits, each with a bit of its
// high half set: a digit keeps its high half 0 with 6 added. A carry out
// of another byte reaches only the bytes after it, and can only make a
// digit there seem none.
inline uint64_t NonDigits(uint64_t digits) {
  return (digits | (digits + 0x0606060606060606u)) & 0xF0F0F0F0F0F0F0F0u;
}

// How many of the 8 bytes of a DigitWord, from the first, are digits: 0
// to 8.
inline unsigned LeadingDigits(uint64_t digits) {
  uint64_t stops = NonDigits(digits);
  return stops == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(stops)) / 8;
}

// The value of the first `count` (1 to 8) digits of a DigitWord: shifted
// up so that the bytes after them fall out and zeros come before them,
// then pairs, fours and eights, the first byte the most significant.
inline uint64_t DigitsValue(uint64_t digits, unsigned count) {
  uint64_t w = digits << (64 - 8 * count);
  w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFu;
  w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFu;
  return (w * 10000 + (w >> 32)) & 0xFFFFFFFFu;
}
#endif

// Whether the `size` bytes at `at`, one to eight, are all digits, and then
// their value. Reads the eight bytes at `at`, whatever `size` is: the
// digits are taken as one word, as the game-file reads take theirs.
inline bool PlainDigits(const char* at, size_t size, uint32_t* value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t digits = DigitWord(at);
  if (LeadingDigits(digits) < size) return false;
  *value =
      static_cast<uint32_t>(DigitsValue(digits, static_cast<unsigned>(size)));
  return true;
#else
  uint32_t number = 0;
  for (size_t k = 0; k < size; ++k) {
    uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(at[k])) -
                     uint32_t{'0'};
    if (digit > 9) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
#endif
}

// Decimal text, with "-" for a negative value; the whole 32-bit range.
std::string IntText(int32_t value);

// "00" to "99", two bytes each: a pair of digits laid by one copy.
struct DigitPairs {
  char pairs[200] = {};
};
constexpr DigitPairs DigitPairsOf() {
  DigitPairs digits;
  for (int v = 0; v < 100; ++v) {
    digits.pairs[2 * v] = static_cast<char>('0' + v / 10);
    digits.pairs[2 * v + 1] = static_cast<char>('0' + v % 10);
  }
  return digits;
}
inline constexpr DigitPairs TwoDigits = DigitPairsOf();

// Lays the decimal digits of v (1 to 10 of them) so that they end just
// before `end`, and gives where they start.
inline char* LayDigitsBefore(char* end, uint32_t v) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

// Adds the text of IntText to `text`, without making a string.
inline void AddIntText(int32_t value, ShortText* text) {
  char digits[11];  // "-2147483648"
  char* end = digits + sizeof digits;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value)
                                 : static_cast<uint32_t>(value);
  char* at = LayDigitsBefore(end, magnitude);
  if (value < 0) *--at = '-';
  *text += std::string_view(at, static_cast<size_t>(end - at));
}

// A field of 16 bits keeps the low 16 bits, read as signed.
inline int16_t Low16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// A field of one byte keeps the low 8 bits, read as unsigned.
inline uint8_t Low8(int32_t v) { return static_cast<uint8_t>(v); }
