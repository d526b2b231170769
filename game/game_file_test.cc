// game/game_file_test.cc
#include "game/game_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/game_tally.h"
#include "run/line_input.h"
#include "run/real.h"
#include "tests/e2e/game_file_builder.h"
#include "tests/temp_files.h"

using namespace korvel_test;

namespace {

TextInput Open(const TempFile& f) {
  return OpenTextInput(f.name, FileKind::Game, AtGameOpen);
}

// Reads a whole game in progress the way the games phase does; `next` is
// the line that follows what the three reads took.
GameTally ReadAll(const std::string& bytes, std::string* next = nullptr) {
  TempFile f(bytes);
  TextInput in = Open(f);
  GameTally tally = ReadGameType(in);
  ReadGameStart(in, tally);
  ReadPlayerTally(in, tally);
  if (next != nullptr) *next = ReadWholeLine(in, 255);
  CloseTextInput(in, AtGameClose);
  return tally;
}

// A game in progress of six named players with every territory held by
// slot 1 and no armies.
GameLines SixPlayers() {
  GameLines g;
  const char* names[] = {"Ada", "Bo", "Cy", "Di", "Ed", "Flo"};
  for (int i = 1; i <= 6; ++i) g.player(i).name = names[i - 1];
  g.Hold(1, 1, 42);
  return g;
}

}  // namespace

TEST(ReadGameType, CodesFlagsAndTexts) {
  const std::string long255 = std::string(250, '0') + "12345";
  struct Case {
    std::string line1;
    int16_t typeCode;
    bool unlimited;
    bool hidden;
    std::string text;
    bool inProgress;
  } cases[] = {
      {"1105", 5, true, true,
       "Team   game, completed and awaiting auto-deletion.", false},
      {"101", 1, false, true, "Normal game, in progress", true},
      {"4", 4, false, false, "Team   game, in progress", true},
      {"1004", 4, true, false, "Team   game, in progress", true},
      {"7", 7, false, false, "7", false},
      {"1107", 7, true, true, "1107", false},
      {"", 0, false, false, "Normal game, not started", false},
      {"abc", 0, false, false, "Normal game, not started", false},
      {"1 ", 0, false, false, "Normal game, not started", false},  // no number
      {"  1", 1, false, false, "Normal game, in progress", true},
      {"$21", 33, false, false, "Normal game,   3 players, not started", false},
      {"66", 66, false, false, "Normal game,   6 players, not started", false},
      // Each flag comes off at most once.
      {"2100", 1000, true, true, "2100", false},
      {"1100", 0, true, true, "Normal game, not started", false},
      // Signed comparisons: 40000 is -25536 and carries no flag.
      {"40000", -25536, false, false, "40000", false},
      {"-5", -5, false, false, "-5", false},
      // The low 16 bits of 65537 are 1.
      {"65537", 1, false, false, "Normal game, in progress", true},
      // A line of 258 bytes keeps 255, and those are the text.
      {long255 + "999", 11245, true, true, long255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line 1: \"" + c.line1 + "\"");
    // Line 2 would end the run if a numeric field read it.
    TempFile f(c.line1 + "\r\n12x\r\n");
    TextInput in = Open(f);
    GameTally t = ReadGameType(in);
    EXPECT_EQ(c.typeCode, t.typeCode);
    EXPECT_EQ(c.unlimited, t.fortificationsUnlimited);
    EXPECT_EQ(c.hidden, t.namesHidden);
    EXPECT_EQ(c.text, t.typeText.view());
    EXPECT_EQ(c.inProgress, t.inProgress);
    EXPECT_EQ("12x", ReadWholeLine(in, 255)) << "read past line 1";
    CloseTextInput(in, AtGameClose);
  }
}

TEST(ReadGameStart, ReadsLineTwoOnly) {
  TempFile f("1\r\n  3000.75 started\r\nAda\r\n");
  TextInput in = Open(f);
  GameTally t = ReadGameType(in);
  ReadGameStart(in, t);
  EXPECT_EQ(3000.75, t.startTime);
  EXPECT_EQ("Ada", ReadWholeLine(in, 255));
  CloseTextInput(in, AtGameClose);
}

TEST(ReadPlayerTally, PlayerCountFromTheFirstNone) {
  struct Case {
    std::vector<std::pair<int, std::string>> names;  // slot, name
    uint8_t playerCount;
  } cases[] = {
      {{}, 6},
      {{{4, "NONE"}}, 3},
      {{{2, "NONE"}}, 1},
      {{{6, "NONE"}}, 5},
      {{{4, "none"}}, 6},   // the test is case-sensitive
      {{{4, "NONE "}}, 6},  // and blanks count
      {{{4, " NONE"}}, 6},
      {{{3, "NONE"}, {5, "NONE"}}, 2},  // only the first counts
      // Slot 1 leaves the count open for the next "NONE", else 6.
      {{{1, "NONE"}, {4, "NONE"}}, 3},
      {{{1, "NONE"}}, 6},
  };
  for (const Case& c : cases) {
    GameLines g = SixPlayers();
    std::string trace;
    for (const auto& [slot, name] : c.names) {
      g.player(slot).name = name;
      trace += std::to_string(slot) + "=\"" + name + "\" ";
    }
    SCOPED_TRACE(trace);
    GameTally t = ReadAll(g.Bytes());
    EXPECT_EQ(c.playerCount, t.playerCount);
    // Names stay as read, "NONE" included.
    for (int i = 1; i <= 6; ++i)
      EXPECT_EQ(g.player(i).name, t.slots[i - 1].name);
  }
}

TEST(ReadPlayerTally, HiddenNamesReplaceEverySlotAfterTheTest) {
  GameLines g = SixPlayers();
  g.type = "101";
  g.player(3).name = "NONE";
  GameTally t = ReadAll(g.Bytes());
  EXPECT_TRUE(t.namesHidden);
  EXPECT_EQ(2, t.playerCount);
  for (int i = 1; i <= 6; ++i)
    EXPECT_EQ("Player " + std::to_string(i), t.slots[i - 1].name);
}

TEST(ReadPlayerTally, NameKeepsSeventeenBytesAndTheBlockStaysInStep) {
  GameLines g = SixPlayers();
  g.player(2).name = "ABCDEFGHIJKLMNOPQRST";
  g.player(2).unused = "12x is no number, and this line is not one";
  g.player(2).lastTurn = "\t3000.0625 joined";
  GameTally t = ReadAll(g.Bytes());
  EXPECT_EQ("ABCDEFGHIJKLMNOPQ", t.slots[1].name);
  EXPECT_EQ(3000.0625, t.slots[1].lastTurn);
  EXPECT_EQ("Cy", t.slots[2].name);
}

TEST(ReadPlayerTally, CommendationsAndSetsKeepTheirLowEightBits) {
  struct Case {
    std::string c1, c2, c3;
    uint8_t commendations;
  } cases[] = {
      {"200", "100", "0", 44},  // 300 modulo 256
      {"5", "x", "2", 7},       // text that is no number counts 0
      {"1 ", "2", "3", 5},      // so does a number with a blank after it
      {"-1", "0", "0", 255},      {"255", "1", "0", 0},
      {"$FF", "$FF", "$FF", 253}, {"", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c1 + "," + c.c2 + "," + c.c3);
    GameLines g = SixPlayers();
    g.player(5).commendations[0] = c.c1;
    g.player(5).commendations[1] = c.c2;
    g.player(5).commendations[2] = c.c3;
    EXPECT_EQ(c.commendations, ReadAll(g.Bytes()).slots[4].commendations);
  }

  struct SetsCase {
    std::string line;
    uint8_t sets;
  } sets[] = {{"300", 44}, {"-1", 255}, {"0", 0}, {"4 2x", 4}};
  for (const SetsCase& c : sets) {
    SCOPED_TRACE("sets " + c.line);
    GameLines g = SixPlayers();
    g.sets = c.line;
    EXPECT_EQ(c.sets, ReadAll(g.Bytes()).setsTurnedIn);
  }
}

TEST(ReadPlayerTally, TerritoriesArmiesAndContinents) {
  // Player 2 holds continent 3 (10, 17, 24, 39) and nothing else; slot 1
  // the other 38 territories, all continents but 3.
  GameLines g = SixPlayers();
  const int continent3[] = {10, 17, 24, 39};
  for (int k = 0; k < 4; ++k) {
    g.territory(continent3[k]).owner = "2";
    g.territory(continent3[k]).armies = std::to_string(k + 1);
  }
  g.territory(1).armies = "7";
  GameTally t = ReadAll(g.Bytes());
  EXPECT_EQ(4, t.slots[1].territories);
  EXPECT_EQ(1, t.slots[1].continents);
  EXPECT_EQ(10, t.slots[1].armies);
  EXPECT_EQ(38, t.slots[0].territories);
  EXPECT_EQ(5, t.slots[0].continents);
  EXPECT_EQ(7, t.slots[0].armies);
  EXPECT_EQ(17, t.totalArmies);
  for (int j = 1; j <= 42; ++j) {
    bool second = j == 10 || j == 17 || j == 24 || j == 39;
    EXPECT_EQ(second ? 2 : 1, t.ownerOf[j - 1]) << "territory " << j;
  }
  for (int i = 3; i <= 6; ++i) {
    EXPECT_EQ(0, t.slots[i - 1].territories);
    EXPECT_EQ(0, t.slots[i - 1].continents);
  }

  GameLines all = SixPlayers();
  all.Hold(6, 1, 42);
  GameTally whole = ReadAll(all.Bytes());
  EXPECT_EQ(42, whole.slots[5].territories);
  EXPECT_EQ(6, whole.slots[5].continents);
  EXPECT_EQ(0, whole.slots[0].territories);
}

TEST(ReadPlayerTally, ArmySumsWrapWithinSixteenBits) {
  GameLines g = SixPlayers();
  for (int j = 1; j <= 42; ++j) g.territory(j).armies = "1000";
  GameTally t = ReadAll(g.Bytes());
  EXPECT_EQ(42000 - 65536, t.slots[0].armies);
  EXPECT_EQ(42000 - 65536, t.totalArmies);

  // A record keeps the low 16 bits of its number: 70000 is 4464 and 40000
  // is -25536; 32767 and 1 wrap to -32768.
  GameLines h = SixPlayers();
  h.territory(1).armies = "70000";
  h.territory(2).armies = "40000";
  h.territory(3).armies = "32767";
  h.territory(3).owner = "3";
  h.territory(4).armies = "1";
  h.territory(4).owner = "3";
  GameTally u = ReadAll(h.Bytes());
  EXPECT_EQ(4464 - 25536, u.slots[0].armies);
  EXPECT_EQ(-32768, u.slots[2].armies);
  EXPECT_EQ(static_cast<int16_t>(4464 - 25536 - 32768), u.totalArmies);
}

TEST(ReadPlayerTally, OwnersOutsideOneToSixBelongToNobody) {
  // Armies j on territory j, 903 in all. Territory 8 (continent 1) is
  // held by 0, 13 (continent 4) by 7 and 4 (continent 6) by 257, whose
  // low byte is 1 but whose number is no slot; 10 (continent 3) by 65537,
  // which is slot 1 in 16 bits. The rest is slot 1's.
  GameLines g = SixPlayers();
  for (int j = 1; j <= 42; ++j) g.territory(j).armies = std::to_string(j);
  g.territory(8).owner = "0";
  g.territory(13).owner = "7";
  g.territory(4).owner = "257";
  g.territory(10).owner = "65537";
  g.territory(20).owner = "-65535";  // also 1 in 16 bits
  GameTally t = ReadAll(g.Bytes());
  EXPECT_EQ(0, t.ownerOf[8 - 1]);
  EXPECT_EQ(7, t.ownerOf[13 - 1]);
  EXPECT_EQ(1, t.ownerOf[4 - 1]);
  EXPECT_EQ(1, t.ownerOf[10 - 1]);
  EXPECT_EQ(1, t.ownerOf[20 - 1]);
  EXPECT_EQ(39, t.slots[0].territories);
  EXPECT_EQ(903 - 8 - 13 - 4, t.slots[0].armies);
  EXPECT_EQ(3, t.slots[0].continents);  // 2, 3 and 5
  EXPECT_EQ(903, t.totalArmies);
  for (int i = 2; i <= 6; ++i) {
    EXPECT_EQ(0, t.slots[i - 1].territories) << "slot " << i;
    EXPECT_EQ(0, t.slots[i - 1].armies) << "slot " << i;
  }
  // A continent held whole by nobody, 0 or 7, is nobody's, and touches
  // nothing else of the tally.
  for (const char* nobody : {"0", "7"}) {
    GameLines h = SixPlayers();
    for (int j : {4, 5, 29, 38}) h.territory(j).owner = nobody;
    GameTally whole = ReadAll(SixPlayers().Bytes());
    GameTally u = ReadAll(h.Bytes());
    EXPECT_EQ(5, u.slots[0].continents);
    EXPECT_EQ(whole.typeText.view(), u.typeText.view());
    EXPECT_EQ(whole.startTime, u.startTime);
    EXPECT_EQ(whole.startTimeAt, u.startTimeAt);
    EXPECT_EQ(whole.inProgress, u.inProgress);
  }
}

TEST(ReadPlayerTally, HiddenSlotsAreTalliedLikeTheOthers) {
  GameLines g = SixPlayers();
  g.player(4).name = "NONE";
  g.Hold(5, 1, 4);  // continent 6 needs 4, 5, 29 and 38
  g.Hold(6, 29, 29);
  g.territory(1).armies = "3";
  g.territory(29).armies = "4";
  GameTally t = ReadAll(g.Bytes());
  EXPECT_EQ(3, t.playerCount);
  EXPECT_EQ(4, t.slots[4].territories);
  EXPECT_EQ(3, t.slots[4].armies);
  EXPECT_EQ(1, t.slots[5].territories);
  EXPECT_EQ(4, t.slots[5].armies);
  EXPECT_EQ(7, t.totalArmies);
}

TEST(ReadPlayerTally, AFileThatEndsEarlyGivesZeros) {
  GameLines g = SixPlayers();
  g.player(1).lastTurn = "3000.5";
  g.player(1).commendations[0] = "9";
  g.territory(1).armies = "5";
  struct Case {
    int lines;  // of the file, counted from line 1
    std::string name;
    Real lastTurn;
    uint8_t commendations;
    uint8_t territories;  // of slot 1
    int16_t armies;
  } cases[] = {
      {0, "", 0.0, 0, 0, 0},  // type 0, read all the same
      {2, "", 0.0, 0, 0, 0},
      {3, "Ada", 0.0, 0, 0, 0},
      {6, "Ada", 3000.5, 9, 0, 0},
      // Territory 1 whole and territory 2 up to its owner line.
      {43, "Ada", 3000.5, 9, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TempFile f(g.Bytes(c.lines));
    TextInput in = Open(f);
    GameTally t = ReadGameType(in);
    ReadGameStart(in, t);
    ReadPlayerTally(in, t);
    EXPECT_TRUE(AtFileEnd(in));
    CloseTextInput(in, AtGameClose);
    EXPECT_EQ(c.name, t.slots[0].name);
    EXPECT_EQ(c.lastTurn, t.slots[0].lastTurn);
    EXPECT_EQ(c.commendations, t.slots[0].commendations);
    EXPECT_EQ(c.territories, t.slots[0].territories);
    EXPECT_EQ(c.armies, t.slots[0].armies);
    EXPECT_EQ(c.armies, t.totalArmies);
    EXPECT_EQ(6, t.playerCount);  // an empty name is no "NONE"
    EXPECT_EQ(0, t.setsTurnedIn);
    // Slot i's name stands on line 6i - 3.
    for (int i = 2; i <= 6; ++i) {
      EXPECT_EQ(c.lines >= 6 * i - 3 ? g.player(i).name : "",
                t.slots[i - 1].name);
    }
  }
}

TEST(ReadPlayerTally, NothingAfterLine123IsRead) {
  GameLines g = SixPlayers();
  g.tail = "12x\r\nNONE\r\n$$$\r\n";
  std::string next;
  GameTally t = ReadAll(g.Bytes(), &next);
  EXPECT_EQ("12x", next);
  EXPECT_EQ(6, t.playerCount);
  EXPECT_EQ(42, t.slots[0].territories);
}

TEST(ReadPlayerTallyDeathTest, UnreadableNumericFieldIs106) {
  struct Case {
    const char* what;
    void (*spoil)(GameLines&);
  } cases[] = {
      {"territory armies", [](GameLines& g) { g.territory(5).armies = "12x"; }},
      {"territory owner", [](GameLines& g) { g.territory(42).owner = "1,"; }},
      {"sets", [](GameLines& g) { g.sets = "12x"; }},
      {"last turn", [](GameLines& g) { g.player(6).lastTurn = "3000,5"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameLines g = SixPlayers();
    c.spoil(g);
    TempFile f(g.Bytes());
    EXPECT_EXIT(
        {
          TextInput in = Open(f);
          GameTally t = ReadGameType(in);
          ReadGameStart(in, t);
          ReadPlayerTally(in, t);
        },
        ::testing::ExitedWithCode(106), "");
  }
}

namespace {

// A real bit for bit.
std::string BitsOf(Real value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return std::to_string(bits);
}

// All that a tally holds and where the read left the input, as text.
std::string TallyText(const GameTally& t, const TextInput& in) {
  std::string text = std::to_string(t.playerCount) + " " +
                     std::to_string(t.setsTurnedIn) + " " +
                     std::to_string(t.totalArmies) + " |";
  for (const PlayerSlot& s : t.slots)
    text += std::string(s.name.view()) + "," + std::to_string(s.armies) + "," +
            std::to_string(s.territories) + "," + std::to_string(s.continents) +
            "," + std::to_string(s.commendations) + "," + BitsOf(s.lastTurn) +
            "@" + std::to_string(s.lastTurnAt) + "|";
  for (uint8_t owner : t.ownerOf) text += std::to_string(owner) + " ";
  return text + "@" + std::to_string(InputOffset(in)) + " token " +
         std::to_string(in.tokenAt) + (in.lastFieldEmpty ? " empty" : "");
}

std::string TallyOneWay(const TempFile& f, bool general) {
  TextInput in = OpenTextInput(f.name, FileKind::Game, AtGameOpen);
  GameTally tally = ReadGameType(in);
  ReadGameStart(in, tally);
  ReadPlayerTallyOneWay(in, tally, general);
  return TallyText(tally, in) + " next " + ReadWholeLine(in, 255);
}

}  // namespace

TEST(UsualTail, ReadsAsTheGeneralRead) {
  // Commendation counts, then every third numeric field after the player
  // blocks, armies and owners, given a text of another form (digit counts 1
  // to 25, signs, blanks, an empty line, a CR alone, byte 26), at its place
  // and then where it meets the buffer's end, 1 to 7 bytes before it, the
  // lines before it padded by player 6's unused line.
  GameLines g = SixPlayers();
  for (int j = 1; j <= 42; ++j) {
    // One digit or two: the two shortest forms of a record.
    g.territory(j).armies = std::to_string(j % 2 == 0 ? j % 10 : 10 + j);
    g.territory(j).owner = std::to_string(j % 7);
  }
  g.sets = "12";
  g.tail = "77\r\nlines after the data\r\n";
  std::vector<std::string> texts;
  for (size_t n = 1; n <= 25; ++n) {
    texts.push_back(std::string("0000000000000000000000042").substr(25 - n));
    if (n <= 9) texts.push_back(std::string("987654321").substr(0, n));
  }
  for (const char* other : {"-5", "+5", " 5", "5 ", "\t5", "$1F", "", "5\r7",
                            "5\r\n", "\x1a", "5\x1a", "\n5", "65541", "-32768"})
    texts.push_back(other);
  TempFile f;
  // Each short form as the last record, where the read ends.
  for (const char* armies : {"4", "42", "420"}) {
    GameLines h = g;
    h.territory(42).armies = armies;
    f.Write(h.Bytes());
    ASSERT_EQ(TallyOneWay(f, true), TallyOneWay(f, false));
  }
  // The commendation counts of slots 1 and 6 first, read line by line.
  std::vector<std::string> countTexts = texts;
  // A count of one digit and a byte, then an LF where the three counts'
  // last line end would have it.
  for (const char* odd : {"5x\n7", "5\n"}) countTexts.push_back(odd);
  for (int count = 0; count < 6; ++count) {
    for (const std::string& text : countTexts) {
      // A line end of its own would move the lines after it onto fields
      // that are no numbers then, which ends the run either way.
      if (text.find('\r') != std::string::npos) continue;
      GameLines h = g;
      h.player(count < 3 ? 1 : 6).commendations[count % 3] = text;
      SCOPED_TRACE("count " + std::to_string(count) + " \"" + text + "\"");
      f.Write(h.Bytes());
      ASSERT_EQ(TallyOneWay(f, true), TallyOneWay(f, false));
    }
  }
  // A count's line ended by a CR alone, and slot 6's counts where they
  // meet the buffer's end, 1 to 10 bytes before it, the lines before them
  // padded by player 5's unused line.
  for (int line : {6, 7, 8, 36, 37, 38}) {
    SCOPED_TRACE("a CR alone ends line " + std::to_string(line));
    std::string bytes = g.Bytes();
    bytes.erase(g.Bytes(line).size() - 1, 1);
    f.Write(bytes);
    ASSERT_EQ(TallyOneWay(f, true), TallyOneWay(f, false));
  }
  for (const char* count : {"0", "7", "12", "x"}) {
    GameLines h = g;
    h.player(5).unused = "";
    h.player(6).commendations[2] = count;
    std::string bytes = h.Bytes();
    size_t padAt = h.Bytes(27).size();
    size_t countsAt = h.Bytes(35).size();
    for (size_t back = 1; back <= 10; ++back) {
      SCOPED_TRACE(std::string(count) + ", " + std::to_string(back) +
                   " before the end");
      f.WriteAroundZeros(bytes.substr(0, padAt),
                         InputBufferSize - countsAt - back,
                         bytes.substr(padAt));
      ASSERT_EQ(TallyOneWay(f, true), TallyOneWay(f, false));
    }
  }
  for (int field = 0; field < 85; field += 3) {
    int line = 38 + field;
    for (const std::string& text : texts) {
      GameLines h = g;
      std::string& target = field == 0 ? h.sets
                            : field % 2 == 1
                                ? h.territory((field + 1) / 2).armies
                                : h.territory(field / 2).owner;
      target = text;
      size_t at = h.Bytes(line).size();
      for (size_t back : {0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE("field " + std::to_string(field) + " \"" + text + "\", " +
                     std::to_string(back) + " before the end");
        if (back == 0) {
          f.Write(h.Bytes());
        } else {
          // Player 6's unused line: zeros, up to `back` bytes and one
          // before the buffer's end.
          GameLines padded = h;
          padded.player(6).unused = "";
          std::string bytes = padded.Bytes();
          size_t unused = padded.Bytes(33).size();
          f.WriteAroundZeros(bytes.substr(0, unused),
                             InputBufferSize - at - back, bytes.substr(unused));
        }
        ASSERT_EQ(TallyOneWay(f, true), TallyOneWay(f, false));
      }
    }
  }
}

TEST(UsualNames, ReadAsTheGeneralRead) {
  // A name of 0 to 26 bytes, or of odd bytes, and the unused line after
  // it, in slots 1 and 6 at their place, then for slot 6 from 1 to 34
  // bytes before the buffer's end, the lines before it padded by player
  // 5's unused line. A CR alone ends a line, and the empty line that it
  // leaves before the last turn is passed over as the blanks before it.
  GameLines g = SixPlayers();
  g.tail = "77\r\n";
  g.player(1).lastTurn = "15328.6077001617";
  g.player(6).lastTurn = "1532.5";
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<std::string> names;
  for (size_t n = 0; n <= 26; ++n)
    names.push_back(std::string("Abcdefghijklmnopqrstuvwxyz").substr(0, n));
  for (const char* odd : {"NONE", "Ab\x1a", "\x1a", "Ab\ncd", "  Ab  ", "\n"})
    names.push_back(odd);
  for (const std::string& name : names)
    for (const std::string& unused :
         {std::string("-"), std::string(), std::string("2669"),
          std::string(40, 'u'), std::string("\x1a"), std::string("\n")})
      lines.emplace_back(name, unused);
  for (const char* name : {"Ab", "Abcdefghijklmnopq", "Abcdefghijklmnopqr"}) {
    lines.emplace_back(std::string(name) + "\r-", "");
    lines.emplace_back(name, "-\r");
  }
  TempFile f;
  for (int slot : {1, 6}) {
    for (const auto& [name, unused] : lines) {
      GameLines h = g;
      h.player(slot).name = name;
      h.player(slot).unused = unused;
      SCOPED_TRACE("slot " + std::to_string(slot) + " \"" + name + "\" \"" +
                   unused + "\"");
      f.Write(h.Bytes());
      ASSERT_EQ(TallyOneWay(f, true), TallyOneWay(f, false));
      if (slot != 6 || (name.size() % 5 != 0 && name.size() < 17) ||
          unused.size() > 4)
        continue;
      h.player(5).unused = "";
      std::string bytes = h.Bytes();
      size_t padAt = h.Bytes(27).size();
      size_t nameAt = h.Bytes(32).size();
      for (size_t back = 1; back <= 34; ++back) {
        SCOPED_TRACE(std::to_string(back) + " before the end");
        f.WriteAroundZeros(bytes.substr(0, padAt),
                           InputBufferSize - nameAt - back,
                           bytes.substr(padAt));
        ASSERT_EQ(TallyOneWay(f, true), TallyOneWay(f, false));
      }
    }
  }
}
