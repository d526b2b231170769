// tests/e2e/bulletin_files_test.cc: how a run creates its bulletin files,
// the names it gives them, and the failures of creating and writing them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/expected_bulletin.h"
#include "tests/e2e/game_dir.h"

using namespace korvel_test;

namespace {

const std::string Config = ConfigFile("24", "100");
const std::string Winners = "250\r\nDagny Holm\r\n";

// A game directory with a configuration file and a winners file.
void WriteInputs(const GameDir& dir) {
  dir.Write("BVX07.CFG", Config);
  dir.Write("WINNERS.BVX", Winners);
}

// The bulletins of a plain run of these inputs, by default names.
const std::pair<std::string, std::string>& Reference() {
  static const std::pair<std::string, std::string> bulletins = [] {
    GameDir dir;
    WriteInputs(dir);
    RunResult r = dir.Run({"BVX07.CFG"});
    EXPECT_EQ(0, r.status);
    return std::make_pair(dir.Read("KORVEL"), dir.Read("KORVELG"));
  }();
  return bulletins;
}

// The run failed with `number` after the rankings phase's console line.
void ExpectFailureAfterScanning(const RunResult& r, int number) {
  EXPECT_EQ(number, r.status);
  ASSERT_EQ(ScanningWinners, r.console.substr(0, ScanningWinners.size()))
      << r.console;
  EXPECT_TRUE(
      IsFailureMessage(r.console.substr(ScanningWinners.size()), number))
      << r.console;
}

// The run left every file of the directory as it was in `before`; when
// `plainEmpty`, it also created OUT and wrote nothing to it.
void ExpectUnchangedButOut(
    const GameDir& dir,
    const std::vector<std::pair<std::string, std::string>>& before,
    bool plainEmpty) {
  auto after = dir.Snapshot();
  if (plainEmpty) {
    auto out = std::find_if(after.begin(), after.end(),
                            [](const auto& f) { return f.first == "OUT"; });
    ASSERT_NE(after.end(), out);
    EXPECT_EQ("", out->second);
    after.erase(out);
  }
  EXPECT_EQ(before, after);
}

std::vector<std::string> FileNames(const GameDir& dir) {
  std::vector<std::string> names;
  for (const auto& file : dir.Snapshot()) names.push_back(file.first);
  return names;
}

}  // namespace

// Bulletins are ordinary output files: 0666 less the umask of the run.
TEST(BulletinCreate, ModeIsLessTheUmask) {
  struct Case {
    mode_t umask;
    mode_t mode;
  } cases[] = {{0, 0666}, {022, 0644}, {027, 0640}, {077, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    GameDir dir;
    WriteInputs(dir);
    mode_t saved = umask(c.umask);  // the run inherits it
    RunResult r = dir.Run({"BVX07.CFG"});
    umask(saved);
    EXPECT_EQ(0, r.status);
    for (const char* name : {"KORVEL", "KORVELG"}) {
      SCOPED_TRACE(name);
      struct stat st;
      ASSERT_EQ(0, stat((dir.path() + "/" + name).c_str(), &st));
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(c.mode, st.st_mode & 07777);
    }
  }
}

TEST(BulletinCreate, EmptiesALongerBulletin) {
  GameDir dir;
  WriteInputs(dir);
  std::string old(20000, 'x');
  old[19990] = '\x1a';
  dir.Write("KORVEL", old);
  dir.Write("KORVELG", old);
  RunResult r = dir.Run({"BVX07.CFG"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(Reference().first, dir.Read("KORVEL"));
  EXPECT_EQ(Reference().second, dir.Read("KORVELG"));
}

// A file is named by the first 79 characters of its name, and a name that
// then ends in a dot names the file without it. The console shows the
// names as given.
TEST(BulletinCreate, FileNamesFromTheArguments) {
  const std::string p79(79, 'p'), a79(79, 'a');
  const std::string q78(78, 'q'), r78(78, 'r');
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string plainFile;
    std::string ansiFile;
  } cases[] = {
      {"defaults", {"BVX07.CFG"}, "KORVEL", "KORVELG"},
      {"plain name only", {"BVX07.CFG", "OUT"}, "OUT", "KORVELG"},
      {"final dots", {"BVX07.CFG", "OUT.", "OUTG.TXT."}, "OUT", "OUTG.TXT"},
      {"names beyond 79 characters",
       {"BVX07.CFG", p79 + "PLAIN", a79 + "ANSI"},
       p79,
       a79},
      {"a dot as the 79th character",
       {"BVX07.CFG", q78 + ".TXT", r78 + ".TXT"},
       q78,
       r78},
      {"a fourth argument is ignored",
       {"BVX07.CFG", "OUT", "OUTG", "MORE"},
       "OUT",
       "OUTG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameDir dir;
    WriteInputs(dir);
    RunResult r = dir.Run(c.args);
    EXPECT_EQ(0, r.status);
    std::string plainName = c.args.size() > 1 ? c.args[1] : "KORVEL.";
    std::string ansiName = c.args.size() > 2 ? c.args[2] : "KORVELG.";
    EXPECT_EQ(ScanningWinners + GamesLines(plainName, ansiName), r.console);
    std::vector<std::string> expected = {"BVX07.CFG", "WINNERS.BVX",
                                         c.plainFile, c.ansiFile};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, FileNames(dir));
    EXPECT_EQ(Reference().first, dir.Read(c.plainFile));
    EXPECT_EQ(Reference().second, dir.Read(c.ansiFile));
  }
}

// A bulletin that cannot be created ends the run; when it is the ANSI one,
// the plain bulletin created just before stays empty.
TEST(BulletinCreate, PathFailures) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int number;
    bool plainEmpty;  // OUT was created and holds nothing
  } cases[] = {
      {"plain through a missing directory",
       {"BVX07.CFG", "nodir/OUT"},
       3,
       false},
      {"ANSI through a missing directory",
       {"BVX07.CFG", "OUT", "nodir/OUTG"},
       3,
       true},
      {"plain onto a directory", {"BVX07.CFG", "sub"}, 5, false},
      {"ANSI onto a directory", {"BVX07.CFG", "OUT", "sub"}, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameDir dir;
    WriteInputs(dir);
    dir.Write("sub/keep", "kept");
    auto before = dir.Snapshot();
    RunResult r = dir.Run(c.args);
    ExpectFailureAfterScanning(r, c.number);
    ASSERT_NO_FATAL_FAILURE(ExpectUnchangedButOut(dir, before, c.plainEmpty));
  }
}

// A bulletin must never destroy an input: a bulletin naming the
// configuration file, WINNERS.BVX, an existing game data file or the other
// bulletin, by whatever spelling, ends the run with 5 before it is touched.
TEST(BulletinCreate, RefusesToOverwriteAnInput) {
  std::string dots;  // 68 bytes: with WINNERS.BVX, 79
  for (int i = 0; i < 34; ++i) dots += "./";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    bool plainEmpty;  // OUT was created and holds nothing
  } cases[] = {
      {"plain is WINNERS.BVX", {"BVX07.CFG", "WINNERS.BVX"}, false},
      {"plain is the configuration file", {"BVX07.CFG", "BVX07.CFG"}, false},
      {"plain is a game data file", {"BVX07.CFG", "BVX03.DAT"}, false},
      {"plain is a read-only game data file",
       {"BVX07.CFG", "BVX200.DAT"},
       false},
      {"plain is ./WINNERS.BVX", {"BVX07.CFG", "./WINNERS.BVX"}, false},
      {"plain is WINNERS.BVX with a final dot",
       {"BVX07.CFG", "WINNERS.BVX."},
       false},
      {"plain is WINNERS.BVX by its first 79 characters",
       {"BVX07.CFG", dots + "WINNERS.BVX" + "XYZ"},
       false},
      {"plain is a hard link to WINNERS.BVX", {"BVX07.CFG", "HARD"}, false},
      {"plain is a symbolic link to the configuration",
       {"BVX07.CFG", "SOFT"},
       false},
      // Both names are checked before either file is opened.
      {"ANSI is WINNERS.BVX", {"BVX07.CFG", "OUT", "WINNERS.BVX"}, false},
      {"ANSI is a game data file", {"BVX07.CFG", "OUT", "BVX03.DAT"}, false},
      {"both are OUT", {"BVX07.CFG", "OUT", "OUT"}, true},
      {"ANSI is ./OUT", {"BVX07.CFG", "OUT", "./OUT"}, true},
      {"ANSI is OUT with a final dot", {"BVX07.CFG", "OUT", "OUT."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameDir dir;
    WriteInputs(dir);
    dir.Write("BVX03.DAT", "1000\r\nnot read by a failed run\r\n");
    dir.Write("BVX200.DAT", "1000\r\nread-only\r\n");
    ASSERT_EQ(0, chmod((dir.path() + "/BVX200.DAT").c_str(), 0444));
    ASSERT_EQ(0, link((dir.path() + "/WINNERS.BVX").c_str(),
                      (dir.path() + "/HARD").c_str()));
    ASSERT_EQ(0, symlink("BVX07.CFG", (dir.path() + "/SOFT").c_str()));
    auto before = dir.Snapshot();
    RunResult r = dir.Run(c.args);
    ExpectFailureAfterScanning(r, 5);
    ASSERT_NO_FATAL_FAILURE(ExpectUnchangedButOut(dir, before, c.plainEmpty));
  }
}

// Both bulletins are opened, found to be one file, and the run ends before
// either is emptied: last night's bulletin stays whole.
TEST(BulletinCreate, SameFileTwiceLeavesItAsItWas) {
  GameDir dir;
  WriteInputs(dir);
  dir.Write("OUT", "an earlier bulletin\r\n");
  ASSERT_EQ(
      0, link((dir.path() + "/OUT").c_str(), (dir.path() + "/OUTG").c_str()));
  RunResult r = dir.Run({"BVX07.CFG", "OUT", "OUTG"});
  ExpectFailureAfterScanning(r, 5);
  EXPECT_EQ("an earlier bulletin\r\n", dir.Read("OUT"));
  EXPECT_EQ(Config, dir.Read("BVX07.CFG"));
  EXPECT_EQ(Winners, dir.Read("WINNERS.BVX"));
}

// A full medium shows at a write or at the close, and the run ends with
// 101. The plain bulletin is closed before the ANSI one is written out.
TEST(BulletinWrite, FullMedium) {
  std::string many;
  for (int i = 0; i < 3000; ++i)
    many += std::to_string(i) + "\r\nPlayer " + std::to_string(i) + "\r\n";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string winners;
    bool plainComplete;  // OUT holds the whole plain bulletin
  } cases[] = {
      {"plain, at the close", {"BVX07.CFG", "/dev/full"}, Winners, false},
      {"plain, at a write", {"BVX07.CFG", "/dev/full"}, many, false},
      {"ANSI, at the close", {"BVX07.CFG", "OUT", "/dev/full"}, Winners, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameDir dir;
    dir.Write("BVX07.CFG", Config);
    dir.Write("WINNERS.BVX", c.winners);
    RunResult r = dir.Run(c.args);
    ExpectFailureAfterScanning(r, 101);
    if (c.plainComplete) {
      EXPECT_EQ(Reference().first, dir.Read("OUT"));
    }
    EXPECT_EQ(c.winners, dir.Read("WINNERS.BVX"));
  }
}

// The configuration file is read before any console line and before the
// bulletins are touched.
TEST(BulletinCreate, MissingConfigurationLeavesEarlierBulletins) {
  GameDir dir;
  dir.Write("WINNERS.BVX", Winners);
  dir.Write("KORVEL", "an earlier plain bulletin\r\n");
  dir.Write("KORVELG", "an earlier ANSI bulletin\r\n");
  auto before = dir.Snapshot();
  RunResult r = dir.Run({"BVX07.CFG"});
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(IsFailureMessage(r.console, 2)) << r.console;
  EXPECT_EQ(before, dir.Snapshot());
}
