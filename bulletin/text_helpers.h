// bulletin/text_helpers.h: the texts bulletin lines are built from.
#pragma once

#include <cstdint>
#include <string>

// 0 gives "", 1..80 that many ch, 81..255 a single ch.
std::string RuleLine(uint8_t count, char ch);

// The text filled on the left with ch up to width; never cut.
std::string RightAlign(const std::string& text, uint8_t width, char ch);
