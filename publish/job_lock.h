// publish/job_lock.h: DIR/.korvel-publish.lock, which keeps two runs for
// one directory apart.
#pragma once

#include <string>

// The lock file's name in the game directory.
extern const char JobLockName[];

// Opens the lock file in `dir` as the acting user (made 0600 when it is
// missing), locks it, waiting until the deadline unless `noWait`, and
// gives its descriptor, which holds the lock until the job ends. Ends the
// job with 75 when the lock is not free in time, 77 when the name is not
// the acting user's own regular file, 73 when it cannot be made.
// `dirName` and `acting`, the acting user's name, are for messages, and
// so is `rootJob`, whether the job was started as root (and so may be
// given --user): a refusal for the wrong user says who should act.
int TakeJobLock(int dir, const std::string& dirName, bool noWait,
                const std::string& acting, bool rootJob);
