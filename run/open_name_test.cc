// run/open_name_test.cc
#include "run/open_name.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/temp_files.h"

using namespace korvel_test;

namespace {

// The identity of the directory a descriptor holds, against a path's.
bool SameDirectory(int fd, const std::string& path) {
  struct stat a;
  struct stat b;
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct Dir {
  Dir() : fd(open(temp.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~Dir() { close(fd); }
  TempDir temp;
  int fd;
};

}  // namespace

TEST(OthersMayChange, OwnerAndWriteBits) {
  const uid_t user = 1000;
  bool sticky = false;
  {
    int fd = open("/proc/sys/fs/protected_hardlinks", O_RDONLY);
    char c = 0;
    if (fd >= 0 && read(fd, &c, 1) == 1) sticky = c == '1';
    if (fd >= 0) close(fd);
  }
  struct Case {
    uid_t owner;
    mode_t mode;
    bool others;
  } cases[] = {
      {user, 0755, false}, {0, 0755, false},    {0, 0700, false},
      {2000, 0755, true},  {user, 0775, true},  {0, 0757, true},
      {0, 01777, !sticky}, {2000, 01777, true}, {user, 01770, !sticky},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.owner) + " " + std::to_string(c.mode));
    struct stat st = {};
    st.st_uid = c.owner;
    st.st_mode = S_IFDIR | c.mode;
    EXPECT_EQ(c.others, OthersMayChange(st, user));
  }
}

// The directory and last part where a file is to be made: a link at the
// last part leads to its target's directory, missing or not.
TEST(OpenParentAt, FollowsALinkAtTheLastPart) {
  Dir top;
  TempDir store;
  ASSERT_EQ(0, mkdir((top.temp.path + "/sub").c_str(), 0755));
  ASSERT_EQ(0, symlink((store.path + "/target").c_str(),
                       (top.temp.path + "/sub/link").c_str()));
  ASSERT_EQ(0, symlink("sub", (top.temp.path + "/dirlink").c_str()));
  struct Case {
    const char* name;
    std::string dir;
    const char* last;
  } cases[] = {
      {"new", top.temp.path, "new"},
      {"sub/new", top.temp.path + "/sub", "new"},
      {"sub/link", store.path, "target"},      // dangling: made there
      {"dirlink/link", store.path, "target"},  // through a linked directory
      {"sub//./new", top.temp.path + "/sub", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string last;
    NameWalk walk;
    int fd = OpenParentAt(top.fd, c.name, &last, &walk);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_TRUE(SameDirectory(fd, c.dir));
    EXPECT_EQ(c.last, last);
    EXPECT_EQ(LinkRefusal::None, walk.refusal);
    close(fd);
  }
}

TEST(OpenParentAt, ADirectoryIsNoPlaceForAFile) {
  Dir top;
  ASSERT_EQ(0, mkdir((top.temp.path + "/sub").c_str(), 0755));
  for (const char* name : {"sub", "sub/", ".", "sub/..", "/"}) {
    SCOPED_TRACE(name);
    std::string last;
    errno = 0;
    EXPECT_EQ(-1, OpenParentAt(top.fd, name, &last, nullptr));
    EXPECT_EQ(EISDIR, errno);
  }
  std::string last;
  EXPECT_EQ(-1, OpenParentAt(top.fd, "missing/new", &last, nullptr));
  EXPECT_EQ(ENOENT, errno);
}

// Whether another user may change a directory the walk held: its start,
// each directory entered and its result. As root, false means all root's
// own.
TEST(NameWalk, TellsWhetherOthersMayChangeTheWay) {
  Dir top;
  ASSERT_EQ(0, chmod(top.temp.path.c_str(), 0755));
  ASSERT_EQ(0, mkdir((top.temp.path + "/closed").c_str(), 0755));
  ASSERT_EQ(0, mkdir((top.temp.path + "/open").c_str(), 0777));
  ASSERT_EQ(0, chmod((top.temp.path + "/open").c_str(), 0777));
  ASSERT_EQ(0, mkdir((top.temp.path + "/open/inner").c_str(), 0755));
  struct Case {
    const char* name;
    bool others;
  } cases[] = {{".", false},
               {"closed", false},
               {"open", true},
               {"open/inner", true},
               {"closed/../open/../closed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NameWalk walk;
    int fd = OpenNameAt(top.fd, c.name, O_PATH | O_DIRECTORY, &walk);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(c.others, walk.othersMayChange);
    close(fd);
  }
  // The start counts too.
  ASSERT_EQ(0, chmod(top.temp.path.c_str(), 0777));
  NameWalk walk;
  int fd = OpenNameAt(top.fd, "closed", O_PATH | O_DIRECTORY, &walk);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(walk.othersMayChange);
  close(fd);
}

// A link in a directory that another user may change is refused, whoever
// owns the link; the same link in a closed directory is followed.
TEST(OpenNameAt, RefusesALinkInAnOpenDirectory) {
  Dir top;
  TempDir store;
  std::string target = store.File("file", "x");
  for (const char* sub : {"closed", "open"}) {
    std::string dir = top.temp.path + "/" + sub;
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, symlink(target.c_str(), (dir + "/link").c_str()));
  }
  ASSERT_EQ(0, chmod((top.temp.path + "/open").c_str(), 0777));
  NameWalk walk;
  int fd = OpenNameAt(top.fd, "closed/link", O_RDONLY, &walk);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  EXPECT_EQ(LinkRefusal::None, walk.refusal);
  errno = 0;
  EXPECT_EQ(-1, OpenNameAt(top.fd, "open/link", O_RDONLY, &walk));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ(LinkRefusal::OpenDirectory, walk.refusal);
  std::string last;
  EXPECT_EQ(-1, OpenParentAt(top.fd, "open/link", &last, &walk));
  EXPECT_EQ(LinkRefusal::OpenDirectory, walk.refusal);
}
