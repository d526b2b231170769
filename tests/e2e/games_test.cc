// tests/e2e/games_test.cc: the games phase, end to end. Every directory
// holds the configuration BVX07.CFG (24 hours, 100 points per rank) and a
// winners file of one record, so both bulletins start with the same header
// and ranking table; the game blocks follow. Games in progress are run
// with the machine's date fixed at 03/21/93, the day after 3000 days from
// 01/01/85: a last turn is recent from day 3000 on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/expected_bulletin.h"
#include "tests/e2e/game_dir.h"
#include "tests/e2e/game_file_builder.h"

using namespace korvel_test;

namespace {

// Both heading lines are 79 columns wide, the width of the rules. The first test spells them out
// again as literals, so a slip in these constants shows up there instead of agreeing with itself.
const char Heading1[] =
    "                   Game joined or  Next Turn   Army   Country Continent "
    "Commen-";
const char Heading2[] =
    "Name                  Last Turn    eligible*   Total   Total    Total   "
    "dations";

// Day 3001 counted from 01/01/85. Expected dates follow from it: day 3000 is 03/20/93, so a last
// turn of 3000.5 is 03/20/93 at 12:00.
const char Today[] = "03/21/1993";

// Both bulletins of a run, as text.
struct Bulletins {
  std::string plain;
  std::string ansi;
};

// The header and the ranking row of "Ada" with 100 points: Private.
Bulletins RankingPart() {
  std::vector<std::string> plain = PlainHeader("24");
  // The name cell is 24 wide (21 blanks and "Ada") and the points cell 6. This must match the
  // record that the Games constructor writes to WINNERS.BVX.
  plain.push_back(std::string(21, ' ') + "Ada" + Bar + "   100" + Bar +
                  "Private");
  std::vector<std::string> ansi = AnsiHeader("24");
  ansi.push_back(RankRow + std::string(21, ' ') + "Ada" + Frame + Bar +
                 RankRow + "   100" + Frame + Bar + RankRow + "Private");
  return {CrLfLines(plain), CrLfLines(ansi)};
}

// The cell texts of one player row, before alignment.
struct Row {
  std::string name;
  std::string last;  // "MM/DD/YY @ HH:MM"
  std::string next;  // a date or "**DEAD**"
  // The share cells go into the row unpadded, with their brackets, so "(100%)" makes the row one
  // column wider than "(55%)" does.
  std::string armyShare;
  std::string armies;
  std::string countryShare;
  std::string territories;
  std::string continents;
  std::string commendations;
};

// With two-digit shares and cells that fit, a row is 76 columns, with bars at 18, 35, 44, 54, 62
// and 72. Pad does not cut: a five-character army count pushes everything after it one column to
// the right.
std::string PlainRow(const Row& r) {
  return Pad(r.name, 17) + Bar + r.last + Bar + r.next + Bar + r.armyShare +
         Pad(r.armies, 4) + Bar + r.countryShare + Pad(r.territories, 2) + Bar +
         Pad(r.continents, 5) + "    " + Bar + Pad(r.commendations, 4);
}

std::string AnsiRow(const Row& r) {
  // The colour hangs on the territories text being exactly "0", not on the "**DEAD**" cell. A Row
  // for a dead player therefore needs both, or its ANSI line comes out in the wrong colour.
  const std::string c = r.territories == "0" ? Dead : Alive;
  return c + Pad(r.name, 17) + Frame + Bar + c + r.last + Frame + Bar + c +
         r.next + Frame + Bar + c + r.armyShare + Pad(r.armies, 4) + Frame +
         Bar + c + r.countryShare + Pad(r.territories, 2) + Frame + Bar + c +
         Pad(r.continents, 5) + Frame + "    " + Bar + c +
         Pad(r.commendations, 4);
}

// One game's block as the bulletins should hold it.
struct Block {
  std::string num;  // "01", "100"
  std::string type;
  std::string fortifications = "Limited";
  std::string names = "Known";
  // In progress: the start date, the rows and the two set lines.
  bool inProgress = false;
  std::string start;
  std::vector<Row> rows;
  std::string sets;
  std::string worth;
};

// The right-hand rule shrinks as the number grows, which keeps the line at 79: 24 + 29 + 2 + 2 +
// 22 for "07", and 24 + 29 + 3 + 2 + 21 for "100".
std::string GameRule(const std::string& num) {
  return Rule(24) + "[ Statistics for game number " + num + " ]" +
         Rule(24 - num.size());
}

// The order and number of these lines matter to CutShort, which counts from the top: 2 lines are
// the blank and the title rule, 6 reach the rule under the headings, and 7 take in the first
// player row. A block not in progress has 6 lines in all.
std::vector<std::string> PlainLines(const Block& b) {
  std::vector<std::string> lines = {"", GameRule(b.num)};
  if (b.inProgress) {
    lines.push_back("Game Initialized on : " + b.start);
    lines.push_back(Heading1);
    lines.push_back(Heading2);
    lines.push_back(Rule(79));
    for (const Row& r : b.rows) lines.push_back(PlainRow(r));
  }
  lines.push_back("");
  lines.push_back("Game Type           : " + b.type);
  lines.push_back("Fortifications      : " + b.fortifications);
  lines.push_back("Player's Names      : " + b.names);
  if (b.inProgress) {
    lines.push_back("Sets turned in      : " + b.sets);
    lines.push_back("Next set worth      : " + b.worth);
  }
  return lines;
}

// Gives one line for each line of PlainLines, in the same order, so that one line count can cut
// both bulletins at the same place.
std::vector<std::string> AnsiLines(const Block& b) {
  std::vector<std::string> lines = {"", Frame + GameRule(b.num)};
  if (b.inProgress) {
    lines.push_back(Label + "Game Initialized on : " + Value + b.start);
    lines.push_back(Heading + Heading1);
    // No colour code here: the heading colour set on the line before is still in force.
    lines.push_back(Heading2);
    lines.push_back(Frame + Rule(79));
    for (const Row& r : b.rows) lines.push_back(AnsiRow(r));
  }
  lines.push_back("");
  lines.push_back(Label + "Game Type           : " + Value + b.type);
  lines.push_back(Label + "Fortifications      : " + Value + b.fortifications);
  lines.push_back(Label + "Player's Names      : " + Value + b.names);
  if (b.inProgress) {
    lines.push_back(Label + "Sets turned in      : " + Value + b.sets);
    lines.push_back(Label + "Next set worth      : " + Value + b.worth);
  }
  return lines;
}

// The ranking part followed by these blocks.
Bulletins Expected(const std::vector<Block>& blocks) {
  // Blocks are appended as given, so the caller must list them by rising game number, the order in
  // which the run writes them.
  Bulletins b = RankingPart();
  for (const Block& block : blocks) {
    b.plain += CrLfLines(PlainLines(block));
    b.ansi += CrLfLines(AnsiLines(block));
  }
  return b;
}

// `before`, then the first `count` lines of block `b`: the bulletins of a
// run that failed while it read that game.
Bulletins CutShort(Bulletins before, const Block& b, size_t count) {
  std::vector<std::string> plain = PlainLines(b), ansi = AnsiLines(b);
  // resize would add empty lines if `count` were larger than the block, so `count` must stay
  // within the lines that the block has.
  plain.resize(count);
  ansi.resize(count);
  before.plain += CrLfLines(plain);
  before.ansi += CrLfLines(ansi);
  return before;
}

// A game directory with the configuration and winners file.
class Games {
 public:
  Games() {
    dir_.Write("BVX07.CFG", ConfigFile("24", "100"));
    dir_.Write("WINNERS.BVX", "100\r\nAda\r\n");
  }
  const GameDir& dir() const { return dir_; }
  static std::string FileName(const std::string& num) {
    return "BVX" + num + ".DAT";
  }
  void Add(const std::string& num, const GameLines& game) {
    dir_.Write(FileName(num), game.Bytes());
  }
  void AddBytes(const std::string& num, const std::string& bytes) {
    dir_.Write(FileName(num), bytes);
  }
  // Runs korvel BVX07.CFG on 03/21/93, or on `today`.
  RunResult Run(const std::vector<std::string>& more = {},
                const char* today = Today) {
    std::vector<std::string> args = {"BVX07.CFG"};
    args.insert(args.end(), more.begin(), more.end());
    RunOptions options;
    options.today = today;
    RunResult r = dir_.Run(args, options);
    got_.plain = dir_.Read("KORVEL");
    got_.ansi = dir_.Read("KORVELG");
    return r;
  }
  const Bulletins& got() const { return got_; }

 private:
  GameDir dir_;
  Bulletins got_;
};

// A finished run whose bulletins hold exactly these blocks after the table.
void ExpectBlocks(Games& games, const std::vector<Block>& blocks) {
  // Compares the exit status, the console and both bulletins in full, so an extra block fails as
  // surely as a missing one. r.errors is not compared.
  RunResult r = games.Run();
  EXPECT_EQ(0, r.status) << r.console;
  EXPECT_EQ(Finished, r.console);
  Bulletins want = Expected(blocks);
  EXPECT_EQ(want.plain, games.got().plain);
  EXPECT_EQ(want.ansi, games.got().ansi);
}

// The console of a run that failed with `number` after the three lines.
bool FailedAfterTheConsoleLines(const RunResult& r, int number) {
  // Pads the number to three digits: 207 becomes "1207", and dropping the first character leaves
  // "207"; 5 would give "005". It holds for numbers below 1000.
  std::string digits = std::to_string(1000 + number).substr(1);
  std::regex message(std::string(Finished) + "Runtime error " + digits +
                     " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  // The exit status must be the same number as in the message. The address after "at" may be any
  // two groups of four hexadecimal digits, since its value is not part of what is tested.
  return r.status == number && std::regex_match(r.console, message);
}

// A game in progress of one player, "Solo", holding all 42 territories
// with one army each; slot 2 is "NONE". Its row, with last turn 3001.25
// (03/21/93 at 06:00, recent: next turn the day after):
GameLines SoloGame() {
  GameLines g;
  g.start = "3000";
  g.player(1).name = "Solo";
  g.player(1).lastTurn = "3001.25";
  // "NONE" ends the list of players: this slot and those after it get no row. A test that adds a
  // second player must overwrite this name and put "NONE" in slot 3.
  g.player(2).name = "NONE";
  g.Hold(1, 1, 42);
  for (TerritoryLines& t : g.territories) t.armies = "1";
  return g;
}
// 42 of 42 armies and 42 of 42 territories give both cells "(100%)", and holding the whole map
// gives all 6 continents. Tests that start from SoloGame reuse this row, so the two must change
// together.
const Row SoloRow = {"Solo", "03/21/93 @ 06:00", "03/22/93", "(100%)",
                     "42",   "(100%)",           "42",       "6",
                     "0"};

// Describes a game of type code 1. Fortifications and names keep the defaults of Block; a test
// with another code changes them in the result, as HiddenNames does.
Block InProgress(const std::string& num, const std::string& start,
                 const std::vector<Row>& rows, const std::string& sets,
                 const std::string& worth) {
  Block b;
  b.num = num;
  b.type = "Normal game, in progress";
  b.inProgress = true;
  b.start = start;
  b.rows = rows;
  b.sets = sets;
  b.worth = worth;
  return b;
}

Block NotInProgress(const std::string& num, const std::string& type,
                    const std::string& fortifications = "Limited",
                    const std::string& names = "Known") {
  Block b;
  b.num = num;
  b.type = type;
  b.fortifications = fortifications;
  b.names = names;
  return b;
}

// A macro and not a function because GTEST_SKIP returns from the function it stands in. It has to
// expand in the test body to end the test.
#define SKIP_WITHOUT_FAKETIME()                      \
  if (!FaketimeAvailable()) {                        \
    GTEST_SKIP() << "the run's date needs faketime"; \
  }

}  // namespace

TEST(GamesPhase, BlockOfAGameInProgressWithALiveAndADeadPlayer) {
  SKIP_WITHOUT_FAKETIME();
  // Ardent Fox holds continent 1 (8, 9, 12, 21, 25, 34) and 11 of the 12
  // territories of continent 2, 61 armies in all; Bleak Heron holds
  // nothing. Slot 4, behind the "NONE" of slot 3, holds the other 25
  // territories with 49 armies: 110 in the game.
  GameLines g;
  // Day 2992 is 03/12/93; the .4 does not show, as the line holds a date without a time.
  g.start = "2992.4";
  // The fields are name, unused, last turn and the three commendations. The row shows the
  // commendations as one sum, here 3. Last turn 3000.75 is 03/20/93 at 18:00, which counts as
  // recent, so the next turn is the day after.
  g.player(1) = {"Ardent Fox", "", "3000.75", {"1", "1", "1"}};
  g.player(2) = {"Bleak Heron", "", "2995.5", {"0", "0", "0"}};
  // Cold Lynx, behind this slot, gets no row, but the armies and territories of slot 4 still count
  // in the totals that the shares are taken from.
  g.player(3).name = "NONE";
  g.player(4).name = "Cold Lynx";
  g.sets = "3";
  const int fox[] = {1,  7,  8,  9,  12, 16, 18, 19, 20,
                     21, 22, 23, 25, 32, 33, 34, 37};
  // The order matters: slot 4 first gets everything with 2 armies each, then the 17 territories of
  // slot 1 are taken out of that with 3 each.
  for (TerritoryLines& t : g.territories) t = {"2", "4"};
  for (int j : fox) g.territory(j) = {"3", "1"};
  // Fox has 17 x 3 = 51 armies, plus 10 more here: 61. Slot 4 has 25 x 2 = 50, less one on
  // territory 42: 49. Fox's shares are then 61 of 110, 55 %, and 17 of 42, 40 %.
  g.territory(8).armies = "13";
  g.territory(42).armies = "1";
  Games games;
  games.Add("07", g);
  RunResult r = games.Run();
  ASSERT_EQ(0, r.status) << r.console;
  EXPECT_EQ(Finished, r.console);

  // The expected rows are spelled out here instead of taken from PlainRow and AnsiRow, so this
  // test also checks those helpers' layout. The literals break after \xB3 because a hexadecimal
  // escape takes in every hex digit that follows: "\xB303" would be read as one character.
  const std::string plainFox =
      "       Ardent Fox\xB3"
      "03/20/93 @ 18:00\xB3"
      "03/21/93\xB3"
      "(55%)  61\xB3"
      "(40%)17\xB3"
      "    1    \xB3"
      "   3";
  ASSERT_EQ(76u, plainFox.size());
  // Columns count from 1 and the string from 0, hence the minus one below.
  for (int column : {18, 35, 44, 54, 62, 72})
    EXPECT_EQ('\xB3', plainFox[column - 1]) << "column " << column;
  const std::string plainHeron =
      "      Bleak Heron\xB3"
      "03/15/93 @ 12:00\xB3"
      "**DEAD**\xB3"
      "(00%)   0\xB3"
      "(00%) 0\xB3"
      "    0    \xB3"
      "   0";
  const std::string ansiFox =
      "\x1b[1;32;40m       Ardent Fox"
      "\x1b[1;37;40m\xB3\x1b[1;32;40m03/20/93 @ 18:00"
      "\x1b[1;37;40m\xB3\x1b[1;32;40m03/21/93"
      "\x1b[1;37;40m\xB3\x1b[1;32;40m(55%)  61"
      "\x1b[1;37;40m\xB3\x1b[1;32;40m(40%)17"
      "\x1b[1;37;40m\xB3\x1b[1;32;40m    1"
      "\x1b[1;37;40m    \xB3\x1b[1;32;40m   3";
  const std::string ansiHeron =
      "\x1b[0;1;30m      Bleak Heron"
      "\x1b[1;37;40m\xB3\x1b[0;1;30m03/15/93 @ 12:00"
      "\x1b[1;37;40m\xB3\x1b[0;1;30m**DEAD**"
      "\x1b[1;37;40m\xB3\x1b[0;1;30m(00%)   0"
      "\x1b[1;37;40m\xB3\x1b[0;1;30m(00%) 0"
      "\x1b[1;37;40m\xB3\x1b[0;1;30m    0"
      "\x1b[1;37;40m    \xB3\x1b[0;1;30m   0";
  const std::string rule07 =
      Rule(24) + "[ Statistics for game number 07 ]" + Rule(22);
  ASSERT_EQ(79u, rule07.size());
  const std::string h1 =
      "                   Game joined or  Next Turn   Army   Country Continent "
      "Commen-";
  const std::string h2 =
      "Name                  Last Turn    eligible*   Total   Total    Total   "
      "dations";
  ASSERT_EQ(79u, h1.size());
  ASSERT_EQ(79u, h2.size());

  const Bulletins head = RankingPart();
  // The ranking part ends with CR LF, so the "\r\n" that follows it is the empty first line of the
  // block.
  EXPECT_EQ(head.plain + "\r\n" + rule07 +
                "\r\n"
                "Game Initialized on : 03/12/93\r\n" +
                h1 + "\r\n" + h2 + "\r\n" + Rule(79) + "\r\n" + plainFox +
                "\r\n" + plainHeron +
                "\r\n"
                "\r\n"
                "Game Type           : Normal game, in progress\r\n"
                "Fortifications      : Limited\r\n"
                "Player's Names      : Known\r\n"
                "Sets turned in      : 3\r\n"
                "Next set worth      : 10\r\n",
            games.got().plain);
  EXPECT_EQ(head.ansi + "\r\n\x1b[1;37;40m" + rule07 +
                "\r\n"
                "\x1b[1;35;40mGame Initialized on : \x1b[1;33;40m03/12/93\r\n"
                "\x1b[1;31;40m" +
                h1 + "\r\n" + h2 + "\r\n\x1b[1;37;40m" + Rule(79) + "\r\n" +
                ansiFox + "\r\n" + ansiHeron +
                "\r\n"
                "\r\n"
                "\x1b[1;35;40mGame Type           : "
                "\x1b[1;33;40mNormal game, in progress\r\n"
                "\x1b[1;35;40mFortifications      : \x1b[1;33;40mLimited\r\n"
                "\x1b[1;35;40mPlayer's Names      : \x1b[1;33;40mKnown\r\n"
                "\x1b[1;35;40mSets turned in      : \x1b[1;33;40m3\r\n"
                "\x1b[1;35;40mNext set worth      : \x1b[1;33;40m10\r\n",
            games.got().ansi);
}

TEST(GamesPhase, GamesNotInProgressReadOnlyLineOne) {
  // Line 2 would end the run with 106 if it were read.
  struct Game {
    const char* num;
    const char* line1;
    Block block;
  } cases[] = {
      {"01", "0", NotInProgress("01", "Normal game, not started")},
      {"02", "1000",
       NotInProgress("02", "Normal game, not started", "Unlimited")},
      {"03", "1105",
       NotInProgress("03", "Team   game, completed and awaiting auto-deletion.",
                     "Unlimited", "Hidden")},
      {"04", "1107", NotInProgress("04", "1107", "Unlimited", "Hidden")},
      {"05", "2100", NotInProgress("05", "2100", "Unlimited", "Hidden")},
      {"06", "abc", NotInProgress("06", "Normal game, not started")},
      {"08", "136",
       NotInProgress("08", "Normal game, 3-6 players, not started", "Limited",
                     "Hidden")},
  };
  Games games;
  std::vector<Block> blocks;
  for (const Game& c : cases) {
    // "12x" is no number, so a run that read on to the start time would stop there instead of
    // finishing.
    games.AddBytes(c.num, std::string(c.line1) + "\r\n12x\r\nNONE\r\n");
    blocks.push_back(c.block);
  }
  ExpectBlocks(games, blocks);
  // A game of type 0 gives six plain lines.
  EXPECT_EQ(6u, PlainLines(blocks[0]).size());
}

TEST(GamesPhase, GameNumbersInOrderWithRulesOf79) {
  struct Game {
    const char* num;
    const char* line1;
    const char* type;
  } cases[] = {
      {"01", "0", "Normal game, not started"},
      {"09", "3", "Team   game, not started"},
      {"10", "33", "Normal game,   3 players, not started"},
      {"100", "44", "Normal game,   4 players, not started"},
      {"255", "66", "Normal game,   6 players, not started"},
  };
  Games games;
  std::vector<Block> blocks;
  // Written last to first: the run still goes by number.
  for (int k = 4; k >= 0; --k)
    games.AddBytes(cases[k].num, std::string(cases[k].line1) + "\r\n");
  for (const Game& c : cases) {
    blocks.push_back(NotInProgress(c.num, c.type));
    // One-, two- and three-digit numbers are covered; the first two are both written with two
    // digits in the name and in the title.
    EXPECT_EQ(79u, GameRule(c.num).size()) << c.num;
  }
  // Names the program must not take for game data files.
  games.AddBytes("1", "1\r\n");
  games.AddBytes("001", "1\r\n");
  games.AddBytes("256", "1\r\n");
  ExpectBlocks(games, blocks);
}

TEST(GamesPhase, SharesDividedThenMultipliedIn40Bits) {
  SKIP_WITHOUT_FAKETIME();
  Games games;
  // 1000 armies: shares 9.5, 9.4, 9.9, 0.5, 0.4 and 70.3; slot i's
  // armies all on the first of its territories.
  GameLines a;
  a.start = "3001";
  const char* names[] = {"Ann", "Ben", "Cat", "Dan", "Eve", "Fay"};
  // Slot i holds first[i - 1] up to first[i] - 1, so the closing 43 is one past the last
  // territory. Cat, for example, holds 6 to 26, which is 21 of 42: (50%).
  const int first[] = {1, 5, 6, 27, 29, 32, 43};
  const char* armies[] = {"95", "94", "99", "5", "4", "703"};
  for (int i = 1; i <= 6; ++i) {
    a.player(i).name = names[i - 1];
    // Day 2990.5 is 03/10/93 at 12:00, before day 3000, so the next turn is the run's own date.
    a.player(i).lastTurn = "2990.5";
    a.Hold(i, first[i - 1], first[i] - 1);
    a.territory(first[i - 1]).armies = armies[i - 1];
  }
  games.Add("01", a);
  const std::string old = "03/10/93 @ 12:00";
  // Halves round up: 95 of 1000 is 9.5 and shows (10%), and 5 of 1000 is 0.5 and shows (01%). No
  // slot needs to be "NONE" here, as all six have players.
  Block blockA = InProgress(
      "01", "03/21/93",
      {{"Ann", old, "03/21/93", "(10%)", "95", "(10%)", "4", "0", "0"},
       {"Ben", old, "03/21/93", "(09%)", "94", "(02%)", "1", "0", "0"},
       {"Cat", old, "03/21/93", "(10%)", "99", "(50%)", "21", "0", "0"},
       {"Dan", old, "03/21/93", "(01%)", "5", "(05%)", "2", "0", "0"},
       {"Eve", old, "03/21/93", "(00%)", "4", "(07%)", "3", "0", "0"},
       {"Fay", old, "03/21/93", "(70%)", "703", "(26%)", "11", "0", "0"}},
      "0", "4");

  // 40 armies: 21 is 52.5 %, and with the two roundings (52%); 3 is 7.5 %
  // and rounds to (08%) as 7.500000000007.
  GameLines b;
  // Same scheme as `first`: the four slots hold 10, 10, 11 and 11 territories, which show as (24%)
  // and (26%).
  const int firstB[] = {1, 11, 21, 32, 43};
  const char* armiesB[] = {"21", "3", "4", "12"};
  for (int i = 1; i <= 4; ++i) {
    b.player(i).name = names[i - 1];
    b.player(i).lastTurn = "3000.5";
    b.Hold(i, firstB[i - 1], firstB[i] - 1);
    b.territory(firstB[i - 1]).armies = armiesB[i - 1];
  }
  b.player(5).name = "NONE";
  games.Add("02", b);
  const std::string noon = "03/20/93 @ 12:00";
  Block blockB = InProgress(
      "02", "01/01/85",
      {{"Ann", noon, "03/21/93", "(52%)", "21", "(24%)", "10", "0", "0"},
       {"Ben", noon, "03/21/93", "(08%)", "3", "(24%)", "10", "0", "0"},
       {"Cat", noon, "03/21/93", "(10%)", "4", "(26%)", "11", "0", "0"},
       {"Dan", noon, "03/21/93", "(30%)", "12", "(26%)", "11", "0", "0"}},
      "0", "4");

  // 100 % of armies and of territories: two cells one wider each.
  GameLines c = SoloGame();
  // Gus takes the place of the "NONE" that SoloGame puts in slot 2, and the end of the list moves
  // to slot 3. He holds no territory, so he is dead despite a recent turn.
  c.player(2).name = "Gus";
  c.player(2).lastTurn = "3001.25";
  c.player(3).name = "NONE";
  games.Add("03", c);
  const Row gus = {
      "Gus", "03/21/93 @ 06:00", "**DEAD**", "(00%)", "0", "(00%)", "0", "0",
      "0"};
  Block blockC = InProgress("03", "03/20/93", {SoloRow, gus}, "0", "4");
  // Two more than the usual 76, one for each "(100%)".
  EXPECT_EQ(78u, PlainRow(SoloRow).size());

  // A negative total: -10 of -10 is (100%), and 0 of -10 is +0, (00%).
  GameLines d;
  d.player(1).name = "Neg";
  d.player(2).name = "Nil";
  d.player(3).name = "NONE";
  d.Hold(1, 1, 1);
  // Nil has 41 territories without any armies and still counts as alive: holding a territory
  // decides that, not the army count.
  d.Hold(2, 2, 42);
  d.territory(1).armies = "-10";
  games.Add("04", d);
  const std::string epoch = "01/01/85 @ 00:00";
  Block blockD = InProgress(
      "04", "01/01/85",
      {{"Neg", epoch, "03/21/93", "(100%)", "-10", "(02%)", "1", "0", "0"},
       {"Nil", epoch, "03/21/93", "(00%)", "0", "(98%)", "41", "5", "0"}},
      "0", "4");

  ExpectBlocks(games, {blockA, blockB, blockC, blockD});
}

// A today past 19 January 2038, where a 32-bit clock ends, up to the last
// day of the two-digit year: a player whose last turn is long past may
// take the next one today.
TEST(GamesPhase, TodayPast2038) {
  SKIP_WITHOUT_FAKETIME();
  struct Case {
    const char* today;
    const char* shown;
  } cases[] = {{"02/29/2040", "02/29/40"}, {"12/31/2077", "12/31/77"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today);
    Games games;
    games.Add("07", SoloGame());
    RunResult r = games.Run({}, c.today);
    EXPECT_EQ(0, r.status) << r.console;
    Row row = SoloRow;
    row.next = c.shown;
    Bulletins want = Expected({InProgress("07", "03/20/93", {row}, "0", "4")});
    EXPECT_EQ(want.plain, games.got().plain);
    EXPECT_EQ(want.ansi, games.got().ansi);
  }
}

TEST(GamesPhase, FiveCharacterArmyCountWidensTheRow) {
  SKIP_WITHOUT_FAKETIME();
  GameLines g;
  // Shown as 03/20/93: the fraction is dropped, for rounding 3000.9 would give 03/21/93.
  g.start = "3000.9";
  g.player(1).name = "Big";
  g.player(2).name = "Bigger";
  g.player(3).name = "Small";
  g.player(4).name = "NONE";
  // 0.0625 of a day is 1.5 hours, hence 01:30.
  for (int i = 1; i <= 3; ++i) g.player(i).lastTurn = "3000.0625";
  g.Hold(1, 1, 21);
  g.Hold(2, 22, 41);
  g.Hold(3, 42, 42);
  // The total is 24690, of which 12345 is exactly half. Small holds territory 42 with no armies,
  // so the shares of the three are 50, 50 and 0 %.
  g.territory(1).armies = "12345";
  g.territory(22).armies = "12345";
  Games games;
  games.Add("01", g);
  const std::string t = "03/20/93 @ 01:30";
  const Row big = {"Big",   t,    "03/21/93", "(50%)", "12345",
                   "(50%)", "21", "0",        "0"};
  const Row bigger = {"Bigger", t,    "03/21/93", "(50%)", "12345",
                      "(48%)",  "20", "0",        "0"};
  const Row small = {"Small", t,   "03/21/93", "(00%)", "0",
                     "(02%)", "1", "0",        "0"};
  ExpectBlocks(games,
               {InProgress("01", "03/20/93", {big, bigger, small}, "0", "4")});
  // Five digits in a four-column cell give 77. The row of Small, whose count fits, stays at 76, so
  // rows of one table can differ in width.
  EXPECT_EQ(77u, PlainRow(big).size());
  EXPECT_EQ(76u, PlainRow(small).size());
}

TEST(GamesPhase, SetsTurnedInAndNextSetWorth) {
  SKIP_WITHOUT_FAKETIME();
  struct Case {
    const char* num;
    const char* sets;
    // The count is held in 8 bits: 300 - 256 = 44, and the next set's worth follows from the 44.
    // From 5 sets on, each further set adds 5 to 15: 99 gives 15 + 94 x 5 = 485, and 44 gives 15 +
    // 39 x 5 = 210.
    const char* shown;
    const char* worth;
  } cases[] = {
      {"01", "0", "0", "4"},       {"02", "4", "4", "12"},
      {"03", "5", "5", "15"},      {"04", "99", "99", "485"},
      {"05", "150", "150", "740"}, {"06", "300", "44", "210"},
  };
  Games games;
  std::vector<Block> blocks;
  for (const Case& c : cases) {
    GameLines g = SoloGame();
    g.sets = c.sets;
    games.Add(c.num, g);
    blocks.push_back(
        InProgress(c.num, "03/20/93", {SoloRow}, c.shown, c.worth));
  }
  ExpectBlocks(games, blocks);
}

TEST(GamesPhase, ThreePlayersWhileSlotsFiveAndSixHoldTerritories) {
  SKIP_WITHOUT_FAKETIME();
  // 100 armies; the hidden slots 5 and 6 hold 40 of them, so the three
  // shares shown add up to 60 %.
  GameLines g;
  // The "NONE" in slot 4 hides Eve and Fay as well, although both have names and territories.
  const char* names[] = {"Ann", "Ben", "Cat", "NONE", "Eve", "Fay"};
  for (int i = 1; i <= 6; ++i) {
    g.player(i).name = names[i - 1];
    // Day 3001.5 is 03/21/93 at 12:00, the day of the run, so the next turn falls on 03/22/93.
    g.player(i).lastTurn = "3001.5";
    // A different count in each slot shows that a row takes the commendations of its own player.
    g.player(i).commendations[0] = std::to_string(i);
  }
  g.Hold(1, 1, 8);
  g.Hold(2, 9, 16);
  g.Hold(3, 17, 24);
  g.Hold(5, 25, 33);
  g.Hold(6, 34, 42);
  g.territory(1).armies = "20";
  g.territory(9).armies = "30";
  g.territory(17).armies = "10";
  g.territory(25).armies = "25";
  g.territory(34).armies = "15";
  Games games;
  games.Add("01", g);
  const std::string t = "03/21/93 @ 12:00";
  ExpectBlocks(
      games,
      {InProgress(
          "01", "01/01/85",
          {{"Ann", t, "03/22/93", "(20%)", "20", "(19%)", "8", "0", "1"},
           {"Ben", t, "03/22/93", "(30%)", "30", "(19%)", "8", "0", "2"},
           {"Cat", t, "03/22/93", "(10%)", "10", "(19%)", "8", "0", "3"}},
          "0", "4")});
}

TEST(GamesPhase, HiddenNames) {
  SKIP_WITHOUT_FAKETIME();
  GameLines g;
  // 100 for hidden names plus 1 for a game in progress.
  g.type = "101";
  g.player(1).name = "Secret One";
  // With hidden names the row shows "Player" and the slot number. "NONE" in the file still has to
  // end the list.
  g.player(2).name = "Secret Two";
  g.player(3).name = "NONE";
  g.Hold(1, 1, 21);
  g.Hold(2, 22, 42);
  g.territory(1).armies = "30";
  g.territory(22).armies = "10";
  Games games;
  games.Add("01", g);
  const std::string t = "01/01/85 @ 00:00";
  Block b = InProgress(
      "01", "01/01/85",
      {{"Player 1", t, "03/21/93", "(75%)", "30", "(50%)", "21", "0", "0"},
       {"Player 2", t, "03/21/93", "(25%)", "10", "(50%)", "21", "0", "0"}},
      "0", "4");
  b.names = "Hidden";
  ExpectBlocks(games, {b});
}

TEST(GamesPhase, OwnersOutsideOneToSix) {
  SKIP_WITHOUT_FAKETIME();
  // Armies j on territory j, 903 in all. Territories 8, 13 and 4 are held
  // by 0, 7 and 257 and count for nobody; 10 by 65537, slot 1 in 16 bits.
  // Slot 1 keeps continents 2, 3 and 5.
  GameLines g;
  g.player(1).name = "Ann";
  g.player(2).name = "NONE";
  // Slot 1 gets everything first; the owners set below then take single territories away, or, for
  // 10, give it back under another number.
  g.Hold(1, 1, 42);
  for (int j = 1; j <= 42; ++j) g.territory(j).armies = std::to_string(j);
  g.territory(8).owner = "0";
  g.territory(13).owner = "7";
  // In 8 bits 257 would be 1 and this territory would count for slot 1. Together with 65537 below,
  // it pins the width of the owner to 16 bits.
  g.territory(4).owner = "257";
  g.territory(10).owner = "65537";
  Games games;
  games.Add("01", g);
  // Slot 1 has 903 - 8 - 13 - 4 = 878 armies on 39 territories. The share is 97 % and not 100 %
  // because armies on territories held by nobody stay in the total.
  ExpectBlocks(games, {InProgress("01", "01/01/85",
                                  {{"Ann", "01/01/85 @ 00:00", "03/21/93",
                                    "(97%)", "878", "(93%)", "39", "3", "0"}},
                                  "0", "4")});
}

TEST(GamesPhase, NoArmiesShowsZeroSharesAndTheRunGoesOn) {
  SKIP_WITHOUT_FAKETIME();
  Games games;
  // Armies 5 and -5: a total of 0.
  GameLines a;
  a.player(1).name = "Ann";
  a.player(2).name = "Ben";
  a.player(3).name = "Cat";
  a.player(4).name = "NONE";
  a.Hold(1, 1, 1);
  a.Hold(2, 2, 2);
  a.Hold(3, 3, 42);
  // 5 and -5 cancel out, so there is no total to divide by; every army share is then (00%), while
  // the counts still show as 5 and -5. The territory shares do not depend on armies and come out
  // as usual.
  a.territory(1).armies = "5";
  a.territory(2).armies = "-5";
  games.Add("01", a);
  const std::string t = "01/01/85 @ 00:00";
  Block blockA = InProgress(
      "01", "01/01/85",
      {{"Ann", t, "03/21/93", "(00%)", "5", "(02%)", "1", "0", "0"},
       {"Ben", t, "03/21/93", "(00%)", "-5", "(02%)", "1", "0", "0"},
       {"Cat", t, "03/21/93", "(00%)", "0", "(95%)", "40", "4", "0"}},
      "0", "4");
  // A file cut short after its start time: six empty, dead slots.
  games.AddBytes("02", "1\r\n3000\r\n");
  // Lines past the end of the file read as empty: an empty name is not "NONE", so all six slots
  // get a row, and an empty last turn counts as 0, 01/01/85 at 00:00.
  const Row empty = {"", t, "**DEAD**", "(00%)", "0", "(00%)", "0", "0", "0"};
  Block blockB =
      InProgress("02", "03/20/93", std::vector<Row>(6, empty), "0", "4");
  // A plain game after the two odd ones shows that neither of them stopped the run.
  games.AddBytes("03", "0\r\n");
  ExpectBlocks(
      games, {blockA, blockB, NotInProgress("03", "Normal game, not started")});
}

TEST(GamesPhase, TimestampOutOfRangeEndsTheRunWith207) {
  SKIP_WITHOUT_FAKETIME();
  // Game 01 is whole; of game 07 the lines before the failing text.
  GameLines g = SoloGame();
  // Slot 2 needs a real name: with the "NONE" of SoloGame the list would end before its last turn
  // was turned into a date.
  g.player(2).name = "Late";
  g.player(3).name = "NONE";
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers. The values they put
    // in are 2147483648, one more than the largest signed 32-bit number.
    void (*spoil)(GameLines&);
    size_t blockLines;  // of game 07 in the bulletins
  } cases[] = {
      // No part of the "Game Initialized on" line.
      {"start", [](GameLines& x) { x.start = "2147483648"; }, 2},
      // Slot 1's row whole, nothing of slot 2's.
      {"last turn", [](GameLines& x) { x.player(2).lastTurn = "2147483648"; },
       7},
  };
  // Only the name is filled in, because CutShort drops this row in both cases: one stops before
  // the table and the other right after the first player's row.
  const Row late = {"Late", "", "", "", "", "", "", "", ""};
  Block full = InProgress("07", "03/20/93", {SoloRow, late}, "0", "4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Works on a copy, so that the damage done for one case does not carry over to the next.
    GameLines spoilt = g;
    c.spoil(spoilt);
    Games games;
    games.AddBytes("01", "0\r\n");
    games.Add("07", spoilt);
    RunResult r = games.Run();
    EXPECT_TRUE(FailedAfterTheConsoleLines(r, 207)) << r.status << r.console;
    // Game 01 appears complete, so what was written before the failure is kept. The failing game
    // then follows up to its last whole line.
    Bulletins want =
        CutShort(Expected({NotInProgress("01", "Normal game, not started")}),
                 full, c.blockLines);
    EXPECT_EQ(want.plain, games.got().plain);
    EXPECT_EQ(want.ansi, games.got().ansi);
  }
}

TEST(GamesPhase, UnreadableNumericFieldEndsTheRunWith106) {
  SKIP_WITHOUT_FAKETIME();
  struct Case {
    const char* what;
    void (*spoil)(GameLines&);
    // Compare 6 here with 7 in the test above: a bad territory stops the run before any row is
    // written, whereas a bad last turn shows up only when its own row is due.
    size_t blockLines;
  } cases[] = {
      {"start", [](GameLines& x) { x.start = "3000,5"; }, 2},
      // After the headings and the rule: rows come after the whole read.
      {"territory", [](GameLines& x) { x.territory(5).armies = "12x"; }, 6},
  };
  Block full = InProgress("07", "03/20/93", {SoloRow}, "0", "4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameLines spoilt = SoloGame();
    c.spoil(spoilt);
    Games games;
    games.Add("07", spoilt);
    // A good game behind the failing one. It is missing from the expected bulletins, because the
    // error ends the run and does not just skip game 07.
    games.AddBytes("08", "0\r\n");
    RunResult r = games.Run();
    EXPECT_TRUE(FailedAfterTheConsoleLines(r, 106)) << r.status << r.console;
    Bulletins want = CutShort(RankingPart(), full, c.blockLines);
    EXPECT_EQ(want.plain, games.got().plain);
    EXPECT_EQ(want.ansi, games.got().ansi);
  }
}

TEST(GamesPhase, ReadOnlyFileAndDirectoryArePassedOver) {
  // The existence test opens for reading and writing; a file whose mode
  // lets nobody write counts as absent, for root as well.
  Games games;
  // The file has to be written before its mode is taken down to 0444. Its content is a valid game,
  // so only the mode can keep it out of the bulletins.
  games.AddBytes("03", "0\r\n");
  const std::string readOnly = games.dir().path() + "/BVX03.DAT";
  ASSERT_EQ(0, chmod(readOnly.c_str(), 0444));
  // A directory cannot be opened for writing, so one with a game's name fails the same test and is
  // passed over.
  ASSERT_EQ(0, mkdir((games.dir().path() + "/BVX05.DAT").c_str(), 0755));
  // Game 07 comes after both obstacles and must still be found.
  games.AddBytes("07", "1105\r\n");
  ExpectBlocks(
      games,
      {NotInProgress("07", "Team   game, completed and awaiting auto-deletion.",
                     "Unlimited", "Hidden")});
  struct stat st;
  // The run must leave the file as it was, with neither its mode nor its bytes changed.
  ASSERT_EQ(0, stat(readOnly.c_str(), &st));
  EXPECT_EQ(0444u, st.st_mode & 07777);
  EXPECT_EQ("0\r\n", games.dir().Read("BVX03.DAT"));
}

TEST(GamesPhase, NoGameFileLeavesTheRankingTableLast) {
  Games games;
  ExpectBlocks(games, {});

  // The "Writing" line shows the names as given.
  Games named;
  // The second name ends in a dot. The console shows it as typed, followed by the dot of the
  // sentence, while the file that is made is called "ANSI".
  RunResult r = named.Run({"PLAIN.TXT", "ANSI."});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(
      "Scanning WINNERS.BVX.\n"
      "Scanning BVXxxx.DAT files.\n"
      "Writing  PLAIN.TXT & ANSI..  Please Wait...\n",
      r.console);
  Bulletins want = RankingPart();
  EXPECT_EQ(want.plain, named.dir().Read("PLAIN.TXT"));
  EXPECT_EQ(want.ansi, named.dir().Read("ANSI"));
}

TEST(GamesPhase, LongGameTypeLineIsCutAt255InEachBulletin) {
  // 250 zeros and 12345 make the 255 bytes read of line 1, code 12345:
  // 11245 with both flags, a code without a text of its own.
  Games games;
  games.AddBytes("01", std::string(250, '0') + "12345" + "999\r\n");
  RunResult r = games.Run();
  ASSERT_EQ(0, r.status);
  // The bulletin line is cut at 255 bytes with its label counted in: 22 bytes of label leave 233
  // of the 250 zeros. In the ANSI bulletin two colour codes of 10 bytes each count too, which
  // leaves 213. The digits 12345 are cut off in both.
  const std::string plainType =
      "Game Type           : " + std::string(255 - 22, '0');
  const std::string ansiType =
      "\x1b[1;35;40mGame Type           : "
      "\x1b[1;33;40m" +
      std::string(255 - 42, '0');
  ASSERT_EQ(255u, plainType.size());
  ASSERT_EQ(255u, ansiType.size());
  const Bulletins head = RankingPart();
  const std::string rule = GameRule("01");
  // The lines are listed by hand because PlainLines and AnsiLines do not cut a long type text.
  EXPECT_EQ(head.plain + CrLfLines({"", rule, "", plainType,
                                    "Fortifications      : Unlimited",
                                    "Player's Names      : Hidden"}),
            games.got().plain);
  EXPECT_EQ(
      head.ansi +
          CrLfLines({"", Frame + rule, "", ansiType,
                     Label + "Fortifications      : " + Value + "Unlimited",
                     Label + "Player's Names      : " + Value + "Hidden"}),
      games.got().ansi);
}
