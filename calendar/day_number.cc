// calendar/day_number.cc
#include "calendar/day_number.h"

#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "run/number_text.h"

// A 32-bit build asks for 64-bit time (CMakeLists.txt): the clock runs
// past 19 January 2038 there too.
static_assert(sizeof(std::time_t) == 8, "time_t must have 64 bits");

namespace {

bool todayIsFixed = false;
CalendarDate fixedToday;

// The digits of v with a "0" in front below 10.
void AddTwoDigits(uint16_t v, ShortText* text) {
  if (v >= 100) {
    AddIntText(v, text);
    return;
  }
  *text += static_cast<char>('0' + v / 10);
  *text += static_cast<char>('0' + v % 10);
}

// The year as its text shows it: 0 to 99 as they are, then the last two
// digits up to 1900, years since 1900 up to 1999, since 2000 after.
uint16_t ShortYear(uint16_t year) {
  if (year <= 99) return year;
  if (year <= 1900) return static_cast<uint16_t>(year % 100);
  if (year <= 1999) return static_cast<uint16_t>(year - 1900);
  return static_cast<uint16_t>(year - 2000);
}

// The date of day n, from 59 (1 March 1900) on.
CalendarDate DateOfDay(DayNumber n) {
  int32_t t = 4 * int32_t{n} - 233;
  int32_t years = t / 1461;
  int32_t r = t % 1461;
  int32_t u = (r / 4) * 5 + 2;
  int32_t monthIndex = u / 153;
  int32_t day = (u % 153) / 5 + 1;
  int32_t year = years + 1900;
  int32_t month;
  if (monthIndex < 10) {
    month = monthIndex + 3;
  } else {
    month = monthIndex - 9;
    year += 1;
  }
  CalendarDate date;
  date.year = static_cast<uint16_t>(year);
  date.month = static_cast<uint16_t>(month);
  date.day = static_cast<uint16_t>(day);
  return date;
}

// The local date at the second `now`, or the date fixed for testing.
CalendarDate ClockDate(std::time_t now) {
  if (todayIsFixed) return fixedToday;
  std::tm local{};
  localtime_r(&now, &local);
  CalendarDate date;
  date.year = static_cast<uint16_t>(local.tm_year + 1900);
  date.month = static_cast<uint16_t>(local.tm_mon + 1);
  date.day = static_cast<uint16_t>(local.tm_mday);
  return date;
}

// Two digits found by the digit scan, as a number.
int16_t FieldAt(std::string_view text, uint8_t first) {
  const char field[2] = {DateDigitAt(text, first),
                         DateDigitAt(text, static_cast<uint8_t>(first + 1))};
  return TextToInt(std::string_view(field, 2));
}

}  // namespace

char DateDigitAt(std::string_view text, uint8_t n) {
  if (text.empty()) return '\0';
  uint8_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9' && ++count == n) return text[i];
  }
  return text.back();
}

DayNumber DayNumberOf(std::string_view text, DateLayout) {
  uint16_t month = static_cast<uint16_t>(FieldAt(text, 1));
  uint16_t day = static_cast<uint16_t>(FieldAt(text, 3));
  uint16_t year = static_cast<uint16_t>(FieldAt(text, 5));
  if (year < 78) {
    year = static_cast<uint16_t>(year + 2000);
  } else if (year < 1000) {
    year = static_cast<uint16_t>(year + 1900);
  }
  // Count the year from March, so that a leap day ends it.
  uint16_t monthIndex;
  if (month > 2) {
    monthIndex = static_cast<uint16_t>(month - 3);
  } else {
    monthIndex = static_cast<uint16_t>(month + 9);
    year = static_cast<uint16_t>(year - 1);
  }
  uint16_t c = static_cast<uint16_t>(year - 1900);
  int64_t years = int64_t{c} * 1461 / 4;
  uint16_t months =
      static_cast<uint16_t>(static_cast<uint16_t>(153 * monthIndex + 2) / 5);
  int64_t sum = years + months + day + 58;
  return static_cast<DayNumber>(sum);
}

std::string DateTextOf(DayNumber n, DateLayout layout) {
  ShortText text;
  AddDateTextOf(n, layout, &text);
  return std::string(text.view());
}

std::string DateTextOfParts(uint16_t day, uint16_t month, uint16_t year,
                            DateLayout layout) {
  ShortText text;
  AddDateTextOfParts(day, month, year, layout, &text);
  return std::string(text.view());
}

std::string DateTextPlusDays(std::string_view text, DateLayout layout,
                             uint16_t days) {
  ShortText date;
  AddDateTextPlusDays(text, layout, days, &date);
  return std::string(date.view());
}

void AddDateTextOf(DayNumber n, DateLayout layout, ShortText* text) {
  char laid[DateTextSize];
  LayDateText(n, layout, laid);
  *text += std::string_view(laid, DateTextSize);
}

namespace {

// Day n's text is kept in slot n % KeptDays, over the text of another day
// that had it. Every day's text has DateTextSize bytes: two digits each
// for a month of 1 to 12, a day of 1 to 31 and a year cut to 0 to 99
// (day 65535 is in 2079), or the blank template; the tests hold each
// against the text formed anew. Only one layout exists, and the text does
// not depend on it.
struct KeptDate {
  char bytes[DateTextSize];
  DayNumber day;
  bool formed;
};
KeptDate keptDates[KeptDays];

// Forms day n's text into its slot: apart from the copy of a kept text,
// which needs no room for a text formed anew.
[[gnu::noinline]] void FormKeptDate(DayNumber n, DateLayout layout,
                                    KeptDate& slot) {
  slot.day = n;
  slot.formed = true;
  if (n > 58) {
    // Every part has two digits: a month of 1 to 12, a day of 1 to 31 and
    // a year cut to 0 to 99.
    CalendarDate date = DateOfDay(n);
    uint16_t year = ShortYear(date.year);
    const char text[DateTextSize] = {static_cast<char>('0' + date.month / 10),
                                     static_cast<char>('0' + date.month % 10),
                                     '/',
                                     static_cast<char>('0' + date.day / 10),
                                     static_cast<char>('0' + date.day % 10),
                                     '/',
                                     static_cast<char>('0' + year / 10),
                                     static_cast<char>('0' + year % 10)};
    std::memcpy(slot.bytes, text, DateTextSize);
    return;
  }
  ShortText formed;
  AddDateTextOfInFull(n, layout, &formed);
  std::memset(slot.bytes, ' ', DateTextSize);
  size_t size = formed.view().size();
  std::memcpy(slot.bytes, formed.view().data(),
              size < DateTextSize ? size : DateTextSize);
}

}  // namespace

void LayDateText(DayNumber n, DateLayout layout, char* at) {
  KeptDate& slot = keptDates[n % KeptDays];
  if (!slot.formed || slot.day != n) FormKeptDate(n, layout, slot);
  std::memcpy(at, slot.bytes, DateTextSize);
}

void AddDateTextOfInFull(DayNumber n, DateLayout layout, ShortText* text) {
  if (n == 0) {
    *text += "  /  /  ";
    return;
  }
  if (n <= 30) {
    AddDateTextOfParts(static_cast<uint16_t>(n + 1), 1, 1900, layout, text);
    return;
  }
  if (n <= 58) {
    AddDateTextOfParts(static_cast<uint16_t>(n - 30), 2, 1900, layout, text);
    return;
  }
  CalendarDate date = DateOfDay(n);
  AddDateTextOfParts(date.day, date.month, date.year, layout, text);
}

void AddDateTextOfParts(uint16_t day, uint16_t month, uint16_t year, DateLayout,
                        ShortText* text) {
  uint16_t shortYear = ShortYear(year);
  AddTwoDigits(month, text);
  *text += '/';
  AddTwoDigits(day, text);
  *text += '/';
  AddTwoDigits(shortYear, text);
}

void AddDateTextPlusDays(std::string_view from, DateLayout layout,
                         uint16_t days, ShortText* text) {
  DayNumber day = static_cast<DayNumber>(DayNumberOf(from, layout) + days);
  AddDateTextOf(day, layout, text);
}

DayNumber DayNumberAtSecond(std::time_t second) {
  CalendarDate date = ClockDate(second);
  ShortText text;
  AddDateTextOfParts(date.day, date.month, date.year, LayoutMmDdYy, &text);
  return DayNumberOf(text.view(), LayoutMmDdYy);
}

DayNumber TodayNumber() {
  // The date is read at every call. Within one second of the clock it
  // cannot have changed (the time zone holds for the whole run), so the
  // answer for that second serves again: a block asks for it per row.
  static std::time_t lastSecond = -1;
  static DayNumber lastDay = 0;
  std::time_t now = todayIsFixed ? -1 : std::time(nullptr);
  if (now != -1 && now == lastSecond) return lastDay;
  DayNumber day = DayNumberAtSecond(now);
  lastSecond = now;
  lastDay = day;
  return day;
}

void FixTodayForTesting(CalendarDate date) {
  todayIsFixed = true;
  fixedToday = date;
}

void ClockToday() { todayIsFixed = false; }
