// game/game_file.h: the names of the game data files.
#pragma once

#include <cstdint>
#include <string>

// "01".."09" for 1 to 9, then the plain number.
std::string GameNumberText(uint8_t n);

// "BVX" + GameNumberText(n) + ".DAT", in the current directory.
std::string GameFileName(uint8_t n);

struct GameTally;
struct TextInput;

// Reads line 1: the type code, its option flags and the type text.
GameTally ReadGameType(TextInput& in);

// Reads line 2, the start time. Only for a game in progress.
void ReadGameStart(TextInput& in, GameTally& tally);

// Reads lines 3 to 123: six player blocks, the sets turned in and 42
// territory records, and tallies territories, armies and continents.
void ReadPlayerTally(TextInput& in, GameTally& tally);
