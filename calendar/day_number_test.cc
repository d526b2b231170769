// calendar/day_number_test.cc
#include "calendar/day_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Days from 1 January 1900 to a Gregorian date, counted without the
// formulas under test: whole years, then whole months.
int32_t DaysSince1900(int year, int month, int day) {
  auto leap = [](int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  };
  static const int monthDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  int32_t days = 0;
  for (int y = 1900; y < year; ++y) days += leap(y) ? 366 : 365;
  for (int m = 1; m < month; ++m)
    days += monthDays[m - 1] + (m == 2 && leap(year) ? 1 : 0);
  return days + day - 1;
}

std::string MmDdYy(int year, int month, int day) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", month, day, year % 100);
  return text;
}

TEST(DayNumberOf, KnownDays) {
  struct Case {
    const char* text;
    DayNumber day;
  } cases[] = {
      {"01/01/85", 31046},
      {"02/29/00", 36583},
      {"01/01/78", 28489},
      {"12/31/77", 65013},
      {"03/15/93", 34041},
      // Any non-digits separate the fields.
      {"01-01-85", 31046},
      {"x01.01 85", 31046},
      // Month and day are not checked: month 13 of 1985 is January 1986,
      // month 0 is December 1984, day 40 of January is 9 February.
      {"13/01/85", 31411},
      {"00/01/85", 31015},
      {"01/40/85", 31085},
      // Fields are found by counting digits: "1/1/85" is month 11, day
      // 85, and both year digits are the last character, 5: 2055.
      {"1/1/85", 57001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.day, DayNumberOf(c.text, LayoutMmDdYy));
  }
}

TEST(DateTextOf, KnownDays) {
  struct Case {
    DayNumber day;
    const char* text;
  } cases[] = {
      {0, "  /  /  "},     {1, "01/02/00"},     {58, "02/28/00"},
      {59, "03/01/00"},    {31045, "12/31/84"}, {31046, "01/01/85"},
      {36524, "01/01/00"}, {36583, "02/29/00"}, {36889, "12/31/00"},
      {65535, "06/06/79"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(c.text, DateTextOf(c.day, LayoutMmDdYy));
  }
}

// The kept texts against those formed anew: every day, asked for the
// first time, again at once, and after days that take the same slot.
TEST(DateTextOf, KeptTextsAreThoseFormedAnew) {
  auto check = [](int32_t n) {
    ShortText kept;
    kept += "x";
    AddDateTextOf(static_cast<DayNumber>(n), LayoutMmDdYy, &kept);
    ShortText anew;
    anew += "x";
    AddDateTextOfInFull(static_cast<DayNumber>(n), LayoutMmDdYy, &anew);
    ASSERT_EQ(anew.view(), kept.view()) << "day " << n;
    char laid[DateTextSize + 1];
    laid[DateTextSize] = '#';
    LayDateText(static_cast<DayNumber>(n), LayoutMmDdYy, laid);
    ASSERT_EQ(anew.view().substr(1), std::string_view(laid, DateTextSize))
        << "day " << n;
    ASSERT_EQ('#', laid[DateTextSize]) << "day " << n;
  };
  for (int32_t n = 0; n <= 65535; ++n) {
    check(n);
    check(n);
    check((n + 64) % 65536);
    check((n + KeptDays) % 65536);
    check(n);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(DateTextOf, EveryDayIsItsGregorianDate) {
  // Walk the calendar from 1 January 1900 and compare every day number.
  static const int monthDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  int year = 1900, month = 1, day = 1;
  for (int32_t n = 1; n <= 65535; ++n) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int length = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (++day > length) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    std::string expected = MmDdYy(year, month, day);
    ASSERT_EQ(expected, DateTextOf(static_cast<DayNumber>(n), LayoutMmDdYy))
        << "day " << n;
  }
  EXPECT_EQ(2079, year);
}

TEST(DayNumberOf, RoundTripsEveryExpressibleDay) {
  // 01/01/78 to 12/31/77: every text layout 1 can write with valid fields.
  for (int32_t n = 28489; n <= 65013; ++n) {
    std::string text = DateTextOf(static_cast<DayNumber>(n), LayoutMmDdYy);
    ASSERT_EQ(n, DayNumberOf(text, LayoutMmDdYy)) << text;
  }
}

TEST(DateTextPlusDays, SumsWrapModulo65536) {
  struct Case {
    uint16_t days;
    const char* text;
  } cases[] = {
      {0, "01/01/85"},     {3000, "03/20/93"},
      {65535, "12/31/84"},  // adding 65535 takes one day off
      {34489, "06/06/79"}, {34490, "  /  /  "},  // day 0, the "no date" mark
      {34491, "01/02/00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(c.text, DateTextPlusDays("01/01/85", LayoutMmDdYy, c.days));
  }
}

TEST(DateTextOfParts, YearCut) {
  struct Case {
    uint16_t day, month, year;
    const char* text;
  } cases[] = {
      {2, 3, 7, "03/02/07"},     // 0 to 99 unchanged
      {5, 7, 1850, "07/05/50"},  // 100 to 1900: year mod 100
      {1, 1, 1900, "01/01/00"},
      {31, 12, 1999, "12/31/99"},  // 1901 to 1999: year - 1900
      {29, 2, 2000, "02/29/00"},   // 2000 on: year - 2000
      {31, 12, 2099, "12/31/99"},
      {1, 1, 2100, "01/01/100"},  // two digits hold up to 2099 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, DateTextOfParts(c.day, c.month, c.year, LayoutMmDdYy));
  }
}

TEST(DateDigitAt, CountsDigitsElseLastCharacter) {
  struct Case {
    const char* text;
    uint8_t n;
    char result;
  } cases[] = {
      {"", 1, '\0'},        {"", 6, '\0'},        {"7", 1, '7'},
      {"7", 2, '7'},        {"ab", 1, 'b'},       {"1/2", 2, '2'},
      {"12/", 3, '/'},      {"01/02/85", 1, '0'}, {"01/02/85", 4, '2'},
      {"01/02/85", 5, '8'}, {"01/02/85", 6, '5'}, {"01/02/85x", 7, 'x'},
      {"1/1/85", 5, '5'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " digit " + std::to_string(c.n));
    EXPECT_EQ(c.result, DateDigitAt(c.text, c.n));
  }
}

class TodayNumberTest : public ::testing::Test {
 protected:
  void TearDown() override { ClockToday(); }
};

TEST_F(TodayNumberTest, FixedDates) {
  struct Case {
    CalendarDate date;
    DayNumber day;
  } cases[] = {
      {{1993, 3, 15}, 34041},
      {{2000, 2, 29}, 36583},
      {{1978, 1, 1}, 28489},
      {{2077, 12, 31}, 65013},
      // Through the two-digit year: 2078 to 2099 read 100 years earlier,
      // and 1970 reads as 2070.
      {{2078, 3, 1}, 28548},
      {{2099, 12, 31}, 36523},
      {{1970, 1, 1}, 62092},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    FixTodayForTesting(c.date);
    EXPECT_EQ(c.day, TodayNumber());
  }
}

// The clock past 19 January 2038, where a 32-bit time_t ends, in UTC: a
// 32-bit build has 64-bit time, and the two-digit year holds to 2077.
TEST_F(TodayNumberTest, SecondsPast2038) {
  const char* zone = std::getenv("TZ");
  std::string kept = zone ? zone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    int64_t second;
    DayNumber day;
  } cases[] = {
      {2147483647, 50422},  // 2038-01-19 03:14:07, the last 32-bit second
      {2147483648, 50422},  // the second after it
      {2214129600, 51193},  // 2040-02-29 12:00
      {3408220799, 65013},  // 2077-12-31 23:59:59
      {3408220800, 28489},  // 2078-01-01 reads as 1978
      {4102401600, 36523},  // 2099-12-31 12:00 reads as 1999
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    EXPECT_EQ(c.day, DayNumberAtSecond(static_cast<std::time_t>(c.second)));
  }
  if (zone) {
    setenv("TZ", kept.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(TodayNumberTest, ReadsTheClockAtEveryCall) {
  FixTodayForTesting({1993, 3, 15});
  EXPECT_EQ(34041, TodayNumber());
  FixTodayForTesting({1993, 3, 16});
  EXPECT_EQ(34042, TodayNumber());
}

TEST_F(TodayNumberTest, RealClockGivesTheLocalDate) {
  ASSERT_EQ(31046, DaysSince1900(1985, 1, 1));
  ASSERT_EQ(36583, DaysSince1900(2000, 2, 29));
  ClockToday();
  // Read the local date on both sides, in case midnight passes between.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::time_t now = std::time(nullptr);
    std::tm before{};
    localtime_r(&now, &before);
    DayNumber today = TodayNumber();
    now = std::time(nullptr);
    std::tm after{};
    localtime_r(&now, &after);
    if (before.tm_mday != after.tm_mday) continue;
    int year = before.tm_year + 1900;
    if (year >= 2078 && year <= 2099) year -= 100;
    ASSERT_GE(year, 1978);  // the day numbers hold 1978 to 2077 only
    EXPECT_EQ(DaysSince1900(year, before.tm_mon + 1, before.tm_mday), today);
    return;
  }
  FAIL() << "the date kept changing";
}

}  // namespace
