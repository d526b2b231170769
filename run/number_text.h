// run/number_text.h: the integer and real text forms, and TextToInt.
#pragma once

#include <cstdint>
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

// Decimal text, with "-" for a negative value; the whole 32-bit range.
std::string IntText(int32_t value);

// Adds the text of IntText to `text`, without making a string.
inline void AddIntText(int32_t value, ShortText* text) {
  char digits[11];  // "-2147483648"
  char* end = digits + sizeof digits;
  char* at = end;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value)
                                 : static_cast<uint32_t>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  *text += std::string_view(at, static_cast<size_t>(end - at));
}

// A field of 16 bits keeps the low 16 bits, read as signed.
inline int16_t Low16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// A field of one byte keeps the low 8 bits, read as unsigned.
inline uint8_t Low8(int32_t v) { return static_cast<uint8_t>(v); }
