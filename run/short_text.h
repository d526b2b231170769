// run/short_text.h: the short string rule of every text in the system.
#pragma once

#include <string>

// A short string holds at most 255 bytes.
inline constexpr size_t ShortCapacity = 255;

// Storing or joining texts keeps the first bytes up to the capacity,
// silently. This is the one place that cuts a text to 255 bytes.
inline std::string KeepShort(std::string text) {
  if (text.size() > ShortCapacity) text.resize(ShortCapacity);
  return text;
}
