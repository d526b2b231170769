// publish/publish_options_test.cc
#include "publish/publish_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a program name in front, since the parser gets a whole argv, and insists on that order: the
// insert may move the strings, so pointers taken earlier would dangle. `words` is a copy that
// outlives the call, which keeps the pointers good. The array has no closing null, so argc alone
// marks its end.
OptionsAction Parse(std::vector<std::string> words, PublishOptions* options) {
  words.insert(words.begin(), "korvel-publish");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  std::string why;
  return ParsePublishOptions(static_cast<int>(argv.size()), argv.data(),
                             options, &why);
}

TEST(ParsePublishOptions, AllOptionsBothSpellings) {
  PublishOptions o;
  ASSERT_EQ(OptionsAction::Run,
            Parse({"--no-wait", "--strict", "--check", "--timeout", "30",
                   "--max-size=4096", "--user=games", "--html", "p.html", "dir",
                   "BVX07.CFG", "P", "A"},
                  &o));
  EXPECT_TRUE(o.noWait && o.strict && o.check);
  EXPECT_EQ(30, o.timeoutSeconds);
  EXPECT_EQ(4096u, o.maxSize);
  EXPECT_EQ("games", o.user);
  EXPECT_EQ("p.html", o.page);
  EXPECT_EQ("dir", o.dir);
  EXPECT_EQ("BVX07.CFG", o.config);
  EXPECT_EQ("P", o.plain);
  EXPECT_EQ("A", o.ansi);
}

TEST(ParsePublishOptions, Defaults) {
  PublishOptions o;
  ASSERT_EQ(OptionsAction::Run, Parse({"dir", "-h"}, &o));
  EXPECT_EQ("-h", o.config);  // a CONFIG after DIR is a name, not an option
  EXPECT_EQ(600, o.timeoutSeconds);
  EXPECT_EQ(uint64_t{4} << 30, o.maxSize);
  EXPECT_EQ("KORVEL", o.plain);
  EXPECT_EQ("KORVELG", o.ansi);
  EXPECT_TRUE(o.page.empty());
}

// Leading zeros are free at any length; the value alone is bounded.
TEST(ParsePublishOptions, NumbersWithLeadingZeros) {
  PublishOptions o;
  // The zeros make a word of 42 digits that must still read as 60. 9223372036854775807 is 2^63 -
  // 1, the largest size accepted.
  ASSERT_EQ(OptionsAction::Run,
            Parse({"--timeout", std::string(40, '0') + "60", "--max-size",
                   std::string(30, '0') + "9223372036854775807", "dir", "cfg"},
                  &o));
  EXPECT_EQ(60, o.timeoutSeconds);
  EXPECT_EQ(uint64_t{9223372036854775807}, o.maxSize);
  // One second above the longest timeout; the table below accepts 86400 itself.
  EXPECT_EQ(
      OptionsAction::Bad,
      Parse({"--timeout", std::string(40, '0') + "86401", "dir", "cfg"}, &o));
  // 2^63 still fits in uint64_t, so this shows that the option's own limit refuses it, not an
  // overflow of the type.
  EXPECT_EQ(OptionsAction::Bad,
            Parse({"--max-size=09223372036854775808", "dir", "cfg"}, &o));
}

TEST(ParsePublishOptions, HelpVersionAndBadLines) {
  // `words` leaves out the program name, so the empty row is a bare command. The 20 nines exceed
  // what uint64_t holds and must be refused, not wrapped.
  struct Case {
    std::vector<std::string> words;
    OptionsAction action;
  } cases[] = {
      {{"-h"}, OptionsAction::Help},
      {{"--help", "dir", "cfg"}, OptionsAction::Help},
      {{"-V"}, OptionsAction::Version},
      {{"--version"}, OptionsAction::Version},
      {{}, OptionsAction::Bad},
      {{"dir"}, OptionsAction::Bad},
      {{"dir", "cfg", "a", "b", "c"}, OptionsAction::Bad},
      {{"--bogus", "dir", "cfg"}, OptionsAction::Bad},
      {{"--html"}, OptionsAction::Bad},
      {{"--html=", "dir", "cfg"}, OptionsAction::Bad},
      {{"--timeout", "0", "dir", "cfg"}, OptionsAction::Bad},
      {{"--timeout", "86401", "dir", "cfg"}, OptionsAction::Bad},
      {{"--timeout", "1x", "dir", "cfg"}, OptionsAction::Bad},
      {{"--max-size", "-1", "dir", "cfg"}, OptionsAction::Bad},
      {{"--max-size", "99999999999999999999", "dir", "cfg"},
       OptionsAction::Bad},
      {{"", "cfg"}, OptionsAction::Bad},
      {{"--", "dir", "cfg"}, OptionsAction::Run},
      {{"--timeout=86400", "dir", "cfg"}, OptionsAction::Run},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    // Names the row in a failure message, as every row shares one EXPECT_EQ.
    SCOPED_TRACE(line);
    // Fresh options for each row, so that no value carries over from the one before.
    PublishOptions o;
    EXPECT_EQ(c.action, Parse(c.words, &o));
  }
}

}  // namespace
