// game/game_tally.cc
#include "game/game_tally.h"

#include <string>
#include <string_view>

namespace {

// Maps a game's type code, once its option flags are off, to its display text and in-progress flag
// by a linear search of one constant table.
struct TypeEntry {
  int16_t code;
  const char* text;
  bool inProgress;
};

// In the two-digit codes the digits are the least and the most players: 35 reads "3-5 players", 44
// just "4 players". Only codes 1 and 4 are in progress.
const TypeEntry TypeTable[] = {
    {0, "Normal game, not started", false},
    {1, "Normal game, in progress", true},
    {2, "Normal game, completed and awaiting auto-deletion.", false},
    {3, "Team   game, not started", false},
    {4, "Team   game, in progress", true},
    {5, "Team   game, completed and awaiting auto-deletion.", false},
    {33, "Normal game,   3 players, not started", false},
    {34, "Normal game, 3-4 players, not started", false},
    {35, "Normal game, 3-5 players, not started", false},
    {36, "Normal game, 3-6 players, not started", false},
    {44, "Normal game,   4 players, not started", false},
    {45, "Normal game, 4-5 players, not started", false},
    {46, "Normal game, 4-6 players, not started", false},
    {55, "Normal game,   5 players, not started", false},
    {56, "Normal game, 5-6 players, not started", false},
    {66, "Normal game,   6 players, not started", false},
};

}  // namespace

bool GameTypeText(int16_t code, std::string_view* text, bool* inProgress) {
  for (const TypeEntry& entry : TypeTable) {
    if (entry.code == code) {
      *text = entry.text;
      *inProgress = entry.inProgress;
      return true;
    }
  }
  // Both outputs stay untouched here, as for code 7, so the caller must supply its own text and
  // flag.
  return false;
}
