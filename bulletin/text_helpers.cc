// bulletin/text_helpers.cc
#include "bulletin/text_helpers.h"

#include <string>

std::string RuleLine(uint8_t count, char ch) {
  ShortText text;
  AddRuleLine(count, ch, &text);
  return std::string(text.view());
}

void AddRuleLine(uint8_t count, char ch, ShortText* text) {
  for (uint8_t i = count > 80 ? 1 : count; i > 0; --i) *text += ch;
}

std::string RightAlign(const std::string& text, uint8_t width, char ch) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ch) + text;
}
