// calendar/turn_time.cc
#include "calendar/turn_time.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "calendar/day_number.h"
#include "run/diagnostics.h"
#include "run/fail_run.h"
#include "run/line_input.h"
#include "run/number_text.h"

namespace {

// The fraction keeps the value's sign; it is exact.
Real FractionOf(Real t) { return NoNegativeZero(t - std::trunc(t)); }

// x rounded to its first 40 significant bits, halves up: Round40 of a
// whole number, with nothing beyond it.
uint64_t Round40Whole(uint64_t x) {
  if (x < (uint64_t{1} << RealSignificandBits)) return x;
  int dropped = 64 - __builtin_clzll(x) - RealSignificandBits;
  uint64_t half = uint64_t{1} << (dropped - 1);
  return ((x + half) >> dropped) << dropped;
}

// The hour and minute of t's fraction, before the carry of a minute 60,
// found from t's bits for a t from 1 to below 2^53 days; false for any
// other t, which the general way takes.
bool HoursAndMinutes(TurnTime t, int32_t* hh, int32_t* mm) {
  uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  // From 1 to below 2^53 days: t = m x 2^-s with m below 2^53 and s from
  // 0 to 52 fraction bits.
  uint32_t field = static_cast<uint32_t>(bits >> 52);  // and the sign
  if (field - 1023 > 52) return false;
  int s = 1075 - static_cast<int>(field);
  uint64_t fraction = uint64_t{1} << s;
  uint64_t f = bits & (fraction - 1);  // the fraction of t is f / 2^s
  // Each product below is exact (24 f below 2^57, 60 g below 2^58), and
  // Mul40 rounds the exact product once to 40 bits, as Round40Whole does
  // its whole numbers.
  uint64_t h = Round40Whole(24 * f);
  uint64_t g = h & (fraction - 1);
  uint64_t m = Round40Whole(60 * g);
  *hh = static_cast<int32_t>(h >> s);
  *mm = static_cast<int32_t>((m + (fraction >> 1)) >> s);  // halves up
  return true;
}

// The minutes are rounded while the hour is truncated, so the last half
// minute of an hour rounds up to 60; a minute field never shows 60: it
// carries into the hour, and at 23 it stays 23:59 because the date,
// formed apart, stays the timestamp's day. Negative timestamps keep their
// own texts.
void CarryMinute(int32_t* hh, int32_t* mm) {
  if (*mm != 60) return;
  if (*hh < 23) {
    *hh += 1;
    *mm = 0;
  } else if (*hh == 23) {
    *mm = 59;
  }
}

// HH:MM of what HoursAndMinutes gives, carried: both are whole numbers
// from 0 to 59, the hour to 24, so two digits each.
void LayClock(int32_t hh, int32_t mm, char* at) {
  CarryMinute(&hh, &mm);
  std::memcpy(at, TwoDigits.pairs + 2 * hh, 2);
  at[2] = ':';
  std::memcpy(at + 3, TwoDigits.pairs + 2 * mm, 2);
}

// "0" in front of values below 10, compared as signed: -6 gives "0-6".
void AddPaddedNumber(int32_t v, ShortText* text) {
  if (v < 10) *text += '0';
  AddIntText(v, text);
}

}  // namespace

Real DayAfter(TurnTime t) {
  // The double sum, where it has no more than 40 significant bits, is the
  // exact sum rounded once to 40 bits: the exact sum lies within half a
  // 53-bit unit of it, and so nearer to it than to any other 40-bit value.
  // From 1 day on, a finite t has a finite sum.
  if (t >= 1.0 && t < HUGE_VAL) {
    double sum = t + 1.0;
    uint64_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    const uint64_t past40 = (uint64_t{1} << (53 - RealSignificandBits)) - 1;
    if ((bits & past40) == 0) return sum;
  }
  return Add40(t, 1.0);
}

std::string TurnRangeText(const ShownField& shown, Real days) {
  if (shown.in == nullptr) return TurnRangeProblem("", 0, {}, days, false);
  return TurnRangeProblem(shown.in->name, LineAt(*shown.in, shown.at),
                          shown.field, shown.value, days != shown.value);
}

int32_t TruncateReal(Real t, const ShownField& shown) {
  if (!(std::fabs(t) < 2147483648.0))
    FailRun(207, AtTurnTruncate, TurnRangeText(shown, t));
  return static_cast<int32_t>(t);
}

int32_t RoundReal(Real t, const ShownField& shown) {
  double r = RoundHalfAway(t);  // halves away from zero
  if (!(std::fabs(r) < 2147483648.0))
    FailRun(207, AtTurnRound, TurnRangeText(shown, t));
  return static_cast<int32_t>(r);
}

std::string TurnDateText(TurnTime t) {
  ShortText text;
  AddTurnDateText(t, ShownField{}, &text);
  return std::string(text.view());
}

std::string TurnTimeText(TurnTime t) {
  ShortText text;
  AddTurnTimeText(t, ShownField{}, &text);
  return std::string(text.view());
}

void AddTurnDateText(TurnTime t, const ShownField& shown, ShortText* text) {
  int32_t k = TruncateReal(t, shown);
  // The day wraps modulo 65536, as DateTextPlusDays adds it.
  DayNumber day =
      static_cast<DayNumber>(TurnEpochDay + static_cast<uint16_t>(k));
  AddDateTextOf(day, LayoutMmDdYy, text);
}

void AddTurnTimeText(TurnTime t, const ShownField& shown, ShortText* text) {
  int32_t hh;
  int32_t mm;
  if (!HoursAndMinutes(t, &hh, &mm)) {
    AddTurnTimeTextInFull(t, shown, text);
    return;
  }
  char time[5];
  LayClock(hh, mm, time);
  *text += std::string_view(time, 5);
}

void AddTurnTimeTextInFull(TurnTime t, const ShownField& shown,
                           ShortText* text) {
  Real h = Mul40(FractionOf(t), 24.0);
  int32_t hh = TruncateReal(h, shown);
  Real m = Mul40(FractionOf(h), 60.0);
  int32_t mm = RoundReal(m, shown);
  CarryMinute(&hh, &mm);
  AddPaddedNumber(hh, text);
  *text += ':';
  AddPaddedNumber(mm, text);
}

bool TurnIsRecent(TurnTime t, const ShownField& shown) {
  int32_t today = TodayNumber();
  int32_t epoch = TurnEpochDay;
  int32_t limit = today - epoch - 1;
  return limit <= TruncateReal(t, shown);
}

bool LayUsualTurnTexts(TurnTime t, bool alive, char* last, char* next) {
  // From 1 day on none of the texts fails, nor the day after, below 2^31.
  if (!(t >= 1.0 && t < UsualTurnLimit)) return false;
  DayNumber epoch = TurnEpochDay;
  int32_t k = static_cast<int32_t>(t);
  LayDateText(static_cast<DayNumber>(epoch + static_cast<uint16_t>(k)),
              LayoutMmDdYy, last);
  std::memcpy(last + DateTextSize, " @ ", 3);
  int32_t hh = 0;
  int32_t mm = 0;
  HoursAndMinutes(t, &hh, &mm);  // which takes every t from 1 day on
  LayClock(hh, mm, last + DateTextSize + 3);
  // As AddNextTurnText: the recent test first, for the dead too.
  bool recent = TurnIsRecent(t, ShownField{});
  if (!alive) {
    std::memcpy(next, "**DEAD**", 8);
  } else if (recent) {
    int32_t after = static_cast<int32_t>(DayAfter(t));
    LayDateText(static_cast<DayNumber>(epoch + static_cast<uint16_t>(after)),
                LayoutMmDdYy, next);
  } else {
    LayDateText(TodayNumber(), LayoutMmDdYy, next);  // the date read again
  }
  return true;
}

std::string NextTurnText(TurnTime t, bool alive) {
  ShortText text;
  AddNextTurnText(t, alive, ShownField{}, &text);
  return std::string(text.view());
}

void AddNextTurnText(TurnTime t, bool alive, const ShownField& shown,
                     ShortText* text) {
  // The recent test comes first, for the dead too: it truncates t, so a
  // timestamp of 2^31 days or more ends the run with 207 even for a dead
  // player. Testing alive first would turn that failure into "**DEAD**".
  bool recent = TurnIsRecent(t, shown);
  if (!alive) {
    *text += "**DEAD**";
  } else if (recent) {
    AddTurnDateText(DayAfter(t), shown, text);
  } else {
    AddDateTextOf(TodayNumber(), LayoutMmDdYy, text);  // the date read again
  }
}
