// calendar/turn_time.h: turn timestamps and their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "calendar/day_number.h"
#include "run/line_input.h"
#include "run/real.h"
#include "run/short_text.h"

// Days since 00:00 on 01/01/85; the fraction is the time of day.
using TurnTime = Real;
// The day number of 01/01/85, as DayNumberOf finds it from that text.
inline constexpr DayNumber TurnEpochDay = 31046;

// Every function that may fail with 207 takes the field whose value it
// shows (`shown`), which the failure's line on standard error names.

// The 207 text for a timestamp of `days` days, 2^31 or more: it names the
// shown field and its line, and says "the day after" when the failing
// date is the one after the field's value (a next turn).
std::string TurnRangeText(const ShownField& shown, Real days);

// The truncation of t toward zero; 207 when |t| is 2^31 or more.
int32_t TruncateReal(Real t, const ShownField& shown);
// t rounded to the nearest integer, halves away from zero; 207 when the
// rounding reaches 2^31 in magnitude.
int32_t RoundReal(Real t, const ShownField& shown);

// MM/DD/YY of the day that t falls on, counted from 01/01/85. The string
// forms show no input field.
std::string TurnDateText(TurnTime t);
// HH:MM of the fraction of t.
std::string TurnTimeText(TurnTime t);

// Add40(t, 1), the timestamp of the day after t.
Real DayAfter(TurnTime t);

// True when the last turn's day is yesterday's date or later.
bool TurnIsRecent(TurnTime t, const ShownField& shown);
// The next eligible turn: "**DEAD**" for a player who is not alive, else
// the day after the last turn when that is recent, else today.
std::string NextTurnText(TurnTime t, bool alive);

// The same texts added to `text`, for lines laid without temporaries; each
// fails as its string form does.
void AddTurnDateText(TurnTime t, const ShownField& shown, ShortText* text);
// AddTurnTimeText finds the hour and minute of a timestamp from 1 to below
// 2^53 days from its bits, and hands any other to AddTurnTimeTextInFull,
// which forms every text by the 40-bit products; the tests hold the two
// against each other.
void AddTurnTimeText(TurnTime t, const ShownField& shown, ShortText* text);
void AddTurnTimeTextInFull(TurnTime t, const ShownField& shown,
                           ShortText* text);
void AddNextTurnText(TurnTime t, bool alive, const ShownField& shown,
                     ShortText* text);

// The timestamps below which LayUsualTurnTexts takes them.
inline constexpr Real UsualTurnLimit = 2147483646.0;
// For a timestamp from 1 to below UsualTurnLimit days, none of whose texts
// fails: lays the texts of AddTurnDateText, " @ " and AddTurnTimeText at
// `last` (UsualLastTurnSize bytes) and the text of AddNextTurnText at
// `next` (UsualNextTurnSize bytes), reading the date as that does; false,
// laying nothing, for any other t.
inline constexpr size_t UsualLastTurnSize = 16;
inline constexpr size_t UsualNextTurnSize = 8;
bool LayUsualTurnTexts(TurnTime t, bool alive, char* last, char* next);
