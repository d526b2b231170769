// bulletin/text_helpers.cc
#include "bulletin/text_helpers.h"

#include <string>

std::string RuleLine(uint8_t count, char ch) {
  return std::string(count > 80 ? 1 : count, ch);
}

std::string RightAlign(const std::string& text, uint8_t width, char ch) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ch) + text;
}
