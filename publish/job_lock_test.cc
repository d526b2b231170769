// publish/job_lock_test.cc
#include "publish/job_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "publish/job_signals.h"
#include "tests/as_nobody.h"
#include "tests/temp_files.h"

namespace {

using korvel_test::PartEnd;
using korvel_test::RunPart;
using korvel_test::TempDir;

// TakeJobLock in a child, as the job takes it: under a deadline of
// `seconds`, as `acting`.
PartEnd TakeLockIn(const std::string& path, bool noWait, int seconds = 60,
                   bool asNobody = false) {
  return RunPart(
      [&] {
        StartJobClock(seconds);
        int dir = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        TakeJobLock(dir, path, noWait, "tester");
        return 0;
      },
      asNobody);
}

// A first run makes the lock, a file of the acting user's with mode 0600,
// and holds it while it runs; the file stays for the next.
TEST(TakeJobLock, MakesAndHoldsItsOwnFile) {
  TempDir d;
  int dir = open(d.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  mode_t mask = umask(0);
  int fd = TakeJobLock(dir, d.path, true, "tester");
  umask(mask);
  struct stat st;
  ASSERT_EQ(0, lstat((d.path + "/" + JobLockName).c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(geteuid(), st.st_uid);
  int other = open((d.path + "/" + JobLockName).c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_NE(0, flock(other, LOCK_EX | LOCK_NB));
  close(fd);
  EXPECT_EQ(0, flock(other, LOCK_EX | LOCK_NB));
  close(other);
  close(dir);
}

// A lock held by another run: at once with --no-wait, else at the deadline.
TEST(TakeJobLock, HeldByAnotherRun) {
  TempDir d;
  int held = open((d.path + "/" + JobLockName).c_str(),
                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  PartEnd end = TakeLockIn(d.path, true);
  EXPECT_EQ(75, end.status);
  EXPECT_EQ("korvel-publish: " + d.path +
                ": another run is publishing this directory; giving up\n",
            end.err);
  end = TakeLockIn(d.path, false, 1);
  EXPECT_EQ(75, end.status);
  EXPECT_EQ("korvel-publish: " + d.path +
                ": another run held the lock for 1 second; giving up\n",
            end.err);
  close(held);
  EXPECT_EQ(0, TakeLockIn(d.path, true).status);
}

// Anything at the name but a regular file of the acting user's is not the
// lock, and is not waited on.
TEST(TakeJobLock, RefusesWhatIsNotItsFile) {
  const char* kinds[] = {"symbolic link", "directory", "FIFO"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    TempDir d;
    std::string lock = d.path + "/" + JobLockName;
    std::string what = kind;
    if (what == "symbolic link") {
      ASSERT_EQ(0, symlink((d.path + "/KORVEL").c_str(), lock.c_str()));
    } else if (what == "directory") {
      ASSERT_EQ(0, mkdir(lock.c_str(), 0700));
    } else {
      ASSERT_EQ(0, mkfifo(lock.c_str(), 0600));
    }
    PartEnd end = TakeLockIn(d.path, false);
    EXPECT_EQ(77, end.status);
    EXPECT_EQ("korvel-publish: " + d.path + ": " + JobLockName +
                  " is not a file of the acting user's; it is not the lock\n",
              end.err);
  }
}

// A directory the acting user may not write: the lock cannot be made.
TEST(TakeJobLock, CannotBeMade) {
  TempDir d;
  chmod(d.path.c_str(), 0555);
  PartEnd end = TakeLockIn(d.path, false, 60, true);
  EXPECT_EQ(73, end.status);
  EXPECT_EQ("korvel-publish: " + d.path + ": cannot make the lock " +
                JobLockName + ": Permission denied\n",
            end.err);
}

}  // namespace
