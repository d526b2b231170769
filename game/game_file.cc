// game/game_file.cc
#include "game/game_file.h"

#include <string>

#include "game/game_tally.h"
#include "run/line_input.h"
#include "run/number_text.h"
#include "run/short_text.h"

GameTally ReadGameType(TextInput& in) {
  GameTally tally;
  std::string line = ReadWholeLine(in, ShortCapacity);
  int16_t code = TextToInt(line);
  // Each flag is removed at most once: 2100 is type 1000 with both flags.
  tally.fortificationsUnlimited = code >= 1000;
  if (tally.fortificationsUnlimited) code = static_cast<int16_t>(code - 1000);
  tally.namesHidden = code >= 100;
  if (tally.namesHidden) code = static_cast<int16_t>(code - 100);
  tally.typeCode = code;
  if (!GameTypeText(code, &tally.typeText, &tally.inProgress)) {
    tally.typeText = line;
    tally.inProgress = false;
  }
  return tally;
}

void ReadGameStart(TextInput& in, GameTally& tally) {
  tally.startTime = ReadRealField(in, {"start time", 0});
  tally.startTimeAt = in.tokenAt;
}

void ReadPlayerTally(TextInput& in, GameTally& tally) {
  for (PlayerSlot& slot : tally.slots) slot = PlayerSlot{};
  tally.playerCount = 0;
  tally.totalArmies = 0;
  for (uint8_t i = 1; i <= 6; ++i) {
    PlayerSlot& slot = tally.slots[i - 1];
    ShortText name;
    slot.name = ReadWholeLineInto(in, 17, &name);
    // The test sees the name in the file, hidden or not; only the first
    // "NONE" counts, and one in slot 1 leaves the count open (0).
    if (slot.name == "NONE" && tally.playerCount == 0)
      tally.playerCount = static_cast<uint8_t>(i - 1);
    if (tally.namesHidden) slot.name = "Player " + IntText(i);
    LineAdvance(in);  // not used
    slot.lastTurn = ReadRealField(in, {"last turn of player", i});
    slot.lastTurnAt = in.tokenAt;
    uint16_t sum = 0;
    for (int k = 0; k < 3; ++k) {
      ShortText count;
      sum = static_cast<uint16_t>(
          Low8(sum) + TextToInt(ReadWholeLineInto(in, ShortCapacity, &count)));
    }
    slot.commendations = Low8(sum);
  }
  tally.setsTurnedIn = Low8(ReadIntegerField(in, {"sets turned in", 0}));
  if (tally.playerCount == 0) tally.playerCount = 6;
  // A territory held by a number outside 1 to 6, judged on its low 16
  // bits, belongs to nobody: it counts in no slot and in no continent, and
  // its armies only in the total.
  uint8_t heldBy[42] = {};
  for (int j = 0; j < 42; ++j) {
    int16_t territory = static_cast<int16_t>(j + 1);
    int16_t armies =
        Low16(ReadIntegerField(in, {"armies of territory", territory}));
    uint16_t owner = static_cast<uint16_t>(
        ReadIntegerField(in, {"owner of territory", territory}));
    tally.ownerOf[j] = static_cast<uint8_t>(owner);
    if (owner >= 1 && owner <= 6) {
      PlayerSlot& slot = tally.slots[owner - 1];
      heldBy[j] = static_cast<uint8_t>(owner);
      slot.territories = static_cast<uint8_t>(slot.territories + 1);
      slot.armies = static_cast<int16_t>(slot.armies + armies);
    }
    tally.totalArmies = static_cast<int16_t>(tally.totalArmies + armies);
  }
  for (uint8_t p = 1; p <= 6; ++p) {
    for (const uint8_t* continent : ContinentTable) {
      bool whole = true;
      for (const uint8_t* t = continent; *t != 0; ++t)
        whole = whole && heldBy[*t - 1] == p;
      if (whole) {
        PlayerSlot& slot = tally.slots[p - 1];
        slot.continents = static_cast<uint8_t>(slot.continents + 1);
      }
    }
  }
}
