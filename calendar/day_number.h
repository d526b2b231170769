// calendar/day_number.h: day numbers since 1 January 1900, MM/DD/YY text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "run/short_text.h"

// Days since 1 January 1900 (day 0, which doubles as the "no date" mark).
// Sums wrap modulo 65536; day 65535 is 6 June 2079.
using DayNumber = uint16_t;

// The form of a date text. Only layout 1, MM/DD/YY, is used; its blank
// template is "  /  /  ".
using DateLayout = uint8_t;
inline constexpr DateLayout LayoutMmDdYy = 1;

// The character at which a scan counting the digits "0".."9" stops: the
// n-th digit, else the text's last character, else NUL for an empty text.
char DateDigitAt(std::string_view text, uint8_t n);

// The day of the date in the text, found by counting digits: month is
// digits 1-2, day 3-4, year 5-6. Nothing is checked.
DayNumber DayNumberOf(std::string_view text, DateLayout layout);

// The date text of a day, or the blank template for day 0.
std::string DateTextOf(DayNumber day, DateLayout layout);

std::string DateTextOfParts(uint16_t day, uint16_t month, uint16_t year,
                            DateLayout layout);

// The date text of the text's day plus `days`, modulo 65536.
std::string DateTextPlusDays(std::string_view text, DateLayout layout,
                             uint16_t days);

// The same texts added to `text`, for lines laid without temporaries.
// AddDateTextOf keeps the texts of the last days asked for, since the
// rows of a run mostly show a few days again and again; the texts are
// those that AddDateTextOfInFull forms anew, as the tests hold.
void AddDateTextOf(DayNumber day, DateLayout layout, ShortText* text);
// The size of every day's text.
inline constexpr size_t DateTextSize = 8;
// The text of AddDateTextOf laid at `at`, DateTextSize bytes.
void LayDateText(DayNumber day, DateLayout layout, char* at);
// How many days' texts are kept at once: days that far apart share a slot.
inline constexpr DayNumber KeptDays = 1024;
void AddDateTextOfInFull(DayNumber day, DateLayout layout, ShortText* text);
void AddDateTextOfParts(uint16_t day, uint16_t month, uint16_t year,
                        DateLayout layout, ShortText* text);
void AddDateTextPlusDays(std::string_view from, DateLayout layout,
                         uint16_t days, ShortText* text);

// The system's local calendar date as a day number, read anew at every
// call and round-tripped through its two-digit year (2078 to 2099 read as
// 100 years earlier).
DayNumber TodayNumber();

// A calendar date as the machine's clock gives it.
struct CalendarDate {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
};

// The local date at `second` of the clock (seconds since 1970) as
// TodayNumber reads it, through its two-digit year.
DayNumber DayNumberAtSecond(std::time_t second);

// For tests only: make TodayNumber see `date` instead of the clock, or
// the clock again after ClockToday().
void FixTodayForTesting(CalendarDate date);
void ClockToday();
