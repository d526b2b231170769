// game/statistics_section.h: the games phase, one block per game.
#pragma once

#include <cstdint>
#include <string>

#include "bulletin/bulletin_pair.h"
#include "game/game_tally.h"
#include "run/real.h"
#include "run/run_config.h"
#include "run/short_text.h"

// The cell of a percentage: "(" + the share as a whole number, two digits
// at least below 10, + "%)".
std::string ShareText(Real value);
// The same cell added to `text`.
void AddShareText(Real value, ShortText* text);

// What the next set of cards is worth after s sets turned in.
int16_t NextSetWorth(uint8_t s);

// The colour of a player row: alive while the player holds a territory.
const char* RowColour(const PlayerSlot& slot);

// Writes the block of game n, reading its game data file.
void WriteGameSection(BulletinPair& pair, uint8_t n);

// Reopens both bulletins and appends a block for every game data file
// from 1 to 255 that FileExists finds, then closes them.
void GamesPhase(const RunNames& names, BulletinPair& pair);
