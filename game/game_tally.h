// game/game_tally.h: what one game data file yields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/real.h"
#include "run/short_text.h"

// A player's name, at most 17 bytes, kept in place: a block sets six of
// them, which a string would copy and compare on the heap's terms.
class PlayerName {
 public:
  static constexpr size_t Capacity = 17;
  // Keeps the first Capacity bytes.
  PlayerName& operator=(std::string_view text) {
    size_ =
        static_cast<uint8_t>(text.size() < Capacity ? text.size() : Capacity);
    CopyBytes(bytes_, text.data(), size_);
    return *this;
  }
  std::string_view view() const { return std::string_view(bytes_, size_); }
  operator std::string_view() const { return view(); }

 private:
  char bytes_[Capacity] = {};
  uint8_t size_ = 0;
};
inline bool operator==(const PlayerName& name, std::string_view text) {
  return name.view() == text;
}
inline bool operator==(std::string_view text, const PlayerName& name) {
  return name.view() == text;
}

// One player of a game, slot 1 to 6 by its block's place in the file.
struct PlayerSlot {
  PlayerName name;
  Real lastTurn = 0.0;      // last turn or joining, a TurnTime
  uint64_t lastTurnAt = 0;  // where its field stands, for a 207's line
  int16_t armies = 0;       // wraps within 16 bits
  uint8_t territories = 0;
  uint8_t continents = 0;
  uint8_t commendations = 0;  // the sum of three counts, modulo 256
};

struct GameTally {
  int16_t typeCode = 0;  // with the option flags removed
  bool fortificationsUnlimited = false;
  bool namesHidden = false;
  ShortText typeText;
  bool inProgress = false;
  Real startTime = 0.0;
  uint64_t startTimeAt = 0;  // where its field stands, for a 207's line
  PlayerSlot slots[6];       // slot i is slots[i - 1]
  uint8_t playerCount = 0;
  uint8_t setsTurnedIn = 0;
  uint8_t ownerOf[42] = {};  // territory j is ownerOf[j - 1]
  int16_t totalArmies = 0;
};

// The text of a type code and whether such a game is in progress; false
// for a code without a text of its own.
bool GameTypeText(int16_t code, std::string_view* text, bool* inProgress);

// Continent c (1 to 6) is made of the territories ContinentTable[c - 1],
// ended by 0.
inline constexpr uint8_t ContinentTable[6][13] = {
    {8, 9, 12, 21, 25, 34, 0},
    {1, 7, 16, 18, 19, 20, 22, 23, 32, 33, 37, 42, 0},
    {10, 17, 24, 39, 0},
    {13, 15, 26, 31, 35, 36, 40, 0},
    {2, 3, 6, 11, 14, 27, 28, 30, 41, 0},
    {4, 5, 29, 38, 0},
};
