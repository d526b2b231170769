// tests/e2e/faults_test.cc: failures provoked end to end on the real
// binary: a full disk, too few descriptors, bulletin paths that cannot be
// created or would destroy an input, game files that change between runs,
// unreadable numeric fields, timestamps out of range and a keyboard break.
// After each failure the exit status and the message, every input file and
// what the bulletins hold are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/as_nobody.h"
#include "tests/e2e/expected_bulletin.h"
#include "tests/e2e/game_dir.h"

using namespace korvel_test;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

const char Config[] = "BVX07.CFG";

// A game in progress with six players, line n of the file being element
// n - 1: the start time on line 2, the last turns on lines 5, 11, ..., 35,
// the sets on line 39, armies and owners on lines 40 to 123. Territories
// go to slots 1 to 5 in turn, so slot 6 holds none (a dead player). The
// last turns lie far ahead, so each next turn is the day after, whatever
// today is.
std::vector<std::string> GameLines() {
  std::vector<std::string> lines = {"1", "3000.75"};
  for (int i = 1; i <= 6; ++i) {
    lines.push_back("Player " + std::to_string(i) + " of Seven");
    lines.push_back("unused line");
    lines.push_back(std::to_string(30000 + i) + ".25");
    lines.push_back("1");
    lines.push_back("2");
    lines.push_back("3");
  }
  lines.push_back("3");
  for (int j = 1; j <= 42; ++j) {
    lines.push_back(std::to_string(j % 7 + 1));
    lines.push_back(std::to_string((j - 1) % 5 + 1));
  }
  return lines;
}

std::string GameFile() { return CrLfLines(GameLines()); }

// The same game with `text` in place of line `line` (counted from 1), or
// after the last line when `line` is past it.
std::string GameFileWith(size_t line, const std::string& text) {
  std::vector<std::string> lines = GameLines();
  if (line > lines.size()) {
    lines.push_back(text);
  } else {
    lines[line - 1] = text;
  }
  return CrLfLines(lines);
}

// The configuration, a winners file and games 01, 07 and 09 in progress.
void WriteGames(const GameDir& dir, int winners = 2) {
  dir.Write(Config, ConfigFile("24", "100"));
  dir.Write("WINNERS.BVX", ManyWinners(winners));
  dir.Write("BVX01.DAT", GameFile());
  dir.Write("BVX07.DAT", GameFile());
  dir.Write("BVX09.DAT", GameFile());
}

// Every file of the directory but the bulletins named.
Files Inputs(const GameDir& dir, const std::vector<std::string>& bulletins = {
                                     "KORVEL", "KORVELG"}) {
  Files files;
  for (auto& file : dir.Snapshot()) {
    bool bulletin = false;
    for (const std::string& name : bulletins) bulletin |= file.first == name;
    if (!bulletin) files.push_back(std::move(file));
  }
  return files;
}

// The first `count` lines of a bulletin, line ends included.
std::string FirstLines(const std::string& text, size_t count) {
  size_t end = 0;
  for (size_t k = 0; k < count; ++k) {
    size_t crlf = text.find("\r\n", end);
    if (crlf == std::string::npos) return text;
    end = crlf + 2;
  }
  return text.substr(0, end);
}

// The bulletin after its first `count` lines.
std::string LinesFrom(const std::string& text, size_t count) {
  return text.substr(FirstLines(text, count).size());
}

// The index, from 0, of the first line that holds `marker`.
size_t LineHolding(const std::string& text, const std::string& marker) {
  size_t at = text.find(marker);
  if (at == std::string::npos) return std::string::npos;
  size_t index = 0;
  for (size_t crlf = text.find("\r\n"); crlf < at;
       crlf = text.find("\r\n", crlf + 2))
    ++index;
  return index;
}

std::string GameRule(const std::string& num) {
  return "[ Statistics for game number " + num + " ]";
}

bool EndsWithLineEnd(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

bool IsPrefix(const std::string& prefix, const std::string& text) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A run that failed with `number`: its console holds the lines written
// before the failure, then the message alone, "Runtime error NNN at
// XXXX:XXXX." with CR LF.
::testing::AssertionResult FailedWith(const RunResult& r, int number,
                                      const std::string& linesBefore) {
  if (r.status != number)
    return ::testing::AssertionFailure()
           << "exit status " << r.status << " instead of " << number
           << "; console:\n"
           << r.console;
  if (!IsPrefix(linesBefore, r.console))
    return ::testing::AssertionFailure()
           << "console lines before the message differ:\n"
           << r.console;
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", number);
  const std::regex message(std::string(head) +
                           "[0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  if (!std::regex_match(r.console.substr(linesBefore.size()), message))
    return ::testing::AssertionFailure()
           << "no exact failure message after the console lines:\n"
           << r.console;
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------
// A full disk: /dev/full takes no byte. Output is buffered, so the
// failure shows at the close when the bulletin is short and at a write
// when it is long; the other bulletin keeps its lines as they were.

struct DiskFullCase {
  const char* plain;
  const char* ansi;
  bool plainIsFull;  // else the ANSI bulletin is on /dev/full
};

const DiskFullCase DiskFullCases[] = {
    {"/dev/full", "A", true},
    {"P", "/dev/full", false},
};

// The bulletins of a finished run on the same inputs.
std::pair<std::string, std::string> Reference(int winners) {
  GameDir ref;
  WriteGames(ref, winners);
  RunResult r = ref.Run({Config});
  EXPECT_EQ(0, r.status) << r.console;
  return {ref.Read("KORVEL"), ref.Read("KORVELG")};
}

TEST(FaultDiskFull, AtTheCloseOfAShortBulletin) {
  auto [plainRef, ansiRef] = Reference(2);
  size_t plainRankings = LineHolding(plainRef, GameRule("01")) - 1;
  size_t ansiRankings = LineHolding(ansiRef, GameRule("01")) - 1;
  for (const DiskFullCase& c : DiskFullCases) {
    SCOPED_TRACE(std::string(c.plain) + " " + c.ansi);
    GameDir dir;
    WriteGames(dir);
    Files before = Inputs(dir, {"P", "A"});
    RunResult r = dir.Run({Config, c.plain, c.ansi});
    // The rankings phase fails at its close: the games phase never starts.
    EXPECT_TRUE(FailedWith(r, 101, ScanningWinners));
    if (c.plainIsFull) {
      EXPECT_EQ(FirstLines(ansiRef, ansiRankings), dir.Read("A"));
    } else {
      EXPECT_EQ(FirstLines(plainRef, plainRankings), dir.Read("P"));
    }
    EXPECT_EQ(before, Inputs(dir, {"P", "A"}));
  }
}

TEST(FaultDiskFull, AtAWriteOfALongBulletin) {
  const int records = 50000;  // megabytes of rows: more than any buffer
  auto [plainRef, ansiRef] = Reference(records);
  size_t rankings = LineHolding(plainRef, GameRule("01")) - 1;
  ASSERT_EQ(9 + records, static_cast<int>(rankings));
  for (const DiskFullCase& c : DiskFullCases) {
    SCOPED_TRACE(std::string(c.plain) + " " + c.ansi);
    GameDir dir;
    WriteGames(dir, records);
    Files before = Inputs(dir, {"P", "A"});
    RunResult r = dir.Run({Config, c.plain, c.ansi});
    EXPECT_TRUE(FailedWith(r, 101, ScanningWinners));
    const std::string kept = dir.Read(c.plainIsFull ? "A" : "P");
    const std::string& ref = c.plainIsFull ? ansiRef : plainRef;
    // Whole lines, a prefix of the finished bulletin, beyond the header
    // and short of the ranking table's end: the failure came at a write.
    EXPECT_TRUE(IsPrefix(kept, ref));
    EXPECT_TRUE(EndsWithLineEnd(kept));
    EXPECT_LT(FirstLines(ref, 10).size(), kept.size());
    EXPECT_GT(FirstLines(ref, rankings).size(), kept.size());
    EXPECT_EQ(before, Inputs(dir, {"P", "A"}));
  }
}

// ---------------------------------------------------------------------
// Too many open files. A run starts with three descriptors (standard
// input, output and error) and holds at most three more: the
// configuration file or WINNERS.BVX, then both bulletins.

TEST(FaultOpenFileLimit, EachOpenOfTheRun) {
  if (fcntl(STDERR_FILENO, F_GETFD) < 0)
    GTEST_SKIP() << "standard error is closed: a run would start with two";
  struct Case {
    int limit;
    int status;
    std::string console;  // the lines before the message
    std::string plain;    // the bulletins after the run
    std::string ansi;
  };
  auto [plainRef, ansiRef] = Reference(2);
  const Case cases[] = {
      // A limit of 3 is not tried: the program loader needs a descriptor
      // before the run starts. With 4 the configuration file and
      // WINNERS.BVX open; creating the plain bulletin fails.
      {4, 4, ScanningWinners, "old plain", "old ansi"},
      // The plain bulletin is opened; the ANSI one fails, and neither has
      // been emptied.
      {5, 4, ScanningWinners, "old plain", "old ansi"},
      // Enough for every file the run holds at a time.
      {6, 0, Finished, plainRef, ansiRef},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    GameDir dir;
    WriteGames(dir);
    dir.Write("KORVEL", "old plain");
    dir.Write("KORVELG", "old ansi");
    Files before = Inputs(dir);
    RunOptions options;
    options.openFileLimit = c.limit;
    RunResult r = dir.Run({Config}, options);
    if (c.status == 0) {
      EXPECT_EQ(0, r.status);
      EXPECT_EQ(c.console, r.console);
    } else {
      EXPECT_TRUE(FailedWith(r, c.status, c.console));
    }
    EXPECT_EQ(c.plain, dir.Read("KORVEL"));
    EXPECT_EQ(c.ansi, dir.Read("KORVELG"));
    EXPECT_EQ(before, Inputs(dir));
  }
}

// ---------------------------------------------------------------------
// Bulletin paths. Both names are checked and both files opened before
// either is emptied, so a failure on either name leaves both bulletins as
// they were.

struct PathCase {
  const char* plain;
  const char* ansi;
  int number;
};

void ExpectPathFailure(const PathCase& c, const GameDir& dir,
                       const std::vector<std::string>& bulletins) {
  SCOPED_TRACE(std::string(c.plain) + " " + c.ansi);
  dir.Write("P", "old plain");
  dir.Write("A", "old ansi");
  Files before = Inputs(dir, bulletins);
  RunResult r = dir.Run({Config, c.plain, c.ansi});
  EXPECT_TRUE(FailedWith(r, c.number, ScanningWinners));
  if (std::string(c.plain) == "P") {
    EXPECT_EQ("old plain", dir.Read("P"));
  }
  if (std::string(c.ansi) == "A") {
    EXPECT_EQ("old ansi", dir.Read("A"));
  }
  EXPECT_EQ(before, Inputs(dir, bulletins));
}

TEST(FaultBulletinPath, MissingDirectoryOrADirectory) {
  const PathCase cases[] = {
      {"nodir/P", "A", 3},
      {"sub/nodir/P", "A", 3},
      {"WINNERS.BVX/P", "A", 3},  // not a directory
      {"P", "nodir/A", 3},
      {"sub", "A", 5},
      {"sub/", "A", 5},
      {"P", "sub", 5},
  };
  GameDir dir;
  WriteGames(dir);
  dir.Write("sub/keep", "a file in a folder");
  for (const PathCase& c : cases) ExpectPathFailure(c, dir, {"P", "A"});
}

TEST(FaultBulletinPath, NamingAnInputOrTheOtherBulletin) {
  const PathCase cases[] = {
      {"BVX07.CFG", "A", 5},
      {"WINNERS.BVX", "A", 5},
      {"WINNERS.BVX.", "A", 5},  // the dot goes
      {"./WINNERS.BVX", "A", 5},
      {"BVX07.DAT", "A", 5},
      {"BVX255.DAT", "A", 5},
      // Read-only: the games phase would pass it over, yet it is an input.
      {"BVX09.DAT", "A", 5},
      {"WINLINK", "A", 5},  // a hard link
      {"CFGLINK", "A", 5},  // a symbolic link
      {"P", "WINNERS.BVX", 5},
      {"P", "BVX07.CFG", 5},
      {"P", "BVX01.DAT", 5},
      {"P", "P", 5},
      {"P", "./P", 5},
      {"P", "PLINK", 5},
  };
  GameDir dir;
  WriteGames(dir);
  dir.Write("BVX255.DAT", "0\r\n");
  ASSERT_EQ(0, chmod((dir.path() + "/BVX09.DAT").c_str(), 0444));
  ASSERT_EQ(0, link((dir.path() + "/WINNERS.BVX").c_str(),
                    (dir.path() + "/WINLINK").c_str()));
  ASSERT_EQ(0, symlink("BVX07.CFG", (dir.path() + "/CFGLINK").c_str()));
  dir.Write("P", "");
  ASSERT_EQ(0,
            link((dir.path() + "/P").c_str(), (dir.path() + "/PLINK").c_str()));
  for (const PathCase& c : cases)
    ExpectPathFailure(c, dir, {"P", "A", "PLINK"});
}

// ---------------------------------------------------------------------
// Game data files that change between runs: a file that has gone, or
// that the existence test does not accept, is passed over without a word.

TEST(FaultGameFileBetweenRuns, RemovedReplacedOrReadOnly) {
  GameDir dir;
  WriteGames(dir);
  RunResult first = dir.Run({Config});
  ASSERT_EQ(0, first.status);
  const std::string plain = dir.Read("KORVEL");
  const std::string ansi = dir.Read("KORVELG");
  // Game 07's block: its empty line up to the empty line of game 09.
  auto without07 = [](const std::string& b) {
    return FirstLines(b, LineHolding(b, GameRule("07")) - 1) +
           LinesFrom(b, LineHolding(b, GameRule("09")) - 1);
  };
  ASSERT_NE(plain, without07(plain));

  const std::string file = dir.path() + "/BVX07.DAT";
  const char* const changes[] = {"removed", "a directory", "read-only"};
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(changes[step]);
    if (step == 0) {
      ASSERT_EQ(0, unlink(file.c_str()));
    } else if (step == 1) {
      ASSERT_EQ(0, mkdir(file.c_str(), 0755));
    } else {
      ASSERT_EQ(0, rmdir(file.c_str()));
      dir.Write("BVX07.DAT", GameFile());
      ASSERT_EQ(0, chmod(file.c_str(), 0444));
    }
    Files before = Inputs(dir);
    RunResult r = dir.Run({Config});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(Finished, r.console);
    EXPECT_EQ(without07(plain), dir.Read("KORVEL"));
    EXPECT_EQ(without07(ansi), dir.Read("KORVELG"));
    EXPECT_EQ(before, Inputs(dir));
  }
}

TEST(FaultGameFileBetweenRuns, WriteOnlyFileIsPassedOver) {
  // Root may read a file of mode 0200: both runs run as nobody, who owns
  // the directory.
  GameDir dir;
  WriteGames(dir);
  GiveToNobody(dir.path());
  RunOptions asNobody;
  asNobody.asNobody = true;
  RunResult first = dir.Run({Config}, asNobody);
  ASSERT_EQ(0, first.status);
  const std::string plain = dir.Read("KORVEL");
  // Writable, yet the existence test opens for reading and writing, which
  // fails: the game counts as absent and the run goes on.
  ASSERT_EQ(0, chmod((dir.path() + "/BVX07.DAT").c_str(), 0200));
  ASSERT_TRUE(NobodyReaches(dir.path() + "/BVX07.DAT"));
  RunResult r = dir.Run({Config}, asNobody);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(Finished, r.console);
  EXPECT_EQ(FirstLines(plain, LineHolding(plain, GameRule("07")) - 1) +
                LinesFrom(plain, LineHolding(plain, GameRule("09")) - 1),
            dir.Read("KORVEL"));
  ASSERT_EQ(0, chmod((dir.path() + "/BVX07.DAT").c_str(), 0600));
  EXPECT_EQ(GameFile(), dir.Read("BVX07.DAT"));
}

// ---------------------------------------------------------------------
// Failures inside a game block. The bulletins then hold every line
// written before the failing read or conversion, taken from a finished
// run on the valid file: game 01 whole, and of game 07 its empty line and
// rule line, then (from line 3 of the file on, read after the column
// headings) its start line, the two headings and the rule under them,
// then the rows finished before the failing one.

struct GameFailure {
  GameDir dir;
  std::string plain;  // the finished run's bulletins
  std::string ansi;
  size_t plainRule07 = 0;  // the index of game 07's rule line
  size_t ansiRule07 = 0;

  GameFailure() {
    WriteGames(dir);
    RunResult r = dir.Run({Config});
    EXPECT_EQ(0, r.status) << r.console;
    plain = dir.Read("KORVEL");
    ansi = dir.Read("KORVELG");
    plainRule07 = LineHolding(plain, GameRule("07"));
    ansiRule07 = LineHolding(ansi, GameRule("07"));
  }

  // Runs with game 07 as given: a failure with `number` and the bulletins
  // ending `linesAfterRule` lines after the rule line of game 07.
  void ExpectFailure(const std::string& game07, int number,
                     size_t linesAfterRule) {
    dir.Write("BVX07.DAT", game07);
    Files before = Inputs(dir);
    RunResult r = dir.Run({Config});
    EXPECT_TRUE(FailedWith(r, number, Finished));
    EXPECT_EQ(FirstLines(plain, plainRule07 + 1 + linesAfterRule),
              dir.Read("KORVEL"));
    EXPECT_EQ(FirstLines(ansi, ansiRule07 + 1 + linesAfterRule),
              dir.Read("KORVELG"));
    EXPECT_EQ(before, Inputs(dir));
  }

  void ExpectNoFailure(const std::string& game07) {
    dir.Write("BVX07.DAT", game07);
    Files before = Inputs(dir);
    RunResult r = dir.Run({Config});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(Finished, r.console);
    EXPECT_EQ(before, Inputs(dir));
  }
};

// Lines of the block after its rule line that precede every read of
// lines 3 to 123: the start line, two headings and a rule.
const size_t HeadLines = 4;

TEST(FaultUnreadableField, EveryLineOfAGameFile) {
  GameFailure g;
  ASSERT_NE(std::string::npos, g.plainRule07);
  // Every line in turn holds "12x"; line 124 is one more after the last
  // line read. Only the numeric fields take it for a number and fail.
  for (size_t line = 1; line <= 124; ++line) {
    SCOPED_TRACE(line);
    bool lastTurn = line >= 3 && line <= 38 && (line - 3) % 6 == 2;
    bool numeric = line == 2 || lastTurn || (line >= 39 && line <= 123);
    const std::string game07 = GameFileWith(line, "12x");
    if (!numeric) {
      g.ExpectNoFailure(game07);
    } else {
      g.ExpectFailure(game07, 106, line == 2 ? 0 : HeadLines);
    }
  }
}

TEST(FaultTimestampRange, TwoToThe31Days) {
  struct Case {
    size_t line;
    const char* text;
    int status;
    size_t linesAfterRule;
  } cases[] = {
      // The start time: nothing of the "Game Initialized on" line.
      {2, "2147483648", 207, 0},
      {2, "-2147483648", 207, 0},
      {2, "1E10", 207, 0},
      {2, "2147483647.9999", 207, 0},  // read, it rounds to 2^31
      {2, "2147483647", 0, 0},
      {2, "-2147483647.5", 0, 0},
      // A last turn: the rows before it whole, nothing of its own row.
      {5, "2147483648", 207, HeadLines},
      {17, "2.147483648E9", 207, HeadLines + 2},
      {29, "-2147483648", 207, HeadLines + 4},
      // Slot 4 is alive: its next turn is a day later, 2^31 days.
      {23, "2147483647", 207, HeadLines + 3},
      // Slot 6 holds no territory: no next turn is formed.
      {35, "2147483648", 207, HeadLines + 5},
      {35, "2147483647", 0, 0},
  };
  GameFailure g;
  ASSERT_NE(std::string::npos, g.plainRule07);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
    const std::string game07 = GameFileWith(c.line, c.text);
    if (c.status == 0) {
      g.ExpectNoFailure(game07);
    } else {
      g.ExpectFailure(game07, c.status, c.linesAfterRule);
    }
  }
}

// ---------------------------------------------------------------------
// A keyboard break ends the run at once with 255 and no message; the
// bulletins keep what was written out, a prefix of the finished run's.

TEST(FaultKeyboardBreak, AtRandomPointsOfALongRun) {
  GameDir dir;
  WriteGames(dir, 200000);
  Files before = Inputs(dir);
  // The shorter of two whole runs: breaks are spread over that time.
  long long took = 0;
  RunResult whole;
  for (int k = 0; k < 2; ++k) {
    auto start = std::chrono::steady_clock::now();
    whole = dir.Run({Config});
    long long us = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    if (k == 0 || us < took) took = us;
  }
  ASSERT_EQ(0, whole.status);
  const std::string plain = dir.Read("KORVEL");
  const std::string ansi = dir.Read("KORVELG");

  // Delays from a fixed sequence until at least three breaks came in the
  // middle of a run: a loaded machine may end a run sooner or start it
  // later than the runs above.
  std::mt19937 random(20240607);
  std::uniform_real_distribution<double> share(0.2, 1.0);
  int midRun = 0;
  int tried = 0;
  for (; tried < 40 && (tried < 12 || midRun < 3); ++tried) {
    int delay = static_cast<int>(share(random) * static_cast<double>(took));
    SCOPED_TRACE("break after " + std::to_string(delay) + " us of " +
                 std::to_string(took));
    unlink((dir.path() + "/KORVEL").c_str());
    unlink((dir.path() + "/KORVELG").c_str());
    RunOptions options;
    options.breakAfterMicroseconds = delay > 2000 ? delay : 2000;
    RunResult r = dir.Run({Config}, options);
    const std::string plainNow = dir.Read("KORVEL");
    const std::string ansiNow = dir.Read("KORVELG");
    if (r.status == 0) {  // the break came after the run
      EXPECT_EQ(Finished, r.console);
      EXPECT_EQ(plain, plainNow);
      EXPECT_EQ(ansi, ansiNow);
    } else if (r.status == 128 + SIGINT && r.console.empty() &&
               !dir.Exists("KORVEL") && !dir.Exists("KORVELG")) {
      // The break came before the program had started, with nothing
      // written: only then may it end the process by the signal.
    } else {
      EXPECT_EQ(255, r.status);
      ++midRun;
      EXPECT_TRUE(IsPrefix(r.console, Finished)) << r.console;
      EXPECT_TRUE(IsPrefix(plainNow, plain));
      EXPECT_TRUE(IsPrefix(ansiNow, ansi));
    }
    EXPECT_EQ(before, Inputs(dir));
  }
  EXPECT_GE(midRun, 3) << "of " << tried << " breaks";
}

}  // namespace
