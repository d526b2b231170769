// tests/e2e/game_file_builder.h: game data files for tests, field by
// field. Every field is the text of its line, so a test can put any bytes
// where a number belongs.
#pragma once

#include <string>

namespace korvel_test {

// The six lines of a player block.
struct PlayerLines {
  std::string name;
  std::string unused = "-";
  std::string lastTurn = "0";
  std::string commendations[3] = {"0", "0", "0"};
};

// The two lines of a territory record.
struct TerritoryLines {
  std::string armies = "0";
  std::string owner = "0";
};

// The 123 lines of a game data file: type code, start time, six player
// blocks, sets turned in and 42 territory records, each ended by CR LF,
// then `tail` as it stands.
struct GameLines {
  std::string type = "1";
  std::string start = "0";
  PlayerLines players[6];
  std::string sets = "0";
  TerritoryLines territories[42];
  std::string tail;

  // Slot i and territory j as they are numbered in the file, from 1.
  PlayerLines& player(int i) { return players[i - 1]; }
  TerritoryLines& territory(int j) { return territories[j - 1]; }

  // Territories from..to (inclusive) held by `slot`.
  void Hold(int slot, int from, int to) {
    for (int j = from; j <= to; ++j) territory(j).owner = std::to_string(slot);
  }

  // The file's first `lineCount` lines; all 123 and the tail by default.
  std::string Bytes(int lineCount = 123) const {
    std::string text;
    int n = 0;
    auto line = [&](const std::string& t) {
      if (n++ < lineCount) text += t + "\r\n";
    };
    line(type);
    line(start);
    for (const PlayerLines& p : players) {
      line(p.name);
      line(p.unused);
      line(p.lastTurn);
      for (const std::string& c : p.commendations) line(c);
    }
    line(sets);
    for (const TerritoryLines& t : territories) {
      line(t.armies);
      line(t.owner);
    }
    if (lineCount >= 123) text += tail;
    return text;
  }
};

}  // namespace korvel_test
