// tests/as_nobody_test.cc
#include "tests/as_nobody.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/temp_files.h"

using namespace korvel_test;

TEST(RunAsNobody, ChildHoldsNoRightsOfRoot) {
  const bool root = RunningAsRoot();
  const uid_t user = root ? NobodyUser : getuid();
  const gid_t group = root ? NobodyGroup : getgid();
  // Each id that is wrong sets a bit of the status.
  int wrong = RunAsNobody([&] {
    uid_t ru, eu, su;
    gid_t rg, eg, sg;
    if (getresuid(&ru, &eu, &su) != 0 || getresgid(&rg, &eg, &sg) != 0)
      return 64;
    int bits = 0;
    if (ru != user || eu != user || su != user) bits |= 1;
    if (rg != group || eg != group || sg != group) bits |= 2;
    return bits;
  });
  EXPECT_EQ(0, wrong);
}

TEST(RunAsNobody, DropsTheSupplementaryGroupsOfRoot) {
  if (!RunningAsRoot()) GTEST_SKIP() << "only root may hold others' groups";
  // Groups such as disk (6) would still open files of that group. Root
  // often holds none, so a child of the test takes two first.
  pid_t child = fork();
  ASSERT_LE(0, child);
  if (child == 0) {
    const gid_t groups[] = {0, 6};
    if (setgroups(2, groups) != 0) _exit(100);
    _exit(RunAsNobody([] { return getgroups(0, nullptr); }));
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));  // the number of groups nobody holds
}

TEST(RunAsNobody, GivesHowTheChildEnded) {
  EXPECT_EQ(0, RunAsNobody([] { return 0; }));
  EXPECT_EQ(7, RunAsNobody([] { return 7; }));
  EXPECT_EQ(5, RunAsNobody([]() -> int { _exit(5); }));
  EXPECT_EQ(128 + SIGKILL, RunAsNobody([]() -> int {
              raise(SIGKILL);
              return 0;
            }));
}

TEST(NobodyReaches, OnlyThroughDirectoriesNobodyMaySearch) {
  TempDir dir;
  const std::string file = dir.File("f", "x", 0000);
  GiveToNobody(dir.path);
  // The file's own mode does not matter, the directory's does.
  struct Case {
    mode_t dirMode;
    bool reached;
  } cases[] = {{0700, true}, {0711, true}, {0600, false}, {0000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirMode);
    ASSERT_EQ(0, chmod(dir.path.c_str(), c.dirMode));
    EXPECT_EQ(c.reached, NobodyReaches(file));
  }
  // Root's own directory of mode 0700 is out of nobody's reach.
  if (RunningAsRoot()) {
    TempDir own;
    EXPECT_FALSE(NobodyReaches(own.File("f", "x")));
  }
}
