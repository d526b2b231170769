// publish/job_signals_test.cc
#include "publish/job_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

WaitBounds Only(int ms) {
  WaitBounds bounds;
  bounds.signals = false;
  bounds.deadline = false;
  bounds.ms = ms;
  return bounds;
}

// A ready descriptor ends the wait with its revents; an idle one at the
// wait's own bound, at once for 0; -1 entries are passed over.
TEST(WaitForJob, ReadyOrTime) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  struct pollfd p[2] = {{-1, POLLIN, 0}, {fds[0], POLLIN, 0}};
  EXPECT_EQ(Waited::Time, WaitForJob(p, 2, Only(0)));
  EXPECT_EQ(Waited::Time, WaitForJob(p, 2, Only(30)));
  ASSERT_EQ(1, write(fds[1], "x", 1));
  EXPECT_EQ(Waited::Ready, WaitForJob(p, 2, Only(-1)));
  EXPECT_EQ(0, p[0].revents);
  EXPECT_EQ(POLLIN, p[1].revents);
  EXPECT_EQ(Waited::Time, WaitForJob(nullptr, 0, Only(0)));
  close(fds[0]);
  close(fds[1]);
}

// The clock of this process was never started: its deadline has passed,
// and it comes before a ready descriptor unless the wait is blind to it.
TEST(WaitForJob, DeadlineFirst) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  ASSERT_EQ(1, write(fds[1], "x", 1));
  struct pollfd p = {fds[0], POLLIN, 0};
  WaitBounds bounds = Only(-1);
  bounds.deadline = true;
  EXPECT_EQ(Waited::Deadline, WaitForJob(&p, 1, bounds));
  EXPECT_EQ(Waited::Ready, WaitForJob(&p, 1, Only(-1)));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
