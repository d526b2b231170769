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
