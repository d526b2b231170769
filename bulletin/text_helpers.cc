// bulletin/text_helpers.cc
#include "bulletin/text_helpers.h"

#include <cstring>
#include <string>
#include <string_view>

std::string RuleLine(uint8_t count, char ch) {
  ShortText text;
  AddRuleLine(count, ch, &text);
  return std::string(text.view());
}

void AddRuleLine(uint8_t count, char ch, ShortText* text) {
  char run[80];
  // Keeps n within run, so the view below never reads past its 80 bytes.
  size_t n = count > 80 ? 1 : count;
  std::memset(run, ch, sizeof run);
  *text += std::string_view(run, n);
}

std::string RightAlign(const std::string& text, uint8_t width, char ch) {
  // Both sizes are unsigned: without this return, 30 bytes for width 24 would wrap to a huge fill.
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ch) + text;
}
