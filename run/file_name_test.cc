// run/file_name_test.cc
#include "run/file_name.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "run/fail_run.h"
#include "tests/temp_files.h"

using namespace korvel_test;

// The cut has to come before the dot is dropped. n78 + ".x" ends in x until the cut leaves n78 +
// ".", and then the dot goes; in the other order that dot would stay. One dot at most is dropped,
// so "a.." keeps its first.
TEST(FileNameOf, CutTo79ThenOneFinalDotDropped) {
  std::string n78(78, 'n');
  struct Case {
    std::string name;
    std::string file;
  } cases[] = {
      {"KORVEL.", "KORVEL"},
      {"KORVELG.", "KORVELG"},
      {"KORVEL", "KORVEL"},
      {"a..", "a."},
      {"bulletin.txt", "bulletin.txt"},
      {"dir/name.", "dir/name"},
      {".", ""},
      {"", ""},
      {std::string(79, 'n'), std::string(79, 'n')},
      {std::string(300, 'n'), std::string(79, 'n')},
      // A dot at 80 goes with the cut; then the dot at 79 is dropped.
      {n78 + "..", n78},
      {n78 + ".x", n78},
      {n78 + "x.", n78 + "x"},
      {n78 + "...", n78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.file, FileNameOf(c.name));
  }
}

// The order of the checks decides the kind when a name is wrong in two ways: bvx010.dat has both
// other digits and other case, and is Digits because the digits are compared first.
// BVX4294967297.DAT is 2^32 + 1, which would wrap to game 1 in 32 bits; the parser stops adding
// digits at 429, the first value past 255.
TEST(ParseGameName, ExactCaseDigitsAndNumber) {
  struct Case {
    const char* name;
    GameNameKind kind;
    int number;
  } cases[] = {
      {"BVX01.DAT", GameNameKind::Exact, 1},
      {"BVX09.DAT", GameNameKind::Exact, 9},
      {"BVX10.DAT", GameNameKind::Exact, 10},
      {"BVX100.DAT", GameNameKind::Exact, 100},
      {"BVX255.DAT", GameNameKind::Exact, 255},
      {"bvx01.dat", GameNameKind::Case, 1},
      {"Bvx10.Dat", GameNameKind::Case, 10},
      {"BVX01.DAt", GameNameKind::Case, 1},
      {"BVX1.DAT", GameNameKind::Digits, 1},
      {"BVX001.DAT", GameNameKind::Digits, 1},
      {"bvx010.dat", GameNameKind::Digits, 10},
      {"BVX0100.DAT", GameNameKind::Digits, 100},
      {"BVX0.DAT", GameNameKind::Number, 0},
      {"BVX00.DAT", GameNameKind::Number, 0},
      {"BVX256.DAT", GameNameKind::Number, 0},
      // Digits past 255 stop counting, so a long run does not wrap.
      {"BVX99999999999999999999.DAT", GameNameKind::Number, 0},
      {"BVX4294967297.DAT", GameNameKind::Number, 0},
      {"BVX.DAT", GameNameKind::None, 0},
      {"BVX01.DAT~", GameNameKind::None, 0},
      {"BVX 1.DAT", GameNameKind::None, 0},
      {"BVX-1.DAT", GameNameKind::None, 0},
      {"BVX07.CFG", GameNameKind::None, 0},
      {"XBVX01.DAT", GameNameKind::None, 0},
      {"dir/BVX01.DAT", GameNameKind::None, 0},
      {"", GameNameKind::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedGameName game = ParseGameName(c.name);
    EXPECT_EQ(c.kind, game.kind);
    EXPECT_EQ(c.number, game.number);
  }
}

TEST(GameFileName, EveryNumberParsesBackExactly) {
  EXPECT_EQ("BVX01.DAT", GameFileName(1));
  EXPECT_EQ("BVX99.DAT", GameFileName(99));
  EXPECT_EQ("BVX255.DAT", GameFileName(255));
  EXPECT_EQ("07", GameNumberText(7));
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int n = 0; n <= 255; ++n) {
    SCOPED_TRACE(n);
    std::string number = (n < 10 ? "0" : "") + std::to_string(n);
    EXPECT_EQ(number, GameNumberText(static_cast<uint8_t>(n)));
    EXPECT_EQ("BVX" + number + ".DAT", GameFileName(static_cast<uint8_t>(n)));
  }
  // This starts at 1: the loop above forms BVX00.DAT for 0, but ParseGameName gives that name as
  // Number, not Exact.
  for (int n = 1; n <= 255; ++n) {
    uint8_t number = static_cast<uint8_t>(n);
    SCOPED_TRACE(n);
    ParsedGameName game = ParseGameName(GameFileName(number));
    EXPECT_EQ(GameNameKind::Exact, game.kind);
    EXPECT_EQ(number, game.number);
  }
}

// A file system that ignores case opens BVX07.DAT as bvx07.dat, so the
// listing holds game 7 for that entry too.
TEST(ListGameFiles, HoldsGameNamesInAnyCaseAndKeepsTheLookAlikes) {
  TempDir dir;
  for (const char* name : {"BVX01.DAT", "bvx07.dat", "BVX255.DAT", "BVX5.DAT",
                           "BVX256.DAT", "BVX02.DAT~", "KORVEL", "b"})
    dir.File(name, "");
  mkdir((dir.path + "/BVX03.DAT").c_str(), 0755);  // probed, then passed over
  // ListGameFiles reads ".", so the test has to move into the directory. The working directory
  // belongs to the whole process, so it is put back before any check of the listing: a failed
  // ASSERT returns at once and would leave later tests in the wrong place.
  char here[4096];
  ASSERT_NE(nullptr, getcwd(here, sizeof here));
  ASSERT_EQ(0, chdir(dir.path.c_str()));
  GameListing listing = ListGameFiles();
  ASSERT_EQ(0, chdir(here));
  struct statfs fs;
  ASSERT_EQ(0, statfs(dir.path.c_str(), &fs));
  bool local = false;
  // The types are written out again instead of asking ListsEveryName. If one were dropped there,
  // the test would fail at listing.listed rather than skip.
  const uint32_t types[] = {EXT4_SUPER_MAGIC,  XFS_SUPER_MAGIC,
                            BTRFS_SUPER_MAGIC, TMPFS_MAGIC,
                            F2FS_SUPER_MAGIC,  OVERLAYFS_SUPER_MAGIC};
  for (uint32_t type : types)
    local = local || static_cast<uint32_t>(fs.f_type) == type;
  if (!local) GTEST_SKIP() << "/tmp is on a file system that is not listed";
  ASSERT_TRUE(listing.listed);
  for (int n = 0; n <= 255; ++n) {
    SCOPED_TRACE(n);
    // Entries count by name alone, so the directory BVX03.DAT holds game 3. BVX5.DAT does not hold
    // game 5, since its digits spell another name even where case is ignored, and BVX02.DAT~ is
    // None, so it is neither held nor a look-alike.
    bool held = n == 1 || n == 3 || n == 7 || n == 255;
    EXPECT_EQ(held, listing.held[static_cast<size_t>(n)]);
    EXPECT_EQ(held, MayHoldGame(listing, static_cast<uint8_t>(n)));
  }
  std::vector<std::string> lookAlikes = listing.lookAlikes;
  // The listing keeps the order the file system gives, which is not fixed, so the names are sorted
  // first. Capitals sort before small letters, which puts bvx07.dat last. That name is held and a
  // look-alike at once.
  std::sort(lookAlikes.begin(), lookAlikes.end());
  EXPECT_EQ((std::vector<std::string>{"BVX256.DAT", "BVX5.DAT", "bvx07.dat"}),
            lookAlikes);
  EXPECT_TRUE(MayHoldGame(GameListing{}, 2));  // not listed: probe every name
}

// f_type as a 64-bit system gives it and as a 32-bit one does, where
// btrfs's and f2fs's magic numbers are negative ints.
TEST(ListsEveryName, TakesTheTypeOfAnySystem) {
  struct Case {
    // 64 bits hold both forms: btrfs's 0x9123683E as it stands, and 0xFFFFFFFF9123683E once it has
    // passed through int32_t. The low 32 bits agree, and ListsEveryName compares only those.
    int64_t type;
    bool lists;
  } cases[] = {
      {EXT4_SUPER_MAGIC, true},
      {BTRFS_SUPER_MAGIC, true},
      {static_cast<int32_t>(BTRFS_SUPER_MAGIC), true},
      {F2FS_SUPER_MAGIC, true},
      {static_cast<int32_t>(F2FS_SUPER_MAGIC), true},
      {NFS_SUPER_MAGIC, false},
      {FUSE_SUPER_MAGIC, false},
      {static_cast<int32_t>(0xFE534D42u), false},  // SMB2, sign-extended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.lists, ListsEveryName(c.type));
  }
}

// A mode without write bits is refused in one of two places: the open itself fails with EACCES for
// an ordinary user, while for root it succeeds and the mode from fstat decides. Both give
// NotWritable, so the result does not depend on who runs the test.
TEST(FileExists, OnlyAWritableFileCounts) {
  TempDir dir;
  std::string writable = dir.File("BVX01.DAT", "1\r\n");
  std::string readOnly = dir.File("BVX02.DAT", "2\r\n", 0444);
  std::string ownerReadOnly = dir.File("BVX03.DAT", "3\r\n", 0400);
  std::string noAccess = dir.File("BVX04.DAT", "4\r\n", 0000);
  mkdir((dir.path + "/BVX05.DAT").c_str(), 0755);
  // A device behind a game's name: /dev/zero would never end a line.
  symlink("/dev/zero", (dir.path + "/BVX06.DAT").c_str());
  // Opened with O_RDWR | O_NONBLOCK, a FIFO does not wait for another end; fstat then shows that
  // it is no regular file.
  mkfifo((dir.path + "/BVX07.DAT").c_str(), 0666);
  struct Case {
    std::string name;
    bool exists;
  } cases[] = {
      {writable, true},
      {writable + ".", true},  // names BVX01.DAT, without the final dot
      {dir.path + "/BVX01", false},
      {dir.path + "/missing.DAT", false},
      {dir.path + "/missing-dir/BVX01.DAT", false},
      {writable + "/BVX01.DAT", false},  // a file on the way
      // Read-only by mode counts as absent, also for root, who could
      // open it for writing.
      {readOnly, false},
      {ownerReadOnly, false},
      {noAccess, false},
      {dir.path + "/BVX05.DAT", false},  // a directory
      {dir.path + "/BVX06.DAT", false},  // a device
      {dir.path + "/BVX07.DAT", false},  // a FIFO
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.exists, FileExists(c.name));
  }
}

TEST(FileExists, ANameIsTestedByItsFirst79Characters) {
  TempDir dir;
  // Directory, slash and name come to exactly 79: a path of 20 characters takes 58 letters. The
  // path must be shorter than 78, or no letter is left and the unsigned subtraction can wrap.
  std::string name(79 - dir.path.size() - 1, 'g');
  std::string file = dir.File(name, "x");
  ASSERT_EQ(79u, file.size());
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(file + "beyond the 79th character"));
  EXPECT_TRUE(FileExists(file + "."));  // the dot at 80 goes with the cut
  // Here the name is short, so the cut leaves the dot in place and only the final-dot rule can
  // remove it.
  std::string dotted = dir.File("BVX07", "x");
  EXPECT_TRUE(FileExists(dotted + "."));
}

TEST(FileExists, CreatesChangesAndTruncatesNothing) {
  TempDir dir;
  std::string file = dir.File("BVX01.DAT", "1\r\nabc\r\n");
  std::string readOnly = dir.File("BVX02.DAT", "2\r\n", 0444);
  struct stat before;
  ASSERT_EQ(0, stat(file.c_str(), &before));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(readOnly));
  EXPECT_FALSE(FileExists(dir.path + "/BVX03.DAT"));
  EXPECT_EQ("1\r\nabc\r\n", FileContents(file));
  EXPECT_EQ("2\r\n", FileContents(readOnly));
  // The test for a missing name must not have created it.
  EXPECT_EQ("<missing>", FileContents(dir.path + "/BVX03.DAT"));
  struct stat after;
  ASSERT_EQ(0, stat(file.c_str(), &after));
  // Seconds alone would miss a write made within the same second, so the nanoseconds are compared
  // too.
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  ASSERT_EQ(0, stat(readOnly.c_str(), &after));
  EXPECT_EQ(0444u, after.st_mode & 0777);
}

// The error code is handed in and nothing is opened. The name matters for ENOENT, where its
// directory decides between 2 and 3; a name without a slash and one directly under the root are
// the edge cases of finding that directory.
TEST(OpenFailureNumber, MapsThePlatformsErrors) {
  TempDir dir;
  std::string file = dir.File("plain", "x");
  struct Case {
    int error;
    std::string name;
    int number;
  } cases[] = {
      // ENOENT is 2 when the directory is there, 3 when it is not.
      {ENOENT, dir.path + "/missing", 2},
      {ENOENT, "missing-in-the-current-directory", 2},
      {ENOENT, "/missing-at-the-root", 2},
      {ENOENT, dir.path + "/no-dir/missing", 3},
      {ENOENT, dir.path + "/no-dir/deeper/missing", 3},
      {ENOENT, file + "/missing", 3},  // the "directory" is a file
      {ENOTDIR, file + "/missing", 3},
      {EMFILE, "x", 4},
      {ENFILE, "x", 4},
      {EACCES, "x", 5},
      {EPERM, "x", 5},
      {EROFS, "x", 5},
      {EISDIR, "x", 5},
      {ENOSPC, "x", 101},
      {EDQUOT, "x", 101},
      {EIO, "x", 161},
      {EINVAL, "x", 162},
      {EBUSY, "x", 162},
      {ENXIO, "x", 162},
  };
  for (const Case& c : cases) {
    // Many cases share the name "x", so the trace needs the error code to tell them apart.
    SCOPED_TRACE(::testing::Message() << c.error << " " << c.name);
    EXPECT_EQ(c.number, OpenFailureNumber(c.error, c.name.c_str()));
  }
}

// The same EIO gives 161 for a read and 160 for a write, so a caller has to pick the function by
// direction. CloseTextInput uses the read numbers for a failed close.
TEST(ReadWriteFailureNumber, MapsThePlatformsErrors) {
  EXPECT_EQ(161, ReadFailureNumber(EIO));
  EXPECT_EQ(162, ReadFailureNumber(EINVAL));
  EXPECT_EQ(101, WriteFailureNumber(ENOSPC));
  EXPECT_EQ(101, WriteFailureNumber(EDQUOT));
  EXPECT_EQ(101, WriteFailureNumber(EFBIG));
  EXPECT_EQ(160, WriteFailureNumber(EIO));
  EXPECT_EQ(160, WriteFailureNumber(EBADF));
}
