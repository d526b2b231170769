// tests/e2e/bulletin_safety_test.cc: bulletins that cannot be turned
// against the operator. Links that another user planted, two runs at
// once, a bulletin swapped between the two phases, names of inputs and
// game files, limits of the run, FIFOs, identity checks that fail, and
// bulletins that another user made first in a sticky directory.
// korvel runs as root here, as an operator's nightly job would; the other
// user is 65534, who owns the planted links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/as_nobody.h"
#include "tests/e2e/expected_bulletin.h"
#include "tests/e2e/game_dir.h"

using namespace korvel_test;

namespace {

const char Config[] = "BVX07.CFG";
const uid_t OtherUser = 65534;

std::string Winners() {
  return CrLfLines({"250", "Dagny Holm", "1200", "Orrin Vale"});
}

// A game that is not in progress: only its first line is read.
const char GameNotStarted[] = "0\r\nnot read\r\n";

void WriteInputs(const GameDir& dir) {
  dir.Write(Config, ConfigFile("24", "100"));
  dir.Write("WINNERS.BVX", Winners());
  dir.Write("BVX02.DAT", GameNotStarted);
}

// The bulletins of a good run of these inputs, made in a directory of
// their own.
std::pair<std::string, std::string> Reference() {
  GameDir dir;
  WriteInputs(dir);
  RunResult r = dir.Run({Config});
  EXPECT_EQ(0, r.status);
  return {dir.Read("KORVEL"), dir.Read("KORVELG")};
}

// A symlink at `link` to `target`, made as root and then given to the
// other user, as though that user had planted it. False when the tests do
// not run as root and so cannot give it away.
bool Plant(const std::string& target, const std::string& link) {
  if (symlink(target.c_str(), link.c_str()) != 0) return false;
  return lchown(link.c_str(), OtherUser, OtherUser) == 0;
}

#define PLANT_OR_SKIP(target, link)                                          \
  do {                                                                       \
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root"; \
    ASSERT_TRUE(Plant(target, link));                                        \
  } while (0)

bool FailedAfterScanning(const RunResult& r, int number) {
  return r.status == number &&
         r.console.compare(0, ScanningWinners.size(), ScanningWinners) == 0 &&
         IsFailureMessage(r.console.substr(ScanningWinners.size()), number);
}

}  // namespace

// Row 1: a bulletin behind a link of another user fails with 5 before
// anything is opened for writing; the file behind it keeps its bytes, and
// a dangling link creates nothing.
TEST(PlantedLink, BulletinBehindALinkOfAnotherUser) {
  GameDir dir;
  GameDir elsewhere;
  elsewhere.Write("private", "the operator's own\n");
  ASSERT_EQ(0, chmod((elsewhere.path() + "/private").c_str(), 0600));
  WriteInputs(dir);
  dir.Write("KORVELG", "last night's ansi\r\n");
  dir.Write("sub/keep", "a folder of the game's");
  struct Case {
    const char* label;
    std::string target;
    std::string link;  // in the game directory
    std::vector<std::string> args;
  } cases[] = {
      {"plain bulletin", elsewhere.path() + "/private", "KORVEL", {Config}},
      {"dangling link", elsewhere.path() + "/new", "KORVEL", {Config}},
      {"ANSI bulletin",
       elsewhere.path() + "/private",
       "ANSI",
       {Config, "PLAIN", "ANSI"}},
      {"a directory on the way",
       elsewhere.path(),
       "linked",
       {Config, "linked/private"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string link = dir.path() + "/" + c.link;
    unlink(link.c_str());
    PLANT_OR_SKIP(c.target, link);
    auto before = dir.Snapshot();
    RunResult r = dir.Run(c.args);
    EXPECT_TRUE(FailedAfterScanning(r, 5)) << r.console;
    EXPECT_NE(std::string::npos, r.errors.find("symbolic link of another user"))
        << r.errors;
    EXPECT_EQ("the operator's own\n", elsewhere.Read("private"));
    EXPECT_FALSE(elsewhere.Exists("new"));
    EXPECT_EQ(before, dir.Snapshot());  // PLAIN was not even created
    unlink(link.c_str());
  }
}

// A link that the operator made, here root's, works as any link: the
// bulletin is written where it leads.
TEST(PlantedLink, OperatorsOwnLinkIsFollowed) {
  auto [plain, ansi] = Reference();
  GameDir dir;
  GameDir web;
  WriteInputs(dir);
  ASSERT_EQ(0, symlink((web.path() + "/bulletin.txt").c_str(),
                       (dir.path() + "/KORVEL").c_str()));
  ASSERT_EQ(0, symlink(web.path().c_str(), (dir.path() + "/www").c_str()));
  RunResult r = dir.Run({Config, "KORVEL", "www/bulletin.ans"});
  EXPECT_EQ(0, r.status) << r.console;
  EXPECT_EQ(plain, web.Read("bulletin.txt"));
  EXPECT_EQ(ansi, web.Read("bulletin.ans"));
}

// Row 2: a game file behind a link of another user is passed over, and
// nothing of the file it leads to reaches a bulletin. The configuration
// file or WINNERS.BVX behind such a link fails with 5.
TEST(PlantedLink, InputsBehindALinkOfAnotherUser) {
  auto [plain, ansi] = Reference();
  GameDir elsewhere;
  elsewhere.Write("private", "1\r\nsecret line\r\n");
  {
    GameDir dir;
    WriteInputs(dir);
    PLANT_OR_SKIP(elsewhere.path() + "/private", dir.path() + "/BVX09.DAT");
    RunResult r = dir.Run({Config});
    EXPECT_EQ(0, r.status) << r.console;
    EXPECT_EQ(
        "korvel: BVX09.DAT is passed over: its name leads through a "
        "symbolic link of another user, which korvel does not follow\n",
        r.errors);
    EXPECT_EQ(plain, dir.Read("KORVEL"));
    EXPECT_EQ(ansi, dir.Read("KORVELG"));
  }
  for (const char* input : {"WINNERS.BVX", "OTHER.CFG"}) {
    SCOPED_TRACE(input);
    GameDir dir;
    WriteInputs(dir);
    elsewhere.Write("linked", ConfigFile("24", "100"));
    unlink((dir.path() + "/" + input).c_str());
    PLANT_OR_SKIP(elsewhere.path() + "/linked", dir.path() + "/" + input);
    dir.Write("KORVEL", "last night's\r\n");
    bool config = std::string(input) == "OTHER.CFG";
    RunResult r = dir.Run({config ? "OTHER.CFG" : Config});
    EXPECT_EQ(5, r.status);
    EXPECT_TRUE(IsFailureMessage(
        config ? r.console : r.console.substr(ScanningWinners.size()), 5))
        << r.console;
    EXPECT_EQ("last night's\r\n", dir.Read("KORVEL"));
  }
}

// Row 3: two runs at once. Run 1 is held inside its rankings phase with
// its bulletins locked; run 2, from another directory, names run 1's bulletins
// and is refused before it empties them; run 1 then ends as a single run would.
TEST(TwoRuns, TheSecondIsRefusedAndTheFirstIsWhole) {
  SKIP_UNLESS_RUNS_CAN_BE_HELD();
  RunOptions options;
  if (FaketimeAvailable()) options.today = "03/21/1993";
  GameDir reference;
  WriteInputs(reference);
  ASSERT_EQ(0, reference.Run({Config}, options).status);

  GameDir first;
  WriteInputs(first);
  RunOptions held = options;
  held.holdAfterLocks = true;
  StartedRun run1 = first.Start({Config}, held);
  ASSERT_TRUE(run1.held);

  GameDir second;
  WriteInputs(second);
  RunResult r2 = second.Run(
      {Config, first.path() + "/KORVEL", first.path() + "/KORVELG"}, options);
  EXPECT_TRUE(FailedAfterScanning(r2, 5)) << r2.console;
  EXPECT_NE(std::string::npos, r2.errors.find("another korvel run is writing " +
                                              first.path() + "/KORVEL"))
      << r2.errors;

  RunResult r1 = Finish(run1);
  EXPECT_EQ(0, r1.status) << r1.console;
  EXPECT_EQ(Finished, r1.console);
  EXPECT_EQ(reference.Read("KORVEL"), first.Read("KORVEL"));
  EXPECT_EQ(reference.Read("KORVELG"), first.Read("KORVELG"));
  EXPECT_FALSE(second.Exists("KORVEL"));
}

// Row 4: the plain bulletin swapped for a link to another file between
// the phases: Reopen sees that the name leads elsewhere, fails with 5 and
// writes nothing to that file. A bulletin that has gone fails with 2.
TEST(SwapBetweenPhases, ReopenWritesOnlyToTheFilesCreateMade) {
  SKIP_UNLESS_RUNS_CAN_BE_HELD();
  struct Case {
    const char* label;
    bool linkToOther;  // else KORVEL is only removed
    int status;
  } cases[] = {{"swapped for a link", true, 5}, {"removed", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameDir dir;
    WriteInputs(dir);
    dir.Write("OTHER", "another file\r\n");
    RunOptions held;
    held.holdAfterLocks = true;
    StartedRun run = dir.Start({Config}, held);
    ASSERT_TRUE(run.held);
    ASSERT_EQ(0, unlink((dir.path() + "/KORVEL").c_str()));
    if (c.linkToOther) {
      ASSERT_EQ(0, symlink("OTHER", (dir.path() + "/KORVEL").c_str()));
    }
    RunResult r = Finish(run);
    // Reopen comes before the games phase's console lines.
    EXPECT_TRUE(FailedAfterScanning(r, c.status)) << r.console;
    EXPECT_NE(std::string::npos, r.errors.find("cannot reopen the bulletin"))
        << r.errors;
    EXPECT_EQ("another file\r\n", dir.Read("OTHER"));
    EXPECT_EQ(std::string::npos, dir.Read("KORVELG").find("Statistics"));
  }
}

// Row 6: a file-size limit gives failure 101 and its message, not a
// signal.
TEST(RunLimits, FileSizeLimitIsFailure101) {
  GameDir dir;
  WriteInputs(dir);
  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += std::to_string(i) + "\r\nPlayer " + std::to_string(i) + "\r\n";
  dir.Write("WINNERS.BVX", many);
  RunOptions options;
  options.fileSizeLimit = 64 * 1024;
  RunResult r = dir.Run({Config}, options);
  EXPECT_TRUE(FailedAfterScanning(r, 101)) << r.status << " " << r.console;
  EXPECT_NE(std::string::npos, r.errors.find("File too large")) << r.errors;
}

// Row 7: a memory limit ends the run with 162 and its message, never with
// an abort; when the limit leaves no room for the bulletins' buffers,
// last night's bulletins are untouched.
// AddressSanitizer and ThreadSanitizer reserve far more address space
// than any such limit allows, so a build with either has no such test.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(RunLimits, MemoryLimitIsFailure162) {
  if (UnderQemuUser())
    GTEST_SKIP() << "under qemu-user a limit on address space binds the "
                    "emulator, which reserves the program's, before korvel";
  bool untouched = false;
  // 2 MiB steps, then 256 KiB ones below 8 MiB, where the window between
  // a limit that the loader passes and one that the run passes is narrow.
  for (size_t kib = 64 * 1024; kib >= 1024 && !untouched;
       kib -= kib > 8 * 1024 ? 2048 : 256) {
    SCOPED_TRACE(kib);
    GameDir dir;
    WriteInputs(dir);
    dir.Write("KORVEL", "last night's\r\n");
    RunOptions options;
    options.memoryLimit = kib * 1024;
    RunResult r = dir.Run({Config}, options);
    if (r.status == 127) break;  // the loader could not map the program
    ASSERT_TRUE(r.status == 0 || r.status == 162) << r.status;
    if (r.status == 162) {
      EXPECT_EQ("Runtime error 162",
                r.console.substr(r.console.rfind("Runtime"), 17));
      EXPECT_NE(std::string::npos, r.errors.find("out of memory")) << r.errors;
      untouched = dir.Read("KORVEL") == "last night's\r\n";
    }
  }
  EXPECT_TRUE(untouched) << "no limit failed before the bulletins";
}
#endif

// Row 8: a FIFO as a bulletin. Without a reader the open fails at once
// with 162; with one, the reader gets the bulletin whole.
TEST(FifoBulletin, WithoutAReaderFailsAndWithOneWorks) {
  auto [plain, ansi] = Reference();
  {
    GameDir dir;
    WriteInputs(dir);
    dir.Write("KORVELG", "last night's\r\n");
    ASSERT_EQ(0, mkfifo((dir.path() + "/KORVEL").c_str(), 0644));
    RunResult r = dir.Run({Config});
    EXPECT_TRUE(FailedAfterScanning(r, 162)) << r.console;
    EXPECT_EQ("last night's\r\n", dir.Read("KORVELG"));
  }
  {
    GameDir dir;
    WriteInputs(dir);
    std::string fifo = dir.path() + "/KORVEL";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_LE(0, reader);
    ASSERT_EQ(0, fcntl(reader, F_SETFL, 0));
    // A writer of the test's own, so that the reader waits for the run's
    // bytes instead of seeing an end before the run has opened the FIFO.
    int keepOpen = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_LE(0, keepOpen);
    std::string received;
    std::thread drain([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = read(reader, buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<size_t>(n));
    });
    RunResult r = dir.Run({Config});
    close(keepOpen);
    drain.join();
    close(reader);
    EXPECT_EQ(0, r.status) << r.console;
    EXPECT_EQ(plain, received);
    EXPECT_EQ(ansi, dir.Read("KORVELG"));
  }
}

// Row 9: bulletins named as game files of this directory are refused,
// whether or not such games exist, so no later run reads a bulletin back
// as a game.
TEST(GameFileNames, BulletinsNamedAsGameFilesAreRefused) {
  const std::vector<std::string> cases[] = {
      {Config, "BVX09.DAT", "BVX10.DAT"},
      {Config, "KORVEL", "BVX255.DAT"},
      {Config, "./BVX01.DAT"},
      {Config, "sub/../BVX100.DAT."},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1]);
    GameDir dir;
    WriteInputs(dir);
    dir.Write("sub/keep", "");
    auto before = dir.Snapshot();
    RunResult r = dir.Run(args);
    EXPECT_TRUE(FailedAfterScanning(r, 5)) << r.console;
    EXPECT_EQ(before, dir.Snapshot());
  }
  // Names that only look alike are bulletins like any other.
  GameDir dir;
  WriteInputs(dir);
  dir.Write("sub/keep", "");
  EXPECT_EQ(0, dir.Run({Config, "BVX256.DAT", "sub/BVX01.DAT"}).status);
  EXPECT_EQ(0, dir.Run({Config, "BVX5.DAT", "BVX001.DAT"}).status);
}

// The effective user's own links are followed as root's are: a run as
// nobody follows nobody's link and root's, and refuses a third user's.
TEST(PlantedLink, TheEffectiveUsersOwnLinksAreFollowed) {
  if (!RunningAsRoot()) GTEST_SKIP() << "links of three users need root";
  struct Case {
    const char* label;
    uid_t owner;
    int status;
  } cases[] = {{"nobody's own", NobodyUser, 0},
               {"root's", 0, 0},
               {"a third user's", 65533, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameDir dir;
    WriteInputs(dir);
    dir.Write("target/KORVEL", "last night's\r\n");
    std::string link = dir.path() + "/KORVEL";
    ASSERT_EQ(0, symlink("target/KORVEL", link.c_str()));
    GiveToNobody(dir.path());
    ASSERT_EQ(0, lchown(link.c_str(), c.owner, c.owner));
    ASSERT_TRUE(NobodyReaches(dir.path() + "/target/KORVEL"));
    RunOptions options;
    options.asNobody = true;
    RunResult r = dir.Run({Config}, options);
    EXPECT_EQ(c.status, r.status) << r.console;
    if (c.status == 0) {
      EXPECT_NE(std::string::npos, dir.Read("target/KORVEL").find("Dagny"));
    } else {
      EXPECT_EQ("last night's\r\n", dir.Read("target/KORVEL"));
    }
  }
}

// A bulletin that another user made first in a sticky directory that
// group or others may write (/tmp, a shared upload directory): writing
// into it would leave what the players read in that user's hands. Such a
// file, or FIFO, is refused with 5 when it belongs neither to the
// effective user nor to the directory's owner, with the line a refusal by
// the kernel's protected_regular = 2 gives, whatever the machine's
// setting; the file keeps its bytes and the other bulletin is not made.
// Elsewhere, and for the files of those two users, the run goes on.
TEST(SquattedBulletin, ARefusedFileInAStickyDirectoryOthersMayWrite) {
  if (!RunningAsRoot()) GTEST_SKIP() << "files of other users need root";
  auto [plain, ansi] = Reference();
  const uid_t Third = 65533;
  enum class Squat : uint8_t { File, Fifo, FifoRead };
  struct Case {
    const char* label;
    mode_t dirMode;
    uid_t dirOwner;
    uid_t fileOwner;
    Squat squat;
    bool asNobody;
    const char* squatted;  // which bulletin is there first
    bool refused;
  } cases[] = {
      {"sticky 1777, another user's", 01777, 0, OtherUser, Squat::File, false,
       "KORVEL", true},
      {"sticky 1770, another user's", 01770, 0, OtherUser, Squat::File, false,
       "KORVEL", true},
      {"sticky 1777, ANSI bulletin", 01777, 0, OtherUser, Squat::File, false,
       "KORVELG", true},
      {"sticky 1777, a FIFO", 01777, 0, OtherUser, Squat::Fifo, false, "KORVEL",
       true},
      {"sticky 1777, a FIFO with a reader", 01777, 0, OtherUser,
       Squat::FifoRead, false, "KORVEL", true},
      {"sticky 1777, a third user's, as nobody", 01777, 0, Third, Squat::File,
       true, "KORVEL", true},
      {"sticky 1777, the directory owner's", 01777, Third, Third, Squat::File,
       false, "KORVEL", false},
      {"sticky 1777, nobody's own, as nobody", 01777, 0, NobodyUser,
       Squat::File, true, "KORVEL", false},
      {"not sticky, 0777", 0777, 0, OtherUser, Squat::File, false, "KORVEL",
       false},
      {"sticky 1755, only its owner writes", 01755, 0, OtherUser, Squat::File,
       false, "KORVEL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameDir dir;
    WriteInputs(dir);
    std::string out = dir.path() + "/out";
    ASSERT_EQ(0, mkdir(out.c_str(), 0755));
    bool plainSquatted = std::string(c.squatted) == "KORVEL";
    if (!plainSquatted) dir.Write("out/KORVEL", "last night's\r\n");
    std::string squatted = dir.path() + "/out/" + c.squatted;
    int reader = -1;
    if (c.squat == Squat::File) {
      dir.Write(std::string("out/") + c.squatted, "a squatter's\r\n");
    } else {
      ASSERT_EQ(0, mkfifo(squatted.c_str(), 0666));
      if (c.squat == Squat::FifoRead) {
        reader = open(squatted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_LE(0, reader);
      }
    }
    GiveToNobody(dir.path());
    ASSERT_EQ(0, chown(out.c_str(), c.dirOwner, c.dirOwner));
    ASSERT_EQ(0, chmod(out.c_str(), c.dirMode));
    if (!plainSquatted) {
      ASSERT_EQ(0, chown((out + "/KORVEL").c_str(), 0, 0));
    }
    ASSERT_EQ(0, lchown(squatted.c_str(), c.fileOwner, c.fileOwner));
    // As a squatter leaves it: anyone may write it, so only the rule stops
    // a run of another user.
    ASSERT_EQ(0, chmod(squatted.c_str(), 0666));
    RunOptions options;
    options.asNobody = c.asNobody;
    RunResult r = dir.Run({Config, "out/KORVEL", "out/KORVELG"}, options);
    if (c.refused) {
      EXPECT_EQ(5, r.status);
      EXPECT_EQ(ScanningWinners + "Runtime error 005 at 0201:0001.\r\n",
                r.console);
      EXPECT_EQ(std::string("korvel: cannot create the bulletin out/") +
                    c.squatted +
                    ": Permission denied (choose another bulletin name, or a "
                    "directory korvel may write in)\n",
                r.errors);
      if (c.squat == Squat::File) {
        EXPECT_EQ("a squatter's\r\n",
                  dir.Read(std::string("out/") + c.squatted));
      }
      if (plainSquatted) {
        EXPECT_FALSE(dir.Exists("out/KORVELG"));
      } else {
        EXPECT_EQ("last night's\r\n", dir.Read("out/KORVEL"));
      }
    } else {
      EXPECT_EQ(0, r.status) << r.console << r.errors;
      EXPECT_EQ(plain, dir.Read("out/KORVEL"));
      EXPECT_EQ(ansi, dir.Read("out/KORVELG"));
    }
    if (reader >= 0) {
      char byte;
      EXPECT_GE(0, read(reader, &byte, 1));  // not a byte reached it
      close(reader);
    }
  }
}
