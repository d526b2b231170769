// publish/acting_user_test.cc
#include "publish/acting_user.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A user is a name, else a uid in digits with leading zeros free at any
// length; (uid_t)-1 is no user's.
TEST(LookUpUser, NameOrNumber) {
  struct Case {
    std::string user;
    bool found;
  } cases[] = {
      {"root", true},
      {"0", true},
      {std::string(30, '0'), true},
      {"4294967295", false},
      {"04294967296", false},
      {"+0", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.user + "\"");
    ActingUser user;
    std::string why;
    ASSERT_EQ(c.found, LookUpUser(c.user, &user, &why));
    if (c.found) {
      EXPECT_EQ("root", user.name);
      EXPECT_EQ(0u, user.uid);
    } else {
      EXPECT_EQ("the user " + c.user + " has no passwd entry", why);
    }
  }
}

}  // namespace
