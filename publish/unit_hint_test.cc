// publish/unit_hint_test.cc
#include "publish/unit_hint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Sets INVOCATION_ID, as systemd does for a unit's processes, for one
// test; the value before is put back.
class UnderSystemd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("INVOCATION_ID");
    hadOld = old != nullptr;
    // Copied, because a later setenv may overwrite what getenv points to. hadOld tells a variable
    // that was unset from one set to nothing.
    if (hadOld) oldValue = old;
  }
  void TearDown() override {
    if (hadOld)
      setenv("INVOCATION_ID", oldValue.c_str(), 1);
    else
      unsetenv("INVOCATION_ID");
  }
  bool hadOld = false;
  std::string oldValue;
};

TEST_F(UnderSystemd, ReadOnlyNamesTheSandboxAndItsOverride) {
  setenv("INVOCATION_ID", "0123456789abcdef0123456789abcdef", 1);
  std::string hint = ReadOnlyHint(EROFS, "/usr/local/games/set10");
  // MatchesRegex must match the whole string, so the leading space and the closing parenthesis are
  // checked too.
  EXPECT_THAT(hint, MatchesRegex(" \\(the unit's ProtectSystem= .*\\)"));
  EXPECT_THAT(hint, HasSubstr("ReadWritePaths=/usr/local/games/set10 "));
  // Holds for a real unit name and for UnitName's placeholder, so the test does not depend on the
  // cgroup it runs in.
  EXPECT_THAT(hint, MatchesRegex(".*systemctl edit [^ ]+\\.service\\)"));
}

TEST_F(UnderSystemd, OtherErrorsAndRunsElsewhereGetNoHint) {
  setenv("INVOCATION_ID", "0123456789abcdef0123456789abcdef", 1);
  // Each check fails one condition alone: first the wrong error with the variable set, then EROFS
  // without it.
  EXPECT_EQ("", ReadOnlyHint(EACCES, "/srv/set07"));
  unsetenv("INVOCATION_ID");
  EXPECT_EQ("", ReadOnlyHint(EROFS, "/srv/set07"));
}

}  // namespace
