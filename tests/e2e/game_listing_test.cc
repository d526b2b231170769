// tests/e2e/game_listing_test.cc: the one listing of the game directory,
// taken once both bulletins are open. The games phase probes only the game
// names it holds, so a game that the listing misses would vanish from the
// bulletins without a word; these runs put games where a listing could
// miss them and compare the bulletins with those of a directory that
// holds the inputs alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/file_name.h"
#include "tests/as_nobody.h"
#include "tests/e2e/game_dir.h"
#include "tests/e2e/game_file_builder.h"

using namespace korvel_test;

namespace {

const char Config[] = "BVX07.CFG";

// A game that is not in progress: its block shows its type, no date.
std::string GameOfType(const char* type) {
  GameLines g;
  g.type = type;
  return g.Bytes();
}

// The games 1, 9, 10, 100 and 255 (a leading 0, two digits, three, the
// last), each of its own type.
const struct {
  int number;
  const char* type;
} Games[] = {{1, "0"}, {9, "3"}, {10, "33"}, {100, "46"}, {255, "66"}};

std::string GameName(int n) {
  return std::string("BVX") + (n < 10 ? "0" : "") + std::to_string(n) + ".DAT";
}

void WriteInputs(const GameDir& dir) {
  dir.Write(Config, ConfigFile("24", "100"));
  dir.Write("WINNERS.BVX", "250\r\nAnn\r\n");
  for (const auto& game : Games)
    dir.Write(GameName(game.number), GameOfType(game.type));
}

struct Bulletins {
  std::string plain;
  std::string ansi;
};

// The bulletins of the plain directory that only the inputs hold.
Bulletins Reference() {
  GameDir dir;
  WriteInputs(dir);
  RunResult r = dir.Run({Config});
  EXPECT_EQ(0, r.status) << r.console << r.errors;
  EXPECT_EQ("", r.errors);
  return {dir.Read("KORVEL"), dir.Read("KORVELG")};
}

// True when `path` lies on a file system that korvel lists.
bool OnListedFileSystem(const std::string& path) {
  struct statfs fs;
  return statfs(path.c_str(), &fs) == 0 && ListsEveryName(fs.f_type);
}

bool HasGameBlock(const std::string& bulletin, const std::string& number) {
  return bulletin.find("[ Statistics for game number " + number + " ]") !=
         std::string::npos;
}

}  // namespace

// Thousands of long names fill many blocks of the listing: the games
// among them and a look-alike at the end are all found.
TEST(GameListing, GamesAmongManyEntriesAreFound) {
  Bulletins want = Reference();
  GameDir dir;
  std::string padding(200, 'p');
  for (int i = 0; i < 1500; ++i) dir.Write(padding + std::to_string(i), "");
  WriteInputs(dir);
  for (int i = 1500; i < 3000; ++i) dir.Write(padding + std::to_string(i), "");
  dir.Write("BVX5.DAT", GameOfType("0"));
  RunResult r = dir.Run({Config});
  EXPECT_EQ(0, r.status) << r.console;
  EXPECT_EQ(want.plain, dir.Read("KORVEL"));
  EXPECT_EQ(want.ansi, dir.Read("KORVELG"));
  EXPECT_EQ(
      "korvel: BVX5.DAT looks like a game file but is never read: game 05 is "
      "read from BVX05.DAT\n",
      r.errors);
}

// A bulletin that the run itself makes in the directory is in the
// listing, as in a listing at the end of the run.
TEST(GameListing, ABulletinTheRunMakesIsListed) {
  {
    SCOPED_TRACE("a bulletin named as a game in other capitals");
    GameDir dir;
    WriteInputs(dir);
    RunResult r = dir.Run({Config, "bvx07.dat"});
    EXPECT_EQ(0, r.status) << r.console;
    EXPECT_EQ(
        "korvel: bvx07.dat looks like a game file but is never read: game 07 "
        "is read from BVX07.DAT, in capitals\n",
        r.errors);
  }
  {
    // The operator's link leads to no file yet: the plain bulletin is
    // made as BVX03.DAT, which was no game when the run began, and the
    // games phase then reads it back as game 03.
    SCOPED_TRACE("a bulletin made through a link as a game's file");
    GameDir dir;
    WriteInputs(dir);
    ASSERT_EQ(0, symlink("BVX03.DAT", (dir.path() + "/out").c_str()));
    RunResult r = dir.Run({Config, "out"});
    EXPECT_EQ(0, r.status) << r.console << r.errors;
    EXPECT_TRUE(dir.Exists("BVX03.DAT"));
    EXPECT_TRUE(HasGameBlock(dir.Read("KORVELG"), "03"));
    EXPECT_TRUE(HasGameBlock(dir.Read("KORVELG"), "255"));
  }
}

// A directory that may be searched but not listed: every name is probed,
// and the games are found all the same.
TEST(GameListing, ADirectoryThatCannotBeListedProbesEveryName) {
  if (!RunningAsRoot()) GTEST_SKIP() << "a run as nobody needs root";
  Bulletins want = Reference();
  GameDir dir;
  WriteInputs(dir);
  GiveToNobody(dir.path());
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0300));
  RunOptions asNobody;
  asNobody.asNobody = true;
  RunResult r = dir.Run({Config}, asNobody);
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0700));
  EXPECT_EQ(0, r.status) << r.console << r.errors;
  EXPECT_EQ("", r.errors);
  EXPECT_EQ(want.plain, dir.Read("KORVEL"));
  EXPECT_EQ(want.ansi, dir.Read("KORVELG"));
}

// On a file system that lists every name, the names that the listing
// lacks are never looked up: the run touches no absent game's name.
TEST(GameListing, AbsentGameNamesAreNotProbed) {
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is missing";
  GameDir dir;
  if (!OnListedFileSystem(dir.path()))
    GTEST_SKIP() << "the temporary directory's file system is not listed";
  WriteInputs(dir);
  std::string log = dir.path() + "/trace";
  // Leak checking does not work under a tracer; a sanitized korvel goes
  // without it here.
  std::string command = "cd '" + dir.path() +
                        "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
                        "strace -f -qq -e trace=%file -o '" +
                        log + "' '" KORVEL_BINARY "' " + Config +
                        " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  std::ifstream in(log);
  std::stringstream trace;
  trace << in.rdbuf();
  unlink(log.c_str());
  std::string text = trace.str();
  ASSERT_NE(std::string::npos, text.find("\"BVX255.DAT\"")) << text;
  for (int n = 1; n <= 255; ++n) {
    bool present = false;
    for (const auto& game : Games) present = present || game.number == n;
    if (present) continue;
    SCOPED_TRACE(GameName(n));
    EXPECT_EQ(std::string::npos, text.find("\"" + GameName(n) + "\""));
  }
}
