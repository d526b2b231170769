// calendar/turn_time_test.cc
#include "calendar/turn_time.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "calendar/day_number.h"
#include "run/line_input.h"
#include "run/number_text.h"
#include "run/real.h"
#include "tests/temp_files.h"

using namespace korvel_test;

namespace {

// A timestamp as a game file gives it: read by the real text form.
TurnTime FromText(const std::string& text) {
  Real value = 0;
  EXPECT_TRUE(ParseRealText(text, &value)) << text;
  return value;
}

TEST(TurnTexts, EpochIsTheFirstOfJanuary85) {
  EXPECT_EQ(DayNumberOf("01/01/85", LayoutMmDdYy), TurnEpochDay);
  EXPECT_EQ("01/01/85", TurnDateText(0.5));
}

TEST(TurnTexts, DateAndTimeOfDay) {
  struct Case {
    const char* t;
    const char* date;
    const char* time;
  } cases[] = {
      {"0", "01/01/85", "00:00"},
      {"0.5", "01/01/85", "12:00"},
      {"3000.75", "03/20/93", "18:00"},
      {"3000.0625", "03/20/93", "01:30"},
      {"3000.1", "03/20/93", "02:24"},
      {"2994.9", "03/14/93", "21:36"},
      {"34489.5", "06/06/79", "12:00"},
      {"34490", "  /  /  ", "00:00"},  // day 65536 wraps to 0
      {"2147483647.9", "12/31/84", "21:37"},
      // Negative: the date counts back by the truncation; hour and minute
      // keep the sign, each still behind a "0".
      {"-0.25", "01/01/85", "0-6:00"},
      {"-0.3", "01/01/85", "0-7:0-12"},
      {"-0.5", "01/01/85", "0-12:00"},
      {"-1.5", "12/31/84", "0-12:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    TurnTime t = FromText(c.t);
    EXPECT_EQ(c.date, TurnDateText(t));
    EXPECT_EQ(c.time, TurnTimeText(t));
  }
}

TEST(TurnTexts, MinutesNeverShowSixty) {
  struct Case {
    const char* t;
    const char* date;
    const char* time;
  } cases[] = {
      {"3000.0828703704", "03/20/93", "01:59"},  // 01:59:20
      {"3000.0831018519", "03/20/93", "02:00"},  // 01:59:40 carries
      {"2345.0833333", "06/04/91", "02:00"},     // just short of 02:00
      // At 23 the minutes stay 59: the date, formed apart, stays the day
      // of the timestamp.
      {"3000.9997685185", "03/20/93", "23:59"},  // 23:59:40
      // Negative timestamps keep their own texts.
      {"-0.333101851852", "01/01/85", "0-7:0-60"},  // -(07:59:40)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    TurnTime t = FromText(c.t);
    EXPECT_EQ(c.date, TurnDateText(t));
    EXPECT_EQ(c.time, TurnTimeText(t));
  }
}

// The steps of the time-of-day text in plain double arithmetic, which is
// exact here: what the text would be without the 40-bit roundings of the
// products by 24 and 60.
std::string TimeWithoutRoundings(double t) {
  double h = (t - std::trunc(t)) * 24;
  auto hh = static_cast<int32_t>(h);
  auto mm = static_cast<int32_t>(std::round((h - std::trunc(h)) * 60));
  if (mm == 60 && hh < 23) {
    hh += 1;
    mm = 0;
  } else if (mm == 60 && hh == 23) {
    mm = 59;
  }
  auto padded = [](int32_t v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
  };
  return padded(hh) + ":" + padded(mm);
}

TEST(TurnTexts, ProductsAreRoundedTo40Bits) {
  // 40-bit timestamps next to a half minute or a whole hour: each product
  // by 24 or 60 is rounded once to 40 bits, halves away from zero, and
  // that decides the text; without the roundings it would differ.
  struct Case {
    int64_t significand;
    int exponent;
    const char* date;
    const char* time;
  } cases[] = {
      // The product by 60 rounds up onto 8.5 minutes.
      {830742118764, -47, "01/01/85", "00:09"},
      // The product by 24 decides: 16 h and just above 6.5 minutes.
      {918741226473, -39, "01/02/85", "16:07"},
      // Only both roundings together reach 15.5 minutes.
      {757441343578, -46, "01/01/85", "00:16"},
      // Rounding the hours takes the minutes below a half: 01:00.
      {739116149783, -44, "01/01/85", "01:00"},
      // The product by 24 lies on a 40-bit half; away from zero, the
      // minutes come to 2.5 exactly.
      {977343669134, -49, "01/01/85", "00:03"},
      // Next to a whole hour, where negative timestamps do not carry.
      {-916259689813, -42, "01/01/85", "0-5:00"},
      {-641381782869, -41, "01/01/85", "0-7:00"},
      {-1053698643285, -40, "01/01/85", "0-23:00"},
  };
  for (const Case& c : cases) {
    TurnTime t = std::ldexp(static_cast<double>(c.significand), c.exponent);
    SCOPED_TRACE(c.time);
    EXPECT_EQ(c.date, TurnDateText(t));
    EXPECT_EQ(c.time, TurnTimeText(t));
    EXPECT_NE(c.time, TimeWithoutRoundings(t)) << "not a case that shows it";
  }
}

// The time laid from the timestamp's bits against the time formed by the
// 40-bit products, byte for byte: every minute of some days, with its
// half minute and the 40-bit neighbours of both; the ends of each binade;
// and spreads of 40-bit and of any doubles of every binade from 1 day on.
TEST(TurnTexts, TimeFromBitsAsFormedInFull) {
  int compared = 0;
  auto check = [&compared](double t) {
    ShortText fast;
    fast += "x";
    AddTurnTimeText(t, ShownField{}, &fast);
    ShortText full;
    full += "x";
    AddTurnTimeTextInFull(t, ShownField{}, &full);
    ++compared;
    if (fast.view() != full.view())
      ADD_FAILURE() << std::hexfloat << t << ": " << fast.view() << " for "
                    << full.view();
  };
  // t and its 40-bit neighbours, three on each side.
  auto around = [&check](double t) {
    int e;
    std::frexp(t, &e);
    double ulp = std::ldexp(1.0, e - RealSignificandBits);
    for (int k = -3; k <= 3; ++k) check(Round40(t + k * ulp));
  };
  for (double day :
       {0.0, 1.0, 2.0, 3.0, 15325.0, 65535.0, 1048579.0, 2147483647.0}) {
    for (int minute = 0; minute < 24 * 60; ++minute) {
      around(day + minute / 1440.0);
      around(day + (minute + 0.5) / 1440.0);
    }
    around(day + 1.0 - 1e-13);
  }
  for (int e = -3; e <= 56; ++e) {
    double binade = std::ldexp(1.0, e);
    for (double t : {binade, std::nextafter(binade, 0.0),
                     std::nextafter(binade, 2 * binade), -binade})
      check(t);
    around(binade);
    around(1.5 * binade);
  }
  uint64_t seed = 7;
  for (int k = 0; k < 300000; ++k) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    int e = static_cast<int>(seed >> 58) % 54;  // 2^0 to 2^53 days
    double any = std::ldexp(1.0 + static_cast<double>(seed >> 12) * 0x1p-52, e);
    check(any);
    check(Round40(any));
  }
  for (double t : {0.0, 0.5, 0.999999, -1.0, -15325.3, 2147483648.0,
                   9007199254740992.0, 9007199254740994.0, 1e300})
    check(t);
  EXPECT_GT(compared, 600000);
}

// The texts of a usual row's turns, laid in place, against those formed
// in full: the day before yesterday to tomorrow of a fixed today, for the
// living and the dead, the ends of the usual range and what lies beyond.
TEST(TurnTexts, UsualTurnTextsAsFormedInFull) {
  FixTodayForTesting({1993, 3, 15});  // timestamp day 2995
  auto check = [](double t, bool alive) {
    char last[UsualLastTurnSize + 1];
    char next[UsualNextTurnSize + 1];
    std::memset(last, '#', sizeof last);
    std::memset(next, '#', sizeof next);
    bool laid = LayUsualTurnTexts(t, alive, last, next);
    ASSERT_EQ(t >= 1.0 && t < UsualTurnLimit, laid) << t;
    if (!laid) {
      EXPECT_EQ(std::string(sizeof last, '#'), std::string(last, sizeof last));
      EXPECT_EQ(std::string(sizeof next, '#'), std::string(next, sizeof next));
      return;
    }
    ShortText full;
    AddTurnDateText(t, ShownField{}, &full);
    full += " @ ";
    AddTurnTimeTextInFull(t, ShownField{}, &full);
    EXPECT_EQ(full.view(), std::string(last, UsualLastTurnSize)) << t;
    ShortText fullNext;
    AddNextTurnText(t, alive, ShownField{}, &fullNext);
    EXPECT_EQ(fullNext.view(), std::string(next, UsualNextTurnSize)) << t;
    EXPECT_EQ('#', last[UsualLastTurnSize]);
    EXPECT_EQ('#', next[UsualNextTurnSize]);
  };
  for (bool alive : {true, false}) {
    for (double day = 2990.0; day <= 2999.0; day += 1.0)
      for (double part : {0.0, 0.25, 0.5, 0.999, 0.9999999})
        check(Round40(day + part), alive);
    for (double t : {0.0, 0.5, 0.9999, 1.0, 1.5, -1.0, -2995.5, 23010.75,
                     65535.0, 65536.5, 1e6 + 0.125, UsualTurnLimit - 1.0,
                     std::nextafter(UsualTurnLimit, 0.0), UsualTurnLimit,
                     2147483647.5, 2147483648.0, 1e300})
      check(t, alive);
  }
  ClockToday();
}

// Add40(t, 1) from the double sum, where it is exact and within 40 bits,
// against Add40 itself.
TEST(TurnTexts, DayAfterAsAdd40) {
  auto check = [](double t) {
    double fast = DayAfter(t);
    double full = Add40(t, 1.0);
    if (std::memcmp(&fast, &full, sizeof fast) != 0)
      ADD_FAILURE() << std::hexfloat << t << ": " << fast << " for " << full;
  };
  uint64_t seed = 11;
  for (int k = 0; k < 200000; ++k) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    int e = static_cast<int>(seed >> 58) % 60 - 3;
    double any = std::ldexp(1.0 + static_cast<double>(seed >> 12) * 0x1p-52, e);
    check(any);
    check(Round40(any));
    check(-Round40(any));
  }
  for (int e = -2; e <= 60; ++e) {
    double binade = std::ldexp(1.0, e);
    double ulp = std::ldexp(1.0, e - RealSignificandBits + 1);
    // The largest 40-bit value below 2^e, whose sum with 1 may carry.
    for (double t : {binade, binade - ulp / 2, binade - ulp, binade - 1.0,
                     binade - 1.0 - ulp / 2})
      check(Round40(t));
  }
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0, -1.0, -0.5, 15325.75,
                   2147483647.0, 2147483648.0, HUGE_VAL, -HUGE_VAL})
    check(t);
}

TEST(TurnTexts, TimeOfDayNeverFails) {
  // Beyond the truncation's range the fraction is still 0.
  EXPECT_EQ("00:00", TurnTimeText(2147483648.0));
  EXPECT_EQ("00:00", TurnTimeText(-2147483648.0));
  EXPECT_EQ("00:00", TurnTimeText(std::ldexp(1.0, 100)));
}

TEST(RealRounding, TruncationAndRounding) {
  EXPECT_EQ(2, TruncateReal(2.7, ShownField{}));
  EXPECT_EQ(-2, TruncateReal(-2.7, ShownField{}));
  EXPECT_EQ(2147483647, TruncateReal(FromText("2147483647.9"), ShownField{}));
  EXPECT_EQ(-2147483647, TruncateReal(FromText("-2147483647.9"), ShownField{}));
  EXPECT_EQ(3, RoundReal(2.5, ShownField{}));
  EXPECT_EQ(-3, RoundReal(-2.5, ShownField{}));
  EXPECT_EQ(2, RoundReal(2.4, ShownField{}));
  EXPECT_EQ(2147483647, RoundReal(2147483647.25, ShownField{}));
  EXPECT_EQ(-2147483647, RoundReal(-2147483647.25, ShownField{}));
}

TEST(TurnTimeDeathTest, BeyondThirtyTwoBitsEndsTheRunWith207) {
  using ::testing::ExitedWithCode;
  EXPECT_EXIT(TurnDateText(2147483648.0), ExitedWithCode(207), "");
  EXPECT_EXIT(TurnDateText(-2147483648.0), ExitedWithCode(207), "");
  EXPECT_EXIT(TurnDateText(1e12), ExitedWithCode(207), "");
  EXPECT_EXIT(NextTurnText(2147483648.0, true), ExitedWithCode(207), "");
  EXPECT_EXIT(RoundReal(2147483647.5, ShownField{}), ExitedWithCode(207), "");
  EXPECT_EXIT(RoundReal(-2147483647.5, ShownField{}), ExitedWithCode(207), "");
}

TEST(TurnTimeDeathTest, TheFailureMessage) {
  // The message goes to standard output; the matcher reads stderr.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        TurnDateText(-2147483648.0);
      },
      ::testing::ExitedWithCode(207),
      "^korvel: -2147483648 days is past the last date a turn can have\n"
      "Runtime error 207 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");
}

class NextTurnTextTest : public ::testing::Test {
 protected:
  void TearDown() override { ClockToday(); }
};

TEST_F(NextTurnTextTest, DayAfterTheLastTurnOrToday) {
  FixTodayForTesting({1993, 3, 15});  // day 34041, timestamp day 2995
  struct Case {
    const char* t;
    bool recent;
    const char* next;
  } cases[] = {
      {"2994.9", true, "03/15/93"},   // 03/14/93 21:36: yesterday
      {"2995.2", true, "03/16/93"},   // today
      {"2993.5", false, "03/15/93"},  // 03/13/93: today is shown
      {"3100", true, "06/29/93"},     // after today
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    TurnTime t = FromText(c.t);
    EXPECT_EQ(c.recent, TurnIsRecent(t, ShownField{}));
    EXPECT_EQ(c.next, NextTurnText(t, true));
    EXPECT_EQ("**DEAD**", NextTurnText(t, false));
  }
}

TEST_F(NextTurnTextTest, TheDayAfter06Jun79IsNoDate) {
  FixTodayForTesting({2077, 12, 31});
  TurnTime t = FromText("34489.5");
  EXPECT_EQ("06/06/79", TurnDateText(t));
  ASSERT_TRUE(TurnIsRecent(t, ShownField{}));
  EXPECT_EQ("  /  /  ", NextTurnText(t, true));
  EXPECT_EQ("**DEAD**", NextTurnText(t, false));
}

TEST_F(NextTurnTextTest, SumWithOneIsRoundedTo40Bits) {
  // 4096 - 2^-28 is a 40-bit value; plus 1 it lies halfway between two
  // 40-bit values and goes away from zero, to 4097: the next turn shows
  // two days after the last one.
  TurnTime t = 4096 - std::ldexp(1.0, -28);
  FixTodayForTesting({1996, 3, 19});  // day 35141, the day of the turn
  EXPECT_EQ("03/19/96", TurnDateText(t));
  EXPECT_EQ("23:59", TurnTimeText(t));
  EXPECT_EQ("03/21/96", NextTurnText(t, true));
}

}  // namespace

namespace {

TEST_F(NextTurnTextTest, AddedFormsGoOnAfterTheText) {
  FixTodayForTesting({1993, 3, 15});
  struct Case {
    const char* t;
    bool alive;
  } cases[] = {{"2994.9", true}, {"2993.5", true}, {"-0.3", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    TurnTime t = FromText(c.t);
    ShortText text;
    text += "<";
    AddTurnDateText(t, ShownField{}, &text);
    text += "|";
    AddTurnTimeText(t, ShownField{}, &text);
    text += "|";
    AddNextTurnText(t, c.alive, ShownField{}, &text);
    EXPECT_EQ("<" + TurnDateText(t) + "|" + TurnTimeText(t) + "|" +
                  NextTurnText(t, c.alive),
              text.view());
  }
}

}  // namespace

TEST(TurnRangeText, NamesTheShownField) {
  TempFile f("1\r\n\r\n  1E10\r\n");
  TextInput in = OpenTextInput(f.name, FileKind::Game, AtGameOpen);
  ReadWholeLine(in, 255);
  EXPECT_EQ(1e10, ReadRealField(in));
  const ShownField shown{&in, in.tokenAt, {"start time", 0}, 1e10};
  EXPECT_EQ(f.name +
                " line 3 (start time): 10000000000 days is past the last "
                "date a turn can have",
            TurnRangeText(shown, 1e10));
  EXPECT_EQ(f.name +
                " line 3 (start time): the day after 10000000000 days is "
                "past the last date a turn can have",
            TurnRangeText(shown, 1e10 + 1));
  EXPECT_EQ("-2.5e+20 days is past the last date a turn can have",
            TurnRangeText(ShownField{}, -2.5e20));
}
