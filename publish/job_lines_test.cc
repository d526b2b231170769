// publish/job_lines_test.cc
#include "publish/job_lines.h"

#include <gtest/gtest.h>

#include <string>

// With keepTab the tab stays while the other control bytes are escaped; without it the tab is too.
TEST(JobLines, EscapedLine) {
  EXPECT_EQ("a\\x1B[31m\tb\\x0D\\x7F\\xFF",
            EscapedLine("a\x1b[31m\tb\r\x7f\xff", true));
  EXPECT_EQ("a\\x09b", EscapedLine("a\tb", false));
}
