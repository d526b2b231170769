// publish/temp_files_test.cc
#include "publish/temp_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/temp_files.h"

namespace {

using korvel_test::TempDir;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

int OpenDir(const TempDir& d) {
  return open(d.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A temporary file for `last` that must be had.
::TempFile Made(int dir, const std::string& last) {
  ::TempFile f;
  if (!MakeTempFile(dir, last, &f)) std::abort();
  return f;
}

// ".KORVEL.XXXXXX", new, 0600 and the process's own, however many are made
// beside one another; removed by name with its descriptor closed.
TEST(MakeTempFile, NewDotNameOfTheProcess) {
  TempDir d;
  int dir = OpenDir(d);
  ::TempFile a = Made(dir, "KORVEL");
  ::TempFile b = Made(dir, "KORVEL");
  EXPECT_NE(a.name, b.name);
  EXPECT_EQ(".KORVEL.", a.name.substr(0, 8));
  EXPECT_EQ(14u, a.name.size());
  struct stat st;
  ASSERT_EQ(0, fstat(a.fd, &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_TRUE(StillMadeFile(a, geteuid()));
  EXPECT_FALSE(StillMadeFile(a, geteuid() + 1));
  std::string name = d.path + "/" + a.name;
  EXPECT_TRUE(Exists(name));
  RemoveTempFile(a);
  EXPECT_EQ(-1, a.fd);
  EXPECT_FALSE(Exists(name));
  RemoveTempFile(b);
  close(dir);
}

// What another user who may write the directory can do to the name
// between its creation and its use: each is seen.
TEST(StillMadeFile, SeesEachChangeOfTheName) {
  TempDir d;
  int dir = OpenDir(d);
  const char* changes[] = {"renamed over", "second link", "removed",
                           "symbolic link"};
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    ::TempFile f = Made(dir, "KORVEL");
    std::string name = d.path + "/" + f.name;
    std::string other = d.File("other", "x");
    std::string what = change;
    if (what == "renamed over") {
      ASSERT_EQ(0, rename(other.c_str(), name.c_str()));
    } else if (what == "second link") {
      ASSERT_EQ(0, link(name.c_str(), (d.path + "/kept").c_str()));
    } else if (what == "removed") {
      ASSERT_EQ(0, unlink(name.c_str()));
    } else {
      ASSERT_EQ(0, unlink(name.c_str()));
      ASSERT_EQ(0, symlink(other.c_str(), name.c_str()));
    }
    EXPECT_FALSE(StillMadeFile(f, geteuid()));
    RemoveTempFile(f);
    unlink((d.path + "/kept").c_str());
    unlink(other.c_str());
  }
  close(dir);
}

// A file without a name stays so; a name given through /proc is seen.
TEST(MakeUnnamedFile, HasNoNameAndKeepsNone) {
  TempDir d;
  int dir = OpenDir(d);
  ::TempFile f;
  bool unnamed = false;
  ASSERT_TRUE(MakeUnnamedFile(dir, "KORVEL", &f, &unnamed));
  if (!unnamed) {
    EXPECT_EQ(".KORVEL.", f.name.substr(0, 8));
    RemoveTempFile(f);
    GTEST_SKIP() << "no O_TMPFILE on " << d.path;
  }
  EXPECT_TRUE(f.name.empty());
  EXPECT_TRUE(StillMadeFile(f, geteuid()));
  // O_EXCL: not even its owner can give it a name.
  std::string proc = "/proc/self/fd/" + std::to_string(f.fd);
  EXPECT_NE(0, linkat(AT_FDCWD, proc.c_str(), AT_FDCWD,
                      (d.path + "/named").c_str(), AT_SYMLINK_FOLLOW));
  EXPECT_TRUE(StillMadeFile(f, geteuid()));
  EXPECT_FALSE(StillMadeFile(f, geteuid() + 1));
  RemoveTempFile(f);
  close(dir);
}

// The job's end removes every name made or reported that is not in
// place, and nothing else.
TEST(RemoveAllTempFiles, RemovesWhatIsNotKept) {
  TempDir d;
  int dir = OpenDir(d);
  ::TempFile made = Made(dir, "KORVEL");
  ::TempFile placed = Made(dir, "KORVELG");
  ASSERT_EQ(0, renameat(dir, placed.name.c_str(), dir, "KORVELG"));
  KeepTempFile(placed);
  d.File(".PAGE.child1", "reported");
  d.File(".PAGE.child2", "reported, then in place");
  d.File(".PAGE.other", "never reported");
  RecordTempName(dir, ".PAGE.child1");
  RecordTempName(dir, ".PAGE.child2");
  KeepTempName(dir, ".PAGE.child2");
  RemoveAllTempFiles();
  EXPECT_FALSE(Exists(d.path + "/" + made.name));
  EXPECT_TRUE(Exists(d.path + "/KORVELG"));
  EXPECT_FALSE(Exists(d.path + "/.PAGE.child1"));
  EXPECT_TRUE(Exists(d.path + "/.PAGE.child2"));
  EXPECT_TRUE(Exists(d.path + "/.PAGE.other"));
  close(made.fd);
  close(placed.fd);
  close(dir);
}

}  // namespace
