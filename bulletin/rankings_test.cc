// bulletin/rankings_test.cc
#include "bulletin/rankings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "bulletin/bulletin_pair.h"
#include "run/output_file.h"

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

namespace {

// The bytes both bulletins' buffers hold after a line and the rows of one
// record laid one way.
std::pair<std::string, std::string> RowsLaid(const std::string& name,
                                             const std::string& points,
                                             int16_t r, bool general) {
  BulletinPair pair;
  ReserveOutput(pair.plain);
  ReserveOutput(pair.ansi);
  // A line before: a row laid short of its place would write over it.
  WriteOutput(pair.plain, "the line before\r\n");
  WriteOutput(pair.ansi, "the line before\r\n");
  AddRankRowsOneWay(pair, name, points, r, general);
  return {std::string(pair.plain.buffer.get(), pair.plain.used),
          std::string(pair.ansi.buffer.get(), pair.ansi.used)};
}

}  // namespace

TEST(RankRows, TheUsualRowsAreTheGeneralRows) {
  // Names of 0 to 26 bytes and points texts of 0 to 8 bytes about the
  // cells of 24 and 6, with named, star and unkept ranks.
  for (int r : {0, 7, 19, 20, 275, 276, -1, -32768, 32767}) {
    for (size_t n = 0; n <= 26; ++n) {
      for (size_t p = 0; p <= 8; ++p) {
        std::string name(n, 'N');
        if (n > 0) name[0] = 'A';
        std::string points = std::string("-12345678").substr(0, p);
        SCOPED_TRACE("rank " + std::to_string(r) + ", name of " +
                     std::to_string(n) + ", points \"" + points + "\"");
        ASSERT_EQ(RowsLaid(name, points, static_cast<int16_t>(r), true),
                  RowsLaid(name, points, static_cast<int16_t>(r), false));
      }
    }
  }
}
