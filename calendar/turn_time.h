// calendar/turn_time.h: turn timestamps and their texts.
#pragma once

#include <cstdint>
#include <string>

#include "run/real.h"
#include "run/short_text.h"

// Days since 00:00 on 01/01/85; the fraction is the time of day.
using TurnTime = Real;

// The truncation of t toward zero; 207 when |t| is 2^31 or more.
int32_t TruncateReal(Real t);
// t rounded to the nearest integer, halves away from zero; 207 when the
// rounding reaches 2^31 in magnitude.
int32_t RoundReal(Real t);

// MM/DD/YY of the day that t falls on, counted from 01/01/85.
std::string TurnDateText(TurnTime t);
// HH:MM of the fraction of t.
std::string TurnTimeText(TurnTime t);

// True when the last turn's day is yesterday's date or later.
bool TurnIsRecent(TurnTime t);
// The next eligible turn: "**DEAD**" for a player who is not alive, else
// the day after the last turn when that is recent, else today.
std::string NextTurnText(TurnTime t, bool alive);

// The same texts added to `text`, for lines laid without temporaries; each
// fails as its string form does.
void AddTurnDateText(TurnTime t, ShortText* text);
void AddTurnTimeText(TurnTime t, ShortText* text);
void AddNextTurnText(TurnTime t, bool alive, ShortText* text);
