// tests/e2e/game_dir_test.cc: what the harness itself promises of a run.
#include "tests/e2e/game_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

using namespace korvel_test;

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// A failure ends korvel with _exit, past the preloaded clock library's
// cleanup; its shared memory must not pile up in /dev/shm. Only this run's
// files are looked at: other tests run at the same time.
TEST(GameDirRun, FailedRunUnderAFixedDateLeavesNoSharedMemory) {
  if (!FaketimeAvailable()) GTEST_SKIP() << "the run's date needs faketime";
  GameDir dir;
  RunOptions options;
  options.today = "03/21/93";
  RunResult r = dir.Run({"NONE.CFG"}, options);
  EXPECT_EQ(2, r.status);  // no such configuration file
  ASSERT_GT(r.pid, 0);
  const std::string id = std::to_string(r.pid);
  EXPECT_FALSE(Exists("/dev/shm/faketime_shm_" + id));
  EXPECT_FALSE(Exists("/dev/shm/sem.faketime_sem_" + id));
}
