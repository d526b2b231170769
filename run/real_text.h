// run/real_text.h: RealText, the fixed-point text of a real.
#pragma once

#include <cstdint>
#include <string>

#include "run/real.h"
#include "run/short_text.h"

// Fixed-point text with `decimals` digits after the point (at most 11;
// 255 also drops trailing zeros and the point), rounded from the first 12
// digits of the value scaled to 1..10 in 40-bit arithmetic: the texts of
// halves such as 10.5 and 64.5 follow from that scaling.
std::string RealText(Real value, uint8_t decimals);
// The same text added to `text`, without making a string.
void AddRealText(Real value, uint8_t decimals, ShortText* text);
