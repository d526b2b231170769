// tests/e2e/link_trust_test.cc: links that korvel, run as root, follows
// only where no other user can move them, inputs that must be regular
// files, and game files read through the one open of their test. The
// operator's links are root's here (made by the test as root); the other
// user is nobody, who owns or may write the game directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/as_nobody.h"
#include "tests/e2e/expected_bulletin.h"
#include "tests/e2e/game_dir.h"

using namespace korvel_test;

namespace {

const char Config[] = "BVX07.CFG";
const char GameNotStarted[] = "0\r\nnot read\r\n";
const char Untrusted[] =
    "symbolic link in a directory that another user may write, so the link "
    "cannot be trusted (run the job through korvel-publish, which acts as "
    "the directory's owner, or keep the link out of such directories)";

void WriteInputs(const GameDir& dir) {
  dir.Write(Config, ConfigFile("24", "100"));
  dir.Write("WINNERS.BVX", CrLfLines({"250", "Dagny Holm"}));
  dir.Write("BVX02.DAT", GameNotStarted);
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Where the game directory stands, and whether korvel follows the
// operator's link in it.
struct DirCase {
  const char* label;
  bool nobodyOwns;
  mode_t mode;
  bool followed;
};

// Which file of the run the operator's link stands for. The link's target
// lies in a store that only root may change; `name` is the link in the
// game directory, `target` the file it leads to in the store.
struct LinkCase {
  const char* label;
  const char* name;
  const char* target;
  std::vector<std::string> args;
};

const LinkCase Links[] = {
    {"bulletin", "KORVEL", "KORVEL", {Config}},
    {"configuration file", Config, Config, {Config}},
    {"winners file", "WINNERS.BVX", "WINNERS.BVX", {Config}},
    {"game file", "BVX02.DAT", "BVX02.DAT", {Config}},
    {"linked directory", "out", "out", {Config, "out/KORVEL", "out/KORVELG"}},
};

// Moves the file of `c` into the store and leaves root's link to it.
void LinkIntoStore(const GameDir& dir, const GameDir& store,
                   const LinkCase& c) {
  std::string inDir = dir.path() + "/" + c.name;
  std::string inStore = store.path() + "/" + c.target;
  if (std::string(c.label) == "bulletin") {
    store.Write(c.target, "last night's\r\n");
  } else if (std::string(c.label) == "linked directory") {
    store.Write("out/KORVEL", "last night's\r\n");
  } else {
    ASSERT_EQ(0, rename(inDir.c_str(), inStore.c_str()));
  }
  ASSERT_EQ(0, symlink(inStore.c_str(), inDir.c_str()));
}

// What the run gave, against what it must give where the link is followed
// or refused.
void ExpectOutcome(const LinkCase& c, bool followed, const RunResult& r,
                   const GameDir& dir, const GameDir& store) {
  std::string label = c.label;
  if (label == "game file") {
    EXPECT_EQ(0, r.status) << r.console;
    EXPECT_EQ(followed, Holds(dir.Read("KORVEL"), "game number 02"));
    EXPECT_EQ(!followed, Holds(r.errors,
                               "BVX02.DAT is passed over: its name "
                               "leads through a " +
                                   std::string(Untrusted)))
        << r.errors;
    return;
  }
  if (followed) {
    EXPECT_EQ(0, r.status) << r.console << r.errors;
    if (label == "bulletin") {
      EXPECT_TRUE(Holds(store.Read("KORVEL"), "Dagny Holm"));
    }
    if (label == "linked directory") {
      EXPECT_TRUE(Holds(store.Read("out/KORVEL"), "Dagny Holm"));
    }
    return;
  }
  EXPECT_EQ(5, r.status) << r.console;
  EXPECT_TRUE(Holds(r.errors, Untrusted)) << r.errors;
  // Refused before anything is opened for writing.
  if (label == "bulletin") {
    EXPECT_EQ("last night's\r\n", store.Read("KORVEL"));
  }
  if (label == "linked directory") {
    EXPECT_EQ("last night's\r\n", store.Read("out/KORVEL"));
  }
  EXPECT_FALSE(Holds(dir.Read("KORVEL"), "Dagny Holm"));
}

}  // namespace

// Row 1: the operator's link in a game directory that another user may
// change could be renamed by that user onto a bulletin name, so that
// root's run writes root's file, or onto WINNERS.BVX, so that a private
// file's lines reach the bulletin. Such a link is refused; in a directory
// only root may change it works as any link does. /tmp's mode (root's,
// sticky, writable by all) is safe while protected_hardlinks is on.
TEST(LinkTrust, RootsLinkIsFollowedOnlyWhereNoOtherUserMayMoveIt) {
  if (!RunningAsRoot()) GTEST_SKIP() << "the other user needs root";
  DirCase dirs[] = {
      {"root's, 0755", false, 0755, true},
      {"root's, sticky 1777", false, 01777, true},
      {"root's, 0775", false, 0775, false},
      {"root's, 0757", false, 0757, false},
      {"nobody's, 0755", true, 0755, false},
      {"nobody's, sticky 1777", true, 01777, false},
  };
  for (const DirCase& d : dirs) {
    for (const LinkCase& c : Links) {
      SCOPED_TRACE(std::string(d.label) + ", " + c.label);
      GameDir dir;
      GameDir store;
      WriteInputs(dir);
      LinkIntoStore(dir, store, c);
      if (d.nobodyOwns) {
        ASSERT_EQ(0, chown(dir.path().c_str(), NobodyUser, -1));
      }
      ASSERT_EQ(0, chmod(dir.path().c_str(), d.mode));
      RunResult r = dir.Run(c.args);
      ExpectOutcome(c, d.followed, r, dir, store);
    }
  }
}

// A link below a directory that another user may change is refused too:
// that user could move the directory that holds it.
TEST(LinkTrust, ADirectoryOnTheWayCountsToo) {
  if (!RunningAsRoot()) GTEST_SKIP() << "the other user needs root";
  GameDir dir;
  GameDir store;
  WriteInputs(dir);
  store.Write("KORVEL", "last night's\r\n");
  dir.Write("open/inner/keep", "");
  ASSERT_EQ(0, chmod((dir.path() + "/open").c_str(), 0777));
  ASSERT_EQ(0, symlink((store.path() + "/KORVEL").c_str(),
                       (dir.path() + "/open/inner/KORVEL").c_str()));
  RunResult r = dir.Run({Config, "open/inner/KORVEL"});
  EXPECT_EQ(5, r.status) << r.console;
  EXPECT_TRUE(Holds(r.errors, Untrusted)) << r.errors;
  EXPECT_EQ("last night's\r\n", store.Read("KORVEL"));
}

// Row 2: the configuration file and WINNERS.BVX must be regular files; a
// FIFO held open and never fed, or a device, would hold up the run or feed
// it without end. Each fails with 5, naming the file and its kind, before
// a byte of it is read.
TEST(RegularInputs, FifosDevicesAndDirectoriesFailWith5) {
  struct Case {
    const char* label;
    const char* name;
    const char* kind;  // as the line says it
  } cases[] = {
      {"WINNERS.BVX a FIFO", "WINNERS.BVX", "a FIFO"},
      {"configuration file a FIFO", Config, "a FIFO"},
      {"configuration file /dev/zero", Config, "a character device"},
      {"configuration file a directory", Config, "a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameDir dir;
    WriteInputs(dir);
    dir.Write("KORVEL", "last night's\r\n");
    std::string path = dir.path() + "/" + c.name;
    ASSERT_EQ(0, unlink(path.c_str()));
    int writer = -1;
    std::string kind = c.kind;
    if (kind == "a FIFO") {
      ASSERT_EQ(0, mkfifo(path.c_str(), 0644));
      // Held open and never fed: a read would wait for good.
      writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(writer, 0);
    } else if (kind == "a directory") {
      ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    } else {
      ASSERT_EQ(0, symlink("/dev/zero", path.c_str()));
    }
    RunResult r = dir.Run({Config});
    if (writer >= 0) close(writer);
    EXPECT_EQ(5, r.status) << r.console;
    bool winners = std::string(c.name) == "WINNERS.BVX";
    EXPECT_EQ(winners ? ScanningWinners : "",
              r.console.substr(0, winners ? ScanningWinners.size() : 0));
    std::string what =
        winners ? "the winners file " : "the configuration file ";
    EXPECT_EQ("korvel: cannot open " + what + c.name + ": it is " + kind +
                  ", not a regular file (name the game's own file)\n",
              r.errors);
    EXPECT_EQ("last night's\r\n", dir.Read("KORVEL"));
  }
}

// Row 3: a game file swapped for a FIFO after its test is never read: the
// games phase reads through the descriptor that the test opened. The run
// is stopped right after that open while the name is swapped.
TEST(OneOpenPerGameFile, ASwapAfterTheTestIsNeverRead) {
  SKIP_UNLESS_RUNS_CAN_BE_HELD();
  GameDir reference;
  WriteInputs(reference);
  ASSERT_EQ(0, reference.Run({Config}).status);

  GameDir dir;
  WriteInputs(dir);
  RunOptions options;
  options.holdAtOpenOf = "BVX02.DAT";
  StartedRun run = dir.Start({Config}, options);
  ASSERT_TRUE(run.held);
  std::string game = dir.path() + "/BVX02.DAT";
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0666));
  int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // never fed
  ASSERT_GE(writer, 0);
  ASSERT_EQ(0, rename(fifo.c_str(), game.c_str()));
  RunResult r = Finish(run);
  close(writer);
  EXPECT_EQ(0, r.status) << r.console;
  EXPECT_EQ("", r.errors);
  EXPECT_EQ(reference.Read("KORVEL"), dir.Read("KORVEL"));
  EXPECT_EQ(reference.Read("KORVELG"), dir.Read("KORVELG"));
}

// Row 4: a game file name that cannot be resolved is no game file: the
// check of the bulletin names lets it be, and the games phase passes it
// over as any game file that cannot be opened.
TEST(UnresolvableGameName, IsPassedOverAndTheRunGoesOn) {
  struct Case {
    const char* label;
    std::string target;
    std::string warning;
  } cases[] = {
      {"a loop of links", "BVX08.DAT",
       "korvel: BVX08.DAT is passed over: testing it failed: Too many levels "
       "of symbolic links\n"},
      // As a name that is not there: no warning.
      {"a link to a name too long", std::string(300, 'x') + "/y", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameDir dir;
    WriteInputs(dir);
    ASSERT_EQ(0,
              symlink(c.target.c_str(), (dir.path() + "/BVX08.DAT").c_str()));
    RunResult r = dir.Run({Config});
    EXPECT_EQ(0, r.status) << r.console;
    EXPECT_EQ(c.warning, r.errors);
    EXPECT_TRUE(Holds(dir.Read("KORVEL"), "game number 02"));
    EXPECT_FALSE(Holds(dir.Read("KORVEL"), "game number 08"));
  }
}

// Hints that match the cause: a bulletin that cannot be created under
// /proc was not removed while the run went on.
TEST(Hints, ABulletinUnderProcIsNotSaidToBeRemoved) {
  GameDir dir;
  WriteInputs(dir);
  RunResult r = dir.Run({Config, "/proc/korvel-bulletin"});
  EXPECT_EQ(2, r.status) << r.console;
  EXPECT_FALSE(Holds(r.errors, "removed")) << r.errors;
  EXPECT_TRUE(Holds(r.errors, "create no such file")) << r.errors;
}
