// run/run_config_test.cc
#include "run/run_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/number_text.h"
#include "tests/temp_files.h"

using namespace korvel_test;

namespace {

RunConfig Read(const std::string& bytes) {
  TempFile f(bytes);
  RunNames names;
  names.configName = f.name;
  return ReadRunConfig(names);
}

// Lines 1 to n, line k holding `k` and a comment unless given in `set`.
std::string Lines(int n, const std::vector<std::pair<int, std::string>>& set,
                  const std::string& end = "\r\n") {
  std::string text;
  for (int k = 1; k <= n; ++k) {
    std::string line = std::to_string(k) + " line " + std::to_string(k);
    for (const auto& s : set)
      if (s.first == k) line = s.second;
    text += line + end;
  }
  return text;
}

}  // namespace

TEST(ConfigValueText, Table) {
  struct Case {
    std::string line;
    std::string value;
    int16_t minTurnHours;
  } cases[] = {
      {"24 Minimum hours between turns", "24", 24},
      {"24", "24", 24},
      {" 24", "", 0},
      {"123456 hours", "123456", -7616},  // no blank among the first six
      {"70000 ", "70000", 4464},
      {"24\tcomment", "24\tcom", 0},  // a tab is no separator
      {"24\ta comment", "24\ta", 0},
      {"", "", 0},
      {"1234567", "123456", -7616},
      {"12345 7", "12345", 12345},
      {"$FFFF hours", "$FFFF", -1},
      {"-5 x", "-5", -5},
      {"24  two blanks", "24", 24},
      {"100 Points per rank", "100", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.line + "\"");
    EXPECT_EQ(c.value, ConfigValueText(c.line));
    EXPECT_EQ(c.minTurnHours, TextToInt(ConfigValueText(c.line)));
  }
}

TEST(ReadRunConfig, UsesLines6And29) {
  RunConfig config =
      Read(Lines(32, {{6, "24 Minimum hours"}, {29, "100 Points per rank"}}));
  EXPECT_EQ(24, config.minTurnHours);
  EXPECT_EQ("100", config.pointsPerRankText);
}

TEST(ReadRunConfig, ShortFilesAreNoFailure) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"five lines", Lines(5, {})},
      {"an empty file", ""},
      {"28 lines", Lines(28, {{6, "  24"}})},
      // LF line ends do not end lines: the whole file is line 1.
      {"LF-only line ends", Lines(32, {{6, "24"}, {29, "100"}}, "\n")},
      {"a byte 26 before line 6", Lines(5, {}) + "\x1a" + Lines(32, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunConfig config = Read(c.bytes);
    EXPECT_EQ(0, config.minTurnHours);
    EXPECT_EQ("", config.pointsPerRankText);
  }
}

TEST(ReadRunConfig, LineNumbersCountEveryLineEnd) {
  // Lone CRs and empty lines count as lines; neighbours of 6 and 29 hold
  // other values, so a line taken one too early or late shows.
  std::string bytes;
  for (int k = 1; k <= 32; ++k) {
    std::string value = k == 6 ? "36" : k == 29 ? "250" : std::to_string(k);
    if (k == 3) value = "";
    bytes += value + " c" + (k % 2 == 0 ? "\r" : "\r\n");
  }
  bytes += "garbage 33\r\n$$$ 34\r\n";
  RunConfig config = Read(bytes);
  EXPECT_EQ(36, config.minTurnHours);
  EXPECT_EQ("250", config.pointsPerRankText);
}

TEST(ReadRunConfig, LinesAreReadWithCapacity255) {
  // A 300-byte line 5 is passed over whole, so line 6 is the next line;
  // a 300-byte line 6 gives its value text all the same.
  std::string longLine = "5" + std::string(299, 'z');
  RunConfig config = Read(Lines(32, {{5, longLine}, {6, "24 hours"}}));
  EXPECT_EQ(24, config.minTurnHours);
  config = Read(Lines(
      32, {{6, "48 " + std::string(297, 'h')}, {29, std::string(300, '7')}}));
  EXPECT_EQ(48, config.minTurnHours);
  EXPECT_EQ("777777", config.pointsPerRankText);
}

TEST(ReadRunConfig, MinTurnHoursKeepsTheLow16Bits) {
  RunConfig config = Read(Lines(32, {{6, "70000 h"}, {29, "40000 p"}}));
  EXPECT_EQ(4464, config.minTurnHours);
  EXPECT_EQ("40000", config.pointsPerRankText);  // held as text
  config = Read(Lines(32, {{6, "123456 hours"}}));
  EXPECT_EQ(-7616, config.minTurnHours);
}

TEST(ReadRunConfigDeathTest, AMissingFileIs2) {
  RunNames names;
  names.configName = "/tmp/korvel-no-such-config.cfg";
  EXPECT_EXIT(ReadRunConfig(names), ::testing::ExitedWithCode(2), "");
}
