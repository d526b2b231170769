// calendar/turn_time.cc
#include "calendar/turn_time.h"

#include <cmath>
#include <string>

#include "calendar/day_number.h"
#include "run/diagnostics.h"
#include "run/fail_run.h"
#include "run/line_input.h"
#include "run/number_text.h"

namespace {

const char TurnEpoch[] = "01/01/85";

// The epoch's day number, found from its text once: every row needs it.
DayNumber EpochDay() {
  static const DayNumber day = DayNumberOf(TurnEpoch, LayoutMmDdYy);
  return day;
}

// The fraction keeps the value's sign; it is exact.
Real FractionOf(Real t) { return NoNegativeZero(t - std::trunc(t)); }

// "0" in front of values below 10, compared as signed: -6 gives "0-6".
void AddPaddedNumber(int32_t v, ShortText* text) {
  if (v < 10) *text += '0';
  AddIntText(v, text);
}

}  // namespace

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
  DayNumber day = static_cast<DayNumber>(EpochDay() + static_cast<uint16_t>(k));
  AddDateTextOf(day, LayoutMmDdYy, text);
}

void AddTurnTimeText(TurnTime t, const ShownField& shown, ShortText* text) {
  Real h = Mul40(FractionOf(t), 24.0);
  int32_t hh = TruncateReal(h, shown);
  Real m = Mul40(FractionOf(h), 60.0);
  int32_t mm = RoundReal(m, shown);
  // The minutes are rounded while the hour is truncated, so the last half
  // minute of an hour rounds up to 60; a minute field never shows 60: it
  // carries into the hour, and at 23 it stays 23:59 because the date,
  // formed apart, stays the timestamp's day. Negative timestamps keep
  // their own texts.
  if (mm == 60) {
    if (hh < 23) {
      hh += 1;
      mm = 0;
    } else if (hh == 23) {
      mm = 59;
    }
  }
  AddPaddedNumber(hh, text);
  *text += ':';
  AddPaddedNumber(mm, text);
}

bool TurnIsRecent(TurnTime t, const ShownField& shown) {
  int32_t today = TodayNumber();
  int32_t epoch = EpochDay();
  int32_t limit = today - epoch - 1;
  return limit <= TruncateReal(t, shown);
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
    AddTurnDateText(Add40(t, 1.0), shown, text);
  } else {
    AddDateTextOf(TodayNumber(), LayoutMmDdYy, text);  // the date read again
  }
}
