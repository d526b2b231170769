// game/game_file.h: reading a game data file.
#pragma once

struct GameTally;
struct TextInput;

// Reads line 1: the type code, its option flags and the type text.
GameTally ReadGameType(TextInput& in);

// Reads line 2, the start time. Only for a game in progress.
void ReadGameStart(TextInput& in, GameTally& tally);

// Reads lines 3 to 123: six player blocks, the sets turned in and 42
// territory records, and tallies territories, armies and continents.
void ReadPlayerTally(TextInput& in, GameTally& tally);

// The same, with `general` by the general read of every field, and else
// as ReadPlayerTally reads: each name with the unused line after it, the
// last turns, the commendation counts, and the numeric fields after the
// player blocks up to the first that differs, in their usual form
// straight from the buffer. For the tests and the fuzz target, which
// hold the two against each other.
void ReadPlayerTallyOneWay(TextInput& in, GameTally& tally, bool general);
