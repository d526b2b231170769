// bulletin/text_helpers_test.cc
#include "bulletin/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bulletin/colour_codes.h"

namespace {

// The counts stand on both sides of the limit: 80 still gives a full run, 81 falls back to one
// character.
TEST(RuleLine, Counts) {
  struct Case {
    uint8_t count;
    size_t length;
  } cases[] = {{0, 0}, {1, 1}, {80, 80}, {81, 1}, {255, 1}};
  for (const Case& c : cases) {
    // As an int the count prints as a number; a uint8_t would print as a character.
    SCOPED_TRACE(int{c.count});
    EXPECT_EQ(std::string(c.length, BarHorizontal),
              RuleLine(c.count, BarHorizontal));
  }
}

TEST(RightAlign, FillsOnTheLeftAndNeverCuts) {
  // One name fills the width of 24 exactly, the other is 6 bytes over it; both must come back
  // unchanged.
  const std::string name24(24, 'n');
  const std::string name30 = "abcdefghijklmnopqrstuvwxyz0123";
  struct Case {
    std::string text;
    uint8_t width;
    char fill;
    std::string result;
  } cases[] = {
      {name24, 24, ' ', name24}, {name30, 24, ' ', name30},
      {"", 6, ' ', "      "},    {"250", 6, ' ', "   250"},
      {"7", 3, '0', "007"},      {"abc", 0, ' ', "abc"},
      {"", 0, ' ', ""},          {"", 2, BarHorizontal, "\xC4\xC4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " to " + std::to_string(c.width));
    EXPECT_EQ(c.result, RightAlign(c.text, c.width, c.fill));
  }
}

}  // namespace
