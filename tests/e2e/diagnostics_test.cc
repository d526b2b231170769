// tests/e2e/diagnostics_test.cc: what a run says on standard error. Each
// failure writes one line before its message and each surprising input a
// warning, naming the file as given (and the line, for a field); standard
// output and the exit status stay byte for byte what they were, and a
// clean run writes nothing on standard error.
#include "run/diagnostics.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/expected_bulletin.h"
#include "tests/e2e/game_dir.h"
#include "tests/e2e/game_file_builder.h"

using namespace korvel_test;

namespace {

// The expected texts in the tables below spell this name out, so renaming it means changing those
// strings as well as the file WriteBase creates.
const char Config[] = "BVX07.CFG";

// A game in progress, every player alive, last turns far ahead.
GameLines Game() {
  GameLines g;
  g.start = "3000.75";
  const char* const names[] = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay"};
  for (int i = 1; i <= 6; ++i) {
    // player() counts from 1, as the messages do, while the names array counts from 0.
    g.player(i).name = names[i - 1];
    g.player(i).lastTurn = "30000.5";
  }
  for (int j = 1; j <= 42; ++j) {
    g.territory(j).armies = "3";
    // Ownership goes round the six players: territory 1 belongs to player 1, territory 6 to player
    // 6, and territory 7 to player 1 again. Over 42 territories that gives 7 to each, so nobody is
    // left without land.
    g.territory(j).owner = std::to_string((j - 1) % 6 + 1);
  }
  return g;
}

// The configuration, two winners and games 01 and 03.
void WriteBase(const GameDir& dir) {
  dir.Write(Config, ConfigFile("24", "100"));
  dir.Write("WINNERS.BVX", "250\r\nAnn\r\n90\r\nBob\r\n");
  dir.Write("BVX01.DAT", Game().Bytes());
  // Number 02 is left out, and the clean scenario still expects no warning, which pins down that a
  // gap in the game numbers is silent. Scenarios damage 03 and mostly leave 01 intact.
  dir.Write("BVX03.DAT", Game().Bytes());
}

// Game 03 with its line `line` (from 1) replaced by `text`.
void Game03Line(const GameDir& dir, int line, const std::string& text) {
  GameLines g = Game();
  // Pointers into `g`, listed in file order, so an assignment through one changes the field itself
  // before the bytes are made. The size is exact: 2 lines at the head, 6 players of 6 lines, 1 for
  // the sets and 42 territories of 2 lines give 123.
  std::string* lines[123];
  int n = 0;
  lines[n++] = &g.type;
  lines[n++] = &g.start;
  for (PlayerLines& p : g.players) {
    lines[n++] = &p.name;
    lines[n++] = &p.unused;
    lines[n++] = &p.lastTurn;
    for (std::string& c : p.commendations) lines[n++] = &c;
  }
  lines[n++] = &g.sets;
  for (TerritoryLines& t : g.territories) {
    lines[n++] = &t.armies;
    lines[n++] = &t.owner;
  }
  *lines[line - 1] = text;
  // Replaces the sound game 03 from WriteBase, so this has to be called after it.
  dir.Write("BVX03.DAT", g.Bytes());
}

// Takes the error number and the place together: "002 at 0101:0001" becomes "Runtime error 002 at
// 0101:0001." with CR LF. This line is expected on standard output, while the explanation goes to
// standard error.
std::string Message(const char* numberAndSite) {
  return std::string("Runtime error ") + numberAndSite + ".\r\n";
}

const std::string Games = GamesLines("KORVEL.", "KORVELG.");

// One run and everything it must produce. Rows are filled in by position, so a new field in the
// middle would shift the values of all of them. ExpectScenario reads args[0], so args may not be
// empty.
struct Scenario {
  const char* title;
  // A plain function pointer, so a lambda given here cannot capture anything; what it needs must
  // be a constant or a function of this file.
  void (*setup)(const GameDir&);  // after WriteBase
  std::vector<std::string> args;
  // Stays 0 in rows that do not concern descriptors. The two that do differ by one: at 4 the plain
  // bulletin cannot be created, at 5 that one succeeds and the ANSI bulletin fails.
  int openFileLimit;
  // For a failing run this equals the number in its Message, for example 2 for "002" and 207 for
  // "207".
  int status;
  // Ignored when the first argument is "-h": the usage text handed to ExpectScenario is compared
  // instead.
  std::string console;  // standard output, whole
  std::string errors;   // standard error, whole
};

// For rows that need no more than WriteBase. ExpectScenario calls setup without a check, so a null
// pointer would crash there.
void Nothing(const GameDir&) {}

// Builds as many points and name pairs as asked for, none for 0. Points start again after 2499, so
// record 2501 is "1" and "Winner 2501". With 20000 records the bulletin is long enough for a full
// disk to show at a write, before the close.
std::string Winners(int records) {
  std::string text;
  for (int k = 0; k < records; ++k)
    text +=
        std::to_string(k % 2500) + "\r\nWinner " + std::to_string(k) + "\r\n";
  return text;
}

// Shared tail of the messages about points per rank that read as 0; it brings the line feed, so
// the text before it has none. It must stay above both tables: objects in one source file are
// initialized in order of definition, and the tables use it while they are built.
const std::string RankHint = ": a rank needs a number of points other than 0\n";

// Rows go by exit status, from 2 to 207. The console text shows how far a run came: a
// configuration file that cannot be opened leaves the error message alone, a failure over the
// bulletins or the winners follows ScanningWinners, and a bad field in a game file follows
// Finished. Bytes outside printable ASCII are expected as escapes, so the byte 01 in a name
// appears as a backslash and x01.
const Scenario Failures[] = {
    // 2: a missing configuration file or WINNERS.BVX.
    {"no configuration file",
     Nothing,
     {"NOPE.CFG"},
     0,
     2,
     Message("002 at 0101:0001"),
     "korvel: cannot open the configuration file NOPE.CFG: No such file or "
     "directory (a name without a directory is looked for in the directory "
     "korvel runs in)\n"},
    {"an option korvel does not take",
     Nothing,
     {"--verbose"},
     0,
     2,
     Message("002 at 0101:0001"),
     "korvel: cannot open the configuration file --verbose: No such file or "
     "directory (korvel takes no other options than -h, --help, -V and "
     "--version; a configuration file of that name is given as "
     "./--verbose)\n"},
    {"control and high bytes in a name",
     Nothing,
     {"B\x01\xE9.CFG"},
     0,
     2,
     Message("002 at 0101:0001"),
     "korvel: cannot open the configuration file B\\x01\\xE9.CFG: No such "
     "file or directory (a name without a directory is looked for in the "
     "directory korvel runs in)\n"},
    {"no WINNERS.BVX",
     [](const GameDir& d) { unlink((d.path() + "/WINNERS.BVX").c_str()); },
     {Config},
     0,
     2,
     ScanningWinners + Message("002 at 0202:0001"),
     "korvel: cannot open the winners file WINNERS.BVX: No such file or "
     "directory (korvel runs in the game's directory, where WINNERS.BVX "
     "is)\n"},
    // 3: a directory on the way that does not exist.
    {"configuration file in no directory",
     Nothing,
     {"nodir/BVX07.CFG"},
     0,
     3,
     Message("003 at 0101:0001"),
     "korvel: cannot open the configuration file nodir/BVX07.CFG: No such "
     "file or directory (a directory in the name does not exist)\n"},
    {"bulletin in no directory",
     Nothing,
     {Config, "nodir/P"},
     0,
     3,
     ScanningWinners + Message("003 at 0201:0001"),
     "korvel: cannot create the bulletin nodir/P: No such file or directory "
     "(a directory in the name does not exist)\n"},
    // 4: too few descriptors for the plain, then the ANSI bulletin.
    {"no descriptor for the plain bulletin",
     Nothing,
     {Config},
     4,
     4,
     ScanningWinners + Message("004 at 0201:0001"),
     "korvel: cannot create the bulletin KORVEL.: Too many open files (too "
     "many files are open: raise the limit (ulimit -n))\n"},
    {"no descriptor for the ANSI bulletin",
     Nothing,
     {Config},
     5,
     4,
     ScanningWinners + Message("004 at 0201:0001"),
     "korvel: cannot create the bulletin KORVELG.: Too many open files (too "
     "many files are open: raise the limit (ulimit -n))\n"},
    // 5: a directory where a file belongs, a bulletin naming an input.
    {"configuration file is a directory",
     [](const GameDir& d) { d.Write("CFGDIR/keep", ""); },
     {"CFGDIR"},
     0,
     5,
     Message("005 at 0101:0001"),
     "korvel: cannot open the configuration file CFGDIR: it is a directory, "
     "not a regular file (name the game's own file)\n"},
    {"WINNERS.BVX is a directory",
     [](const GameDir& d) {
       // The regular file from WriteBase has to go first, since a path cannot be a directory while
       // a file holds its name. The file "keep" is there just to bring the directory into being.
       unlink((d.path() + "/WINNERS.BVX").c_str());
       d.Write("WINNERS.BVX/keep", "");
     },
     {Config},
     0,
     5,
     ScanningWinners + Message("005 at 0202:0001"),
     "korvel: cannot open the winners file WINNERS.BVX: it is a directory, "
     "not a regular file (name the game's own file)\n"},
    {"bulletin is a directory",
     [](const GameDir& d) { d.Write("sub/k", ""); },
     {Config, "sub"},
     0,
     5,
     ScanningWinners + Message("005 at 0201:0001"),
     "korvel: cannot create the bulletin sub: Is a directory (choose another "
     "bulletin name, or a directory korvel may write in)\n"},
    {"bulletin names an input",
     Nothing,
     {Config, "WINNERS.BVX."},
     0,
     5,
     ScanningWinners + Message("005 at 0201:0002"),
     "korvel: cannot create the bulletin WINNERS.BVX.: it is an input of the "
     "run or the other bulletin, which it would empty (choose another "
     "bulletin name)\n"},
    {"ANSI bulletin names the plain one",
     Nothing,
     {Config, "P", "./P"},
     0,
     5,
     ScanningWinners + Message("005 at 0201:0002"),
     "korvel: cannot create the bulletin ./P: it is an input of the run or "
     "the other bulletin, which it would empty (choose another bulletin "
     "name)\n"},
    // 101: a full disk at the close of a short bulletin and at a write of
    // a long one.
    {"disk full at a close",
     Nothing,
     {Config, "/dev/full", "A"},
     0,
     101,
     ScanningWinners + Message("101 at 0201:0006"),
     "korvel: cannot write the bulletin /dev/full: No space left on device "
     "(the disk is full, or the file is at its size limit)\n"},
    {"disk full at a write",
     [](const GameDir& d) { d.Write("WINNERS.BVX", Winners(20000)); },
     {Config, "P", "/dev/full"},
     0,
     101,
     ScanningWinners + Message("101 at 0201:0005"),
     "korvel: cannot write the bulletin /dev/full: No space left on device "
     "(the disk is full, or the file is at its size limit)\n"},
    // 106: a real and an integer field; a long text is cut to 40 bytes.
    {"start time not a number",
     [](const GameDir& d) { Game03Line(d, 2, "hello"); },
     {Config},
     0,
     106,
     Finished + Message("106 at 0102:0003"),
     "korvel: BVX03.DAT line 2 (start time): \"hello\" is not a number\n"},
    {"last turn not a number, high bytes",
     [](const GameDir& d) { Game03Line(d, 11, "\xE9t\xE9"); },
     {Config},
     0,
     106,
     Finished + Message("106 at 0102:0003"),
     "korvel: BVX03.DAT line 11 (last turn of player 2): \"\\xE9t\\xE9\" is "
     "not a number\n"},
    {"armies not a number, a long text",
     [](const GameDir& d) { Game03Line(d, 62, std::string(45, '7') + "x"); },
     {Config},
     0,
     106,
     Finished + Message("106 at 0102:0002"),
     "korvel: BVX03.DAT line 62 (armies of territory 12): \"" +
         std::string(32, '7') + "\" is not a number\n"},
    {"sets turned in not a number",
     [](const GameDir& d) { Game03Line(d, 39, "three"); },
     {Config},
     0,
     106,
     Finished + Message("106 at 0102:0002"),
     "korvel: BVX03.DAT line 39 (sets turned in): \"three\" is not a "
     "number\n"},
    // 200: points per rank 0, and a rank too large for 16 bits.
    {"points per rank 0",
     [](const GameDir& d) { d.Write(Config, ConfigFile("24", "0")); },
     {Config},
     0,
     200,
     ScanningWinners + Message("200 at 0202:0003"),
     "korvel: BVX07.CFG line 29 (points per rank) reads as 0" + RankHint},
    {"points per rank not a number",
     [](const GameDir& d) { d.Write(Config, ConfigFile("24", "ten")); },
     {Config},
     0,
     200,
     ScanningWinners + Message("200 at 0202:0003"),
     "korvel: BVX07.CFG line 29 (points per rank): \"ten\" is not a number, "
     "so it reads as 0" +
         RankHint},
    {"rank too large",
     [](const GameDir& d) {
       // With -1 point per rank the quotient changes sign: -32768 / -1 is 32768, one more than the
       // largest signed 16-bit value, 32767. Ann's 5 points give a quotient that fits, so the
       // message names the second winner.
       d.Write(Config, ConfigFile("24", "-1"));
       d.Write("WINNERS.BVX", "5\r\nAnn\r\n-32768\r\nBob\r\n");
     },
     {Config},
     0,
     200,
     ScanningWinners + Message("200 at 0202:0003"),
     "korvel: WINNERS.BVX line 3 (points of a winner): \"-32768\" points at "
     "-1 per rank (BVX07.CFG line 29) give a rank too large for 16 bits\n"},
    // 207: the start time, a last turn, and the day after a last turn.
    {"start time past the last date",
     [](const GameDir& d) { Game03Line(d, 2, "1E10"); },
     {Config},
     0,
     207,
     Finished + Message("207 at 0302:0001"),
     "korvel: BVX03.DAT line 2 (start time): 10000000000 days is past the "
     "last date a turn can have\n"},
    {"last turn past the last date",
     [](const GameDir& d) { Game03Line(d, 17, "2.147483648E9"); },
     {Config},
     0,
     207,
     Finished + Message("207 at 0302:0001"),
     "korvel: BVX03.DAT line 17 (last turn of player 3): 2147483648 days is "
     "past the last date a turn can have\n"},
    {"next turn past the last date",
     [](const GameDir& d) { Game03Line(d, 23, "2147483647"); },
     {Config},
     0,
     207,
     Finished + Message("207 at 0302:0001"),
     "korvel: BVX03.DAT line 23 (last turn of player 4): the day after "
     "2147483647 days is past the last date a turn can have\n"},
};

// Most rows expect status 0 and the same console text as the clean run in the first row, so a
// warning that altered the run would show. The configuration rows that lose their points per rank
// still fail with 200; there the warnings come first and explain the 0.
const Scenario Warnings[] = {
    {"a clean run says nothing", Nothing, {Config}, 0, 0, Finished, ""},
    {"LF-only WINNERS.BVX",
     [](const GameDir& d) { d.Write("WINNERS.BVX", "250\nAnn\n"); },
     {Config},
     0,
     0,
     Finished,
     "korvel: WINNERS.BVX: its lines end in LF alone, and only CR ends a "
     "line, so it reads as one line (convert it: sed -i 's/$/\\r/' "
     "WINNERS.BVX)\n"},
    {"LF-only game file shows not started",
     [](const GameDir& d) {
       // Takes the sound file and drops each CR, leaving the LFs, so that the line endings are the
       // one difference. The expected text holds this warning alone, without a second one about
       // the file ending early.
       std::string bytes = Game().Bytes();
       std::string lf;
       for (char c : bytes)
         if (c != '\r') lf += c;
       d.Write("BVX03.DAT", lf);
     },
     {Config},
     0,
     0,
     Finished,
     "korvel: BVX03.DAT: its lines end in LF alone, and only CR ends a line, "
     "so it reads as one line (convert it: sed -i 's/$/\\r/' BVX03.DAT)\n"},
    {"game file cut short",
     [](const GameDir& d) { d.Write("BVX03.DAT", Game().Bytes(50)); },
     {Config},
     0,
     0,
     Finished,
     "korvel: BVX03.DAT ends after line 50, before its last territory "
     "record: the rest reads as 0, and its players may show as dead\n"},
    {"game file is a directory",
     [](const GameDir& d) {
       // Without this the name would still belong to a regular file and the directory could not be
       // made.
       unlink((d.path() + "/BVX03.DAT").c_str());
       d.Write("BVX03.DAT/keep", "");
     },
     {Config},
     0,
     0,
     Finished,
     "korvel: BVX03.DAT is passed over: it is a directory, not a regular "
     "file\n"},
    {"game file is a FIFO",
     [](const GameDir& d) {
       // mkfifo fails with EEXIST when the name is taken, so the regular file is removed first.
       unlink((d.path() + "/BVX03.DAT").c_str());
       mkfifo((d.path() + "/BVX03.DAT").c_str(), 0644);
     },
     {Config},
     0,
     0,
     Finished,
     "korvel: BVX03.DAT is passed over: it is not a regular file\n"},
    {"game file in lower case",
     [](const GameDir& d) {
       // Removing and writing again amounts to a rename: on a case-sensitive file system BVX03.DAT
       // is then gone, and the game exists under the lower-case name alone.
       unlink((d.path() + "/BVX03.DAT").c_str());
       d.Write("bvx03.dat", Game().Bytes());
     },
     {Config},
     0,
     0,
     Finished,
     "korvel: bvx03.dat looks like a game file but is never read: game 03 "
     "is read from BVX03.DAT, in capitals\n"},
    {"game number without its 0",
     [](const GameDir& d) { d.Write("BVX5.DAT", Game().Bytes()); },
     {Config},
     0,
     0,
     Finished,
     "korvel: BVX5.DAT looks like a game file but is never read: game 05 is "
     "read from BVX05.DAT\n"},
    {"game number with a 0 too many",
     [](const GameDir& d) { d.Write("BVX005.DAT", Game().Bytes()); },
     {Config},
     0,
     0,
     Finished,
     "korvel: BVX005.DAT looks like a game file but is never read: game 05 "
     "is read from BVX05.DAT\n"},
    {"game number past 255",
     [](const GameDir& d) { d.Write("BVX256.DAT", Game().Bytes()); },
     {Config},
     0,
     0,
     Finished,
     "korvel: BVX256.DAT looks like a game file but is never read: games 1 "
     "to 255 are read, from BVX01.DAT to BVX255.DAT\n"},
    {"no game file",
     [](const GameDir& d) {
       // These are the two game files WriteBase makes, so none remains. The run still ends with
       // status 0.
       unlink((d.path() + "/BVX01.DAT").c_str());
       unlink((d.path() + "/BVX03.DAT").c_str());
     },
     {Config},
     0,
     0,
     Finished,
     "korvel: no game file from BVX01.DAT to BVX255.DAT was read: the "
     "bulletins hold the rankings only\n"},
    // A configuration file that ends early: its points per rank read as 0,
    // so the first ranking row fails.
    // Line 6 is the last line that a file of 6 lines has and one of 5
    // lacks.
    {"configuration file of 5 lines",
     [](const GameDir& d) {
       d.Write(Config, CrLfLines({"1", "2", "3", "4", "5"}));
     },
     {Config},
     0,
     200,
     ScanningWinners + Message("200 at 0202:0003"),
     "korvel: BVX07.CFG ends after line 5: line 6 (minimum hours between "
     "turns) and line 29 (points per rank) are missing and read as 0" +
         RankHint},
    {"configuration file of 6 lines",
     [](const GameDir& d) {
       d.Write(Config, CrLfLines({"1", "2", "3", "4", "5", "24"}));
     },
     {Config},
     0,
     200,
     ScanningWinners + Message("200 at 0202:0003"),
     "korvel: BVX07.CFG ends after line 6: line 29 (points per rank) is "
     "missing and reads as 0" +
         RankHint},
    {"configuration file ends before line 29",
     [](const GameDir& d) {
       d.Write(Config, CrLfLines({"1", "2", "3", "4", "5", "24", "7"}));
     },
     {Config},
     0,
     200,
     ScanningWinners + Message("200 at 0202:0003"),
     "korvel: BVX07.CFG ends after line 7: line 29 (points per rank) is "
     "missing and reads as 0" +
         RankHint},
    {"LF-only configuration file",
     [](const GameDir& d) {
       std::string lf;
       for (char c : ConfigFile("24", "100"))
         if (c != '\r') lf += c;
       d.Write(Config, lf);
     },
     {Config},
     0,
     200,
     ScanningWinners + Message("200 at 0202:0003"),
     "korvel: BVX07.CFG: its lines end in LF alone, and only CR ends a line, "
     "so it reads as one line (convert it: sed -i 's/$/\\r/' BVX07.CFG)\n"
     "korvel: BVX07.CFG ends after line 1: line 6 (minimum hours between "
     "turns) and line 29 (points per rank) are missing and read as 0" +
         RankHint},
    // Options: the usage text or the version, nothing on standard error.
    {"-h", Nothing, {"-h"}, 0, 0, "", ""},
    {"--version",
     Nothing,
     {"--version"},
     0,
     0,
     "korvel " KORVEL_VERSION "\n",
     ""},
    {"-V", Nothing, {"-V", "ignored"}, 0, 0, "korvel " KORVEL_VERSION "\n", ""},
};

// Builds a new directory, lays down the base files, applies the setup, runs, and compares status,
// standard output and standard error as a whole. The comparisons are EXPECTs, so one mismatch does
// not hide the others. `usage` matters to "-h" rows alone.
void ExpectScenario(const Scenario& s, const std::string& usage) {
  // One TEST loops over a whole table, so the title is what tells which row a reported mismatch
  // belongs to.
  SCOPED_TRACE(s.title);
  GameDir dir;
  WriteBase(dir);
  // Has to follow WriteBase: setups unlink or overwrite its files, and in the other order the base
  // would undo them.
  s.setup(dir);
  RunOptions options;
  options.openFileLimit = s.openFileLimit;
  RunResult r = dir.Run(s.args, options);
  EXPECT_EQ(s.status, r.status);
  bool help = s.args[0] == "-h";
  EXPECT_EQ(help ? usage : s.console, r.console);
  // Equality rather than a search, so an additional line on standard error fails the row too.
  EXPECT_EQ(s.errors, r.errors);
}

// Obtains the usage text from a run without arguments in a directory without the base files, so
// the tests compare the options with it and keep no copy. It uses EXPECT because ASSERT macros
// return without a value and cannot stand in a function that returns one.
std::string Usage() {
  GameDir dir;
  RunResult r = dir.Run({});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.errors);
  return r.console;
}

TEST(Diagnostics, EachFailureSaysWhy) {
  // The usage text can be empty here because no row of Failures has "-h" as its first argument.
  for (const Scenario& s : Failures) ExpectScenario(s, "");
}

TEST(Diagnostics, WarningsLeaveTheRunAsItWas) {
  std::string usage = Usage();
  // With an empty usage text, a "-h" that printed nothing would pass, so the test stops before the
  // table.
  ASSERT_NE("", usage);
  for (const Scenario& s : Warnings) ExpectScenario(s, usage);
}

TEST(Diagnostics, HelpIsTheUsageText) {
  std::string usage = Usage();
  for (const char* option : {"-h", "--help"}) {
    GameDir dir;
    WriteBase(dir);
    // "P" stands where a bulletin name would. If the option were taken for a configuration file or
    // the run went on, a bulletin could appear, which the Exists checks below would catch.
    RunResult r = dir.Run({option, "P"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(usage, r.console);
    EXPECT_EQ("", r.errors);
    EXPECT_FALSE(dir.Exists("P"));
    // The bulletin name used when none is given; without an extension it is the file KORVEL.
    EXPECT_FALSE(dir.Exists("KORVEL"));
  }
  // A configuration file named like an option is given with its directory.
  GameDir dir;
  WriteBase(dir);
  // The file is really called "-h"; the "./" in the argument keeps it from being read as the
  // option, and the run must then end as a clean one does.
  dir.Write("-h", ConfigFile("24", "100"));
  RunResult r = dir.Run({"./-h"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(Finished, r.console);
  EXPECT_EQ("", r.errors);
}

TEST(Diagnostics, VersionIsTheBulletinHeaders) {
  GameDir dir;
  WriteBase(dir);
  // The bulletin read next exists because of this run, so a failed run ends the test here.
  ASSERT_EQ(0, dir.Run({Config}).status);
  // KORVEL_VERSION is a string literal joined to its neighbours at compile time, the same macro
  // the --version rows expect. The CR LF after it keeps a longer version that merely begins the
  // same way from matching.
  EXPECT_NE(std::string::npos, dir.Read("KORVEL").find(
                                   "Brevaxis Ranker v." KORVEL_VERSION "\r\n"));
}

TEST(Diagnostics, ReadOnlyGameFileIsPassedOverWithWhy) {
  GameDir dir;
  WriteBase(dir);
  // Mode 0444 takes the write permission from everyone, the owner included. If the mode could not
  // be set, the file would be an ordinary game file and the checks below would mean nothing.
  ASSERT_EQ(0, chmod((dir.path() + "/BVX03.DAT").c_str(), 0444));
  RunResult r = dir.Run({Config});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(Finished, r.console);
  // Root opens the file for writing all the same; its mode tells.
  EXPECT_EQ(geteuid() == 0
                ? "korvel: BVX03.DAT is passed over: its mode lets nobody "
                  "write it, as a game file must be\n"
                : "korvel: BVX03.DAT is passed over: it may not be opened "
                  "for reading and writing, as a game file must: Permission "
                  "denied\n",
            r.errors);
}

// The run is held inside its rankings phase, with its bulletins created,
// when the break comes.
TEST(Diagnostics, KeyboardBreakSaysTheBulletinsAreCutShort) {
  // Comes before the directory and the run are set up, so where runs cannot be held nothing has
  // been started.
  SKIP_UNLESS_RUNS_CAN_BE_HELD();
  GameDir dir;
  WriteBase(dir);
  RunOptions held;
  held.holdAfterLocks = true;
  StartedRun run = dir.Start({Config}, held);
  // The signal must reach a run that is waiting at the known point; sent to one that is not held,
  // it could arrive in another phase and the expected texts would not apply.
  ASSERT_TRUE(run.held);
  kill(run.pid, SIGINT);
  // Collects the status and both outputs, so it has to come after the signal that makes the held
  // run end.
  RunResult r = Finish(run);
  EXPECT_EQ(255, r.status);
  // No "Runtime error" line follows, unlike in the failures above: a break is told by status 255
  // and by the line on standard error.
  EXPECT_EQ(ScanningWinners, r.console);
  EXPECT_EQ(BreakLine, r.errors);
}

}  // namespace
