// publish/job_lock.cc
#include "publish/job_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "publish/job_end.h"
#include "publish/job_signals.h"
#include "publish/job_status.h"
#include "publish/unit_hint.h"

const char JobLockName[] = ".korvel-publish.lock";

namespace {

// How often a held lock is tried again: a signal still ends the wait at
// once, since the signalfd is polled meanwhile.
constexpr int RetryMs = 100;

std::string UserOf(uid_t uid) {
  const struct passwd* pw = getpwuid(uid);
  return pw != nullptr ? pw->pw_name : "uid " + std::to_string(uid);
}

// When the acting user is not DIR's owner, what a refusal in DIR goes on
// to say: whose DIR is and who should act there instead ("; g belongs to
// daemon: give --user daemon, or no --user"). A job not started as root
// cannot act as another user: it is told to run as DIR's owner or as
// root. Empty when the acting user owns DIR, and for a root job's --user
// in a DIR of root's, where no other --user is known to be right.
std::string OwnerAdvice(const struct stat& d, const std::string& dirName,
                        bool rootJob) {
  if (d.st_uid == geteuid() || (rootJob && d.st_uid == 0)) return "";
  std::string owner = UserOf(d.st_uid);
  std::string advice = "; " + dirName + " belongs to " + owner;
  if (rootJob) return advice + ": give --user " + owner + ", or no --user";
  if (d.st_uid == 0) return advice + ": run the job as root";
  return advice + ": run the job as " + owner + ", or as root";
}

// The lock is a file of someone else's: most often a --user that is not
// the user who publishes in DIR, whose lock it is; or a DIR given to the
// acting user without what is in it.
[[noreturn]] void NotOwnLock(int dir, const std::string& dirName,
                             const struct stat& lock, const std::string& acting,
                             bool rootJob) {
  struct stat d;
  if (!S_ISREG(lock.st_mode) || fstat(dir, &d) != 0)
    EndJobWith(JobStatus::Refused,
               dirName + ": " + JobLockName +
                   " is not a file of the acting user's; it is not the "
                   "lock");
  std::string advice = OwnerAdvice(d, dirName, rootJob);
  // The acting user is the one to publish here: the lock, and likely the
  // game files with it, are to be given to that user; all of DIR where
  // DIR is that user's, the lock alone in root's.
  if (advice.empty())
    advice = "; give it to " + acting + " (chown " +
             (d.st_uid == geteuid() && d.st_uid != 0
                  ? "-R " + acting + " " + dirName
                  : acting + " " + dirName + "/" + JobLockName) +
             ")";
  EndJobWith(JobStatus::Refused, dirName + ": " + JobLockName + " belongs to " +
                                     UserOf(lock.st_uid) + ", not to " +
                                     acting + ", the user acting here" +
                                     advice);
}

}  // namespace

int TakeJobLock(int dir, const std::string& dirName, bool noWait,
                const std::string& acting, bool rootJob) {
  // O_NONBLOCK: a FIFO at the name must not hold the open.
  int fd = openat(dir, JobLockName,
                  O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Something is at the name that may not be opened as the lock: a
    // link, a directory, another user's file.
    int error = errno;
    struct stat st;
    if (fstatat(dir, JobLockName, &st, AT_SYMLINK_NOFOLLOW) == 0)
      NotOwnLock(dir, dirName, st, acting, rootJob);
    errno = error;
  }
  if (fd < 0) {
    int error = errno;
    // Not the user's to write: most often a --user that is not DIR's
    // owner.
    struct stat d;
    std::string advice =
        (error == EACCES || error == EPERM) && fstat(dir, &d) == 0
            ? OwnerAdvice(d, dirName, rootJob)
            : "";
    EndJobWith(JobStatus::CannotCreate,
               dirName + ": cannot make the lock " + JobLockName + ": " +
                   ErrorText(error) + ReadOnlyHint(error, dirName) + advice);
  }
  struct stat held;
  if (fstat(fd, &held) != 0)
    EndJobWith(JobStatus::CannotCreate,
               dirName + ": " + JobLockName + ": " + ErrorText(errno));
  if (!S_ISREG(held.st_mode) || held.st_uid != geteuid())
    NotOwnLock(dir, dirName, held, acting, rootJob);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK)
      EndJobWith(JobStatus::CannotCreate, dirName + ": cannot lock " +
                                              JobLockName + ": " +
                                              std::strerror(errno));
    if (noWait)
      EndJobWith(
          JobStatus::Locked,
          dirName + ": another run is publishing this directory; giving up");
    WaitBounds retry;
    retry.ms = RetryMs;
    Waited waited = WaitForJob(nullptr, 0, retry);
    if (waited == Waited::Signal) EndBySignal(TakeJobSignal());
    if (waited == Waited::Deadline)
      EndJobWith(JobStatus::Locked, dirName +
                                        ": another run held the lock for " +
                                        TimeoutText() + "; giving up");
  }
  // The name could have been renamed away and another file put there
  // between the open and the lock: a run that opened the new file would
  // then not be kept out.
  struct stat named;
  if (fstatat(dir, JobLockName, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != held.st_dev || named.st_ino != held.st_ino)
    EndJobWith(JobStatus::Refused, dirName + ": " + JobLockName +
                                       " was replaced while it was locked");
  return fd;
}
