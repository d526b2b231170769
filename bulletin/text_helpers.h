// bulletin/text_helpers.h: the texts bulletin lines are built from.
#pragma once

#include <cstdint>
#include <string>

#include "run/real.h"

// Decimal text, with "-" for a negative value; the whole 32-bit range.
std::string IntText(int32_t value);

// 0 gives "", 1..80 that many ch, 81..255 a single ch.
std::string RuleLine(uint8_t count, char ch);

// The text filled on the left with ch up to width; never cut.
std::string RightAlign(const std::string& text, uint8_t width, char ch);

// Fixed-point text with `decimals` digits after the point (at most 11;
// 255 also drops trailing zeros and the point), rounded from the first 12
// digits of the value scaled to 1..10 in 40-bit arithmetic: the texts of
// halves such as 10.5 and 64.5 follow from that scaling.
std::string RealText(Real value, uint8_t decimals);
