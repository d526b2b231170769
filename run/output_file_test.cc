// run/output_file_test.cc
#include "run/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "tests/as_nobody.h"
#include "tests/temp_files.h"

using namespace korvel_test;

namespace {

std::string AfterReopenAndAppend(const std::string& before) {
  TempFile f(before);
  OutputFile out;
  OpenOutput(out, f.name, AtBulletinReopen);
  ContinueOutput(out);
  WriteOutput(out, "NEW");
  CloseOutput(out);
  return f.Read();
}

}  // namespace

TEST(ContinueOutput, CutsBeforeTheFirstByte26AmongTheLast128) {
  std::string long26 = std::string(200, 'a') + "\x1a" + std::string(10, 'b');
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "NEW"},
      {"abc\r\n", "abc\r\nNEW"},
      {"abc\x1a", "abcNEW"},
      {"ab\x1a"
       "cd\x1a"
       "ef",
       "abNEW"},  // the first 26 among them
      {long26, std::string(200, 'a') + "NEW"},
      // A 26 before the last 128 bytes is content: it stays.
      {"x\x1a" + std::string(128, 'y'),
       "x\x1a" + std::string(128, 'y') + "NEW"},
      // The 128th byte from the end is still among them.
      {"x\x1a" + std::string(127, 'y'), "xNEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.size());
    EXPECT_EQ(c.after, AfterReopenAndAppend(c.before));
  }
}

TEST(OpenOutput, CreatesAMissingFileAndEmptiesNoFile) {
  TempFile kept("last night's bulletin\r\n");
  OutputFile out;
  OpenOutput(out, kept.name, AtBulletinCreate);
  EXPECT_EQ("last night's bulletin\r\n", kept.Read());
  EmptyOutput(out, AtBulletinCreate);
  EXPECT_EQ("", kept.Read());
  CloseOutput(out);

  TempDir dir;
  std::string fresh = dir.path + "/fresh";
  OutputFile created;
  OpenOutput(created, fresh, AtBulletinCreate);
  WriteOutput(created, "x");
  CloseOutput(created);
  EXPECT_EQ("x", FileContents(fresh));
}

TEST(OpenOutput, AMissingDirectoryIsFailure3) {
  EXPECT_EXIT(
      {
        OutputFile out;
        OpenOutput(out, "/tmp/korvel-no-such-dir-here/KORVEL",
                   AtBulletinCreate);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(LockOutput, ASecondLockOfTheSameFileIsRefused) {
  TempFile f("bulletin");
  OutputFile first;
  OutputFile second;
  OpenOutput(first, f.name, AtBulletinCreate);
  OpenOutput(second, f.name, AtBulletinCreate);
  EXPECT_TRUE(LockOutput(first, AtBulletinLocked));
  EXPECT_FALSE(LockOutput(second, AtBulletinLocked));
  CloseOutput(first);
  EXPECT_TRUE(LockOutput(second, AtBulletinLocked));  // released at close
  CloseOutput(second);
  // A device is neither locked nor emptied.
  OutputFile null;
  OpenOutput(null, "/dev/null", AtBulletinCreate);
  EXPECT_TRUE(LockOutput(null, AtBulletinLocked));
  EmptyOutput(null, AtBulletinCreate);
  CloseOutput(null);
}

TEST(WriteOutput, LargeOutputReachesTheFileWhole) {
  TempFile f;
  std::string expected;
  OutputFile out;
  CreateOutput(out, f.name);
  for (int i = 0; i < 100000; ++i) {
    std::string piece = std::to_string(i) + ",";
    WriteOutput(out, piece);
    expected += piece;
    if (i % 1000 == 0) {
      // A line built in place goes between the pieces in order.
      char* room = OutputRoom<10>(out);
      room[0] = '[';
      room[1] = 'x';
      room[2] = ']';
      OutputCommit(out, 3);
      expected += "[x]";
    }
  }
  CloseOutput(out);
  EXPECT_EQ(expected, f.Read());
}

TEST(FlushOpenOutputsQuietly, WritesOutWhatTheBuffersHold) {
  TempFile f;
  OutputFile out;
  CreateOutput(out, f.name);
  WriteOutput(out, "finished line\r\n");
  EXPECT_EQ("", f.Read());  // still in the buffer
  FlushOpenOutputsQuietly();
  EXPECT_EQ("finished line\r\n", f.Read());
  CloseOutput(out);
  EXPECT_EQ("finished line\r\n", f.Read());
}

TEST(CloseOutput, AFullDiskIsFailure101) {
  EXPECT_EXIT(
      {
        OutputFile out;
        CreateOutput(out, "/dev/full");
        WriteOutput(out, "line\r\n");
        CloseOutput(out);
      },
      ::testing::ExitedWithCode(101), "");
}

TEST(ContinueOutput, AppendsToABulletinThatMayNotBeRead) {
  // Root may read any file: the append runs as nobody, the owner.
  TempFile f;
  f.Write("header\r\n");
  GiveToNobody(f.name);
  ASSERT_EQ(0, chmod(f.name.c_str(), 0200));
  ASSERT_TRUE(NobodyReaches(f.name));
  EXPECT_EQ(0, RunAsNobody([&] {
              OutputFile out;
              OpenOutput(out, f.name, AtBulletinReopen);
              ContinueOutput(out);
              WriteOutput(out, "block\r\n");
              CloseOutput(out);
              return 0;
            }));
  ASSERT_EQ(0, chmod(f.name.c_str(), 0600));
  EXPECT_EQ("header\r\nblock\r\n", f.Read());
}

namespace {

// Lays `row` in place, as the rankings do.
void AddRowInPlace(OutputFile& out, const std::string& row) {
  char* room = OutputRoom<OutputRoomLimit>(out);
  std::memcpy(room, row.data(), row.size());
  OutputCommit(out, row.size());
}

}  // namespace

TEST(OutputCommit, WritesOutWholePiecesWhenARowCrossesTheEnd) {
  // Rows of these lengths, until the bytes pass the buffer's end by up to
  // one row: the file then holds exactly one piece, the rest waits.
  for (size_t length :
       {size_t{1}, size_t{7}, size_t{612}, size_t{4096}, OutputRoomLimit}) {
    SCOPED_TRACE(length);
    TempFile f;
    OutputFile out;
    CreateOutput(out, f.name);
    std::string expected;
    for (size_t k = 0; expected.size() <= OutputBufferSize; ++k) {
      std::string row(length, static_cast<char>('a' + k % 26));
      AddRowInPlace(out, row);
      expected += row;
      if (expected.size() <= OutputBufferSize) {
        EXPECT_EQ("", f.Read());
      }
    }
    EXPECT_EQ(expected.substr(0, OutputBufferSize), f.Read());
    // Pieces written as text go on after the rows, in order.
    std::string text(OutputBufferSize + 5, 'z');
    WriteOutput(out, text);
    expected += text;
    EXPECT_EQ(expected.substr(0, 2 * OutputBufferSize), f.Read());
    CloseOutput(out);
    EXPECT_EQ(expected, f.Read());
  }
}

TEST(OutputCommit, AFullDiskFailsAtTheRowThatCrossesTheEnd) {
  // No close: the run must end at the row.
  EXPECT_EXIT(
      {
        OutputFile out;
        CreateOutput(out, "/dev/full");
        std::string row(100, 'r');
        for (size_t n = 0; n <= OutputBufferSize; n += row.size())
          AddRowInPlace(out, row);
        _exit(0);
      },
      ::testing::ExitedWithCode(101), "");
}

namespace {

// Bytes of the blocks that a file holds beyond those its size needs.
long long HeldPastEnd(const std::string& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return -1;
  long long needed = (st.st_size + 4095) / 4096 * 4096;
  return static_cast<long long>(st.st_blocks) * 512 - needed;
}

}  // namespace

TEST(AllocateAhead, SpaceHeldWhileWritingIsGivenBackWithEveryByte) {
  // 17 pieces and a line more: past 4 MiB the file takes whole steps, so
  // the last pieces are written out into space held well past the end.
  // Each way of letting the file go leaves no space past its end, and the
  // bytes as written.
  const size_t pieces = 17 * OutputBufferSize;
  const std::string bytes(pieces + 10, 'k');
  enum class End { Close, Destroy, Release };
  struct Case {
    const char* what;
    End end;
    size_t kept;  // bytes in the file afterwards
  } cases[] = {
      {"close", End::Close, bytes.size() + 2},
      {"destroy", End::Destroy, pieces},
      {"release", End::Release, pieces},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f("old bytes");
    std::optional<OutputFile> out;
    out.emplace();
    CreateOutput(*out, f.name);
    WriteOutput(*out, bytes);
    WriteOutput(*out, "\r\n");
    if (HeldPastEnd(f.name) < AllocateStep / 2)
      GTEST_SKIP() << "the file system under /tmp holds no space ahead";
    switch (c.end) {
      case End::Close:
        CloseOutput(*out);
        break;
      case End::Destroy:
        out.reset();
        break;
      case End::Release:
        ReleaseHeldSpace();
        break;
    }
    long long held = HeldPastEnd(f.name);
    EXPECT_LE(0, held);
    EXPECT_GT(1 << 20, held);
    // Compared whole, not shown: megabytes of 'k' say nothing.
    std::string expected = bytes + "\r\n";
    std::string now = f.Read();
    EXPECT_EQ(c.kept, now.size());
    EXPECT_TRUE(expected.compare(0, c.kept, now) == 0);
    if (c.end == End::Release) {
      CloseOutput(*out);
      EXPECT_TRUE(expected == f.Read());
    }
  }
}

TEST(AllocateAhead, AFailedAllocationIsGivenBackAtOnce) {
  // On ext4 of 16 MB (under 10 MiB free) the step taken at 4 MiB fits and
  // the one at 8 MiB does not: ext4 keeps the part it got, which the file
  // gives back at once, and the file goes on without space ahead.
  TempDir mountPoint;
  SmallFileSystem fs("ext4", 16, mountPoint.path);
  if (!fs.mounted) GTEST_SKIP() << "no ext4 mount (needs root)";
  struct statvfs free;
  ASSERT_EQ(0, statvfs(mountPoint.path.c_str(), &free));
  unsigned long long room =
      static_cast<unsigned long long>(free.f_bavail) * free.f_frsize;
  ASSERT_LT(9ull << 20, room);
  ASSERT_GT(12ull << 20, room);
  std::string file = mountPoint.path + "/bulletin";
  OutputFile out;
  CreateOutput(out, file);
  const std::string piece(OutputBufferSize, 'p');
  for (int k = 0; k < 33; ++k) WriteOutput(out, piece);
  WriteOutput(out, "\r\n");  // the 33rd piece goes out: 8.25 MiB
  long long held = HeldPastEnd(file);
  EXPECT_LE(0, held);
  EXPECT_GT(1 << 20, held);
  for (int k = 0; k < 4; ++k) WriteOutput(out, piece);
  CloseOutput(out);
  EXPECT_EQ(37 * OutputBufferSize + 2, FileContents(file).size());
}

TEST(AllocateAhead, StoppedForTheRunNoFileTakesMore) {
  // In a child of its own: the stop holds for the rest of its process.
  TempFile f;
  EXPECT_EXIT(
      {
        OutputFile out;
        CreateOutput(out, f.name);
        const std::string piece(OutputBufferSize, 's');
        for (int k = 0; k < 18; ++k) WriteOutput(out, piece);
        if (HeldPastEnd(f.name) < AllocateStep / 2) _exit(77);  // none held
        StopAllocatingAhead();
        bool released = HeldPastEnd(f.name) < (1 << 20);
        for (int k = 0; k < 18; ++k) WriteOutput(out, piece);
        bool noneTaken = HeldPastEnd(f.name) < (1 << 20);
        CloseOutput(out);
        _exit(released && noneTaken ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
