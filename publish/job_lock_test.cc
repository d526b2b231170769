// publish/job_lock_test.cc
#include "publish/job_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "publish/job_signals.h"
#include "tests/as_nobody.h"
#include "tests/temp_files.h"

namespace {

using korvel_test::GiveToNobody;
using korvel_test::NobodyUser;
using korvel_test::PartEnd;
using korvel_test::RunningAsRoot;
using korvel_test::RunPart;
using korvel_test::TempDir;

// TakeJobLock in a child, as the job takes it: under a deadline of
// `seconds`, as nobody or as the tester, in a job started as root or not.
PartEnd TakeLockIn(const std::string& path, bool noWait, int seconds = 60,
                   bool asNobody = false, bool rootJob = false) {
  return RunPart(
      [&] {
        StartJobClock(seconds);
        int dir = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        TakeJobLock(dir, path, noWait, asNobody ? "nobody" : "tester", rootJob);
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
  int fd = TakeJobLock(dir, d.path, true, "tester", false);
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

// A directory of the acting user's that it may not write: the lock cannot
// be made.
TEST(TakeJobLock, CannotBeMade) {
  TempDir d;
  GiveToNobody(d.path);
  chmod(d.path.c_str(), 0555);
  PartEnd end = TakeLockIn(d.path, false, 60, true);
  EXPECT_EQ(73, end.status);
  EXPECT_EQ("korvel-publish: " + d.path + ": cannot make the lock " +
                JobLockName + ": Permission denied\n",
            end.err);
}

// The acting user is not the one to publish in DIR, or the lock is not
// the acting user's: the line says who should act, or what to give to
// whom, in words that the job can follow (a job not started as root
// cannot be given --user).
TEST(TakeJobLock, SaysWhoShouldAct) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to give files away";
  const struct passwd* daemon = getpwnam("daemon");
  if (daemon == nullptr) GTEST_SKIP() << "no user daemon";
  const std::string lock = JobLockName;
  struct Case {
    const char* what;
    uid_t dirOwner;
    uid_t lockOwner;  // no lock when it is the directory's owner
    bool asNobody;
    bool rootJob;
    int status;
    std::string end;  // after "korvel-publish: DIR"
  } cases[] = {
      {"a --user that is not DIR's owner", daemon->pw_uid, daemon->pw_uid, true,
       true, 73,
       ": cannot make the lock " + lock +
           ": Permission denied; DIR belongs to daemon: give --user daemon, "
           "or no --user"},
      {"a job not root's in a DIR of root's", 0, 0, true, false, 73,
       ": cannot make the lock " + lock +
           ": Permission denied; DIR belongs to root: run the job as root"},
      {"a job not root's in another user's DIR", daemon->pw_uid, daemon->pw_uid,
       true, false, 73,
       ": cannot make the lock " + lock +
           ": Permission denied; DIR belongs to daemon: run the job as "
           "daemon, or as root"},
      {"a lock of root's in a DIR given to its user alone", NobodyUser, 0, true,
       true, 77,
       ": " + lock +
           " belongs to root, not to nobody, the user acting here; give it "
           "to nobody (chown -R nobody DIR)"},
      {"a lock of daemon's in root's DIR, a job not root's", 0, daemon->pw_uid,
       true, false, 77,
       ": " + lock +
           " belongs to daemon, not to nobody, the user acting here; DIR "
           "belongs to root: run the job as root"},
      {"a lock of another's in root's DIR, as root", 0, NobodyUser, false, true,
       77,
       ": " + lock +
           " belongs to nobody, not to tester, the user acting here; give it "
           "to tester (chown tester DIR/" +
           lock + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    ASSERT_EQ(0, chmod(d.path.c_str(), 0755));
    if (c.lockOwner != c.dirOwner) {
      std::string file = d.path + "/" + lock;
      int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_LE(0, fd);
      close(fd);
      ASSERT_EQ(0, chown(file.c_str(), c.lockOwner, c.lockOwner));
    }
    ASSERT_EQ(0, chown(d.path.c_str(), c.dirOwner, c.dirOwner));
    PartEnd end = TakeLockIn(d.path, true, 60, c.asNobody, c.rootJob);
    EXPECT_EQ(c.status, end.status);
    std::string want = "korvel-publish: " + d.path + c.end + "\n";
    for (size_t at; (at = want.find("DIR")) != std::string::npos;)
      want.replace(at, 3, d.path);
    EXPECT_EQ(want, end.err);
  }
}

}  // namespace
