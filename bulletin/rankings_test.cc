// bulletin/rankings_test.cc
#include "bulletin/rankings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(RankTitle, NamedRanks) {
  const char* const titles[] = {"Civilian",
                                "Private",
                                "Private First Class",
                                "Lance Corporal",
                                "Corporal",
                                "Sergeant",
                                "Staff Sergeant",
                                "Sergeant First Class",
                                "Master Sergeant",
                                "Sergeant Major",
                                "Second Lieutenant",
                                "First Lieutenant",
                                "Captain",
                                "Major",
                                "Lieutenant Colonel",
                                "Colonel",
                                "(1 Star) Brigadier General",
                                "(2 Star) Major General",
                                "(3 Star) Lieutenant General",
                                "(4 Star) General"};
  for (int16_t r = 0; r <= 19; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(titles[r], RankTitle(r));
  }
}

// Every other rank counts its stars as r - 15 in 16 bits, so the most
// negative ranks wrap to large positive star counts.
TEST(RankTitle, StarGenerals) {
  struct Case {
    int16_t r;
    const char* title;
  } cases[] = {
      {20, "(5 Star) General"},          {25, "(10 Star) General"},
      {-1, "(-16 Star) General"},        {-2, "(-17 Star) General"},
      {-32753, "(-32768 Star) General"}, {-32754, "(32767 Star) General"},
      {-32768, "(32753 Star) General"},  {32767, "(32752 Star) General"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    EXPECT_EQ(c.title, RankTitle(c.r));
  }
}
