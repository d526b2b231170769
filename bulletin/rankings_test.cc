// bulletin/rankings_test.cc
#include "bulletin/rankings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "bulletin/bulletin_pair.h"
#include "run/line_input.h"
#include "run/output_file.h"
#include "tests/temp_files.h"

using namespace korvel_test;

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

// Both bulletins' buffers after a line and the rows of every record of
// `winners`, read from after its first record, laid one way.
std::pair<std::string, std::string> RowsLaid(const TempFile& winners,
                                             int16_t pointsPerRank,
                                             bool general) {
  BulletinPair pair;
  ReserveOutput(pair.plain);
  ReserveOutput(pair.ansi);
  // A line before: a row laid short of its place would write over it.
  WriteOutput(pair.plain, "the line before\r\n");
  WriteOutput(pair.ansi, "the line before\r\n");
  TextInput in = OpenTextInput(winners.name, FileKind::Winners, AtInputRead);
  RecordLines skipped;
  ReadRecordLines(in, &skipped);
  AddWinnerRowsOneWay(pair, in, pointsPerRank, general);
  return {std::string(pair.plain.buffer.get(), pair.plain.used),
          std::string(pair.ansi.buffer.get(), pair.ansi.used)};
}

constexpr size_t Fill = InputBufferSize;

}  // namespace

TEST(RankRows, TheUsualRowsAreTheGeneralRows) {
  // Names of 0 to 26 bytes and points texts of 0 to 8 bytes about the
  // cells of 24 and 6: digits, leading zeros, a sign, a blank, a letter;
  // by several points per rank, so that named, star (kept once met) and
  // unkept ranks come, and negative ones.
  std::string records;
  for (size_t n = 0; n <= 26; ++n) {
    for (size_t p = 0; p <= 8; ++p) {
      for (const char* digits :
           {"98765432", "00000123", "-1234567", " 123456", "12a45678"}) {
        std::string name(n, 'N');
        if (n > 0) name[0] = 'A';
        records += std::string(digits).substr(0, p) + "\r\n" + name + "\r\n";
      }
    }
  }
  TempFile f("skipped\r\nrecord\r\n" + records + "\x1a");
  for (int perRank : {100, 1, -7, 32767}) {
    SCOPED_TRACE(perRank);
    int16_t per = static_cast<int16_t>(perRank);
    ASSERT_EQ(RowsLaid(f, per, true), RowsLaid(f, per, false));
  }
  // Short records from the buffer's first bytes on: the cells' words
  // reach back before the record, never before the buffer (which a
  // sanitizer build would report).
  for (size_t lead = 0; lead <= 30; ++lead) {
    SCOPED_TRACE(lead);
    // Records enough after them that the usual way applies.
    f.Write(std::string(lead, '5') + "\r\n\r\n" +
            "7\r\n\r\n1\r\nA\r\n22\r\nBo\r\n7\r\n\r\n" + std::string(40, '\r') +
            "\x1a");
    ASSERT_EQ(RowsLaid(f, 1, true), RowsLaid(f, 1, false));
  }
}

TEST(RankRows, EveryRecordStartNearTheBufferEnd) {
  // A record that starts in the last 40 bytes of the buffer, with points
  // of one or six digits (of a kept rank), a name of every length up to
  // 26 and either line end, then others: the usual way must give the rows
  // of the general way. The first record's points line fills the buffer
  // up to it.
  TempFile f;
  const std::string after = "1234\r\nNext Winner\r\n7\rSeven\r\n";
  for (const char* end : {"\r\n", "\r"}) {
    for (const char* points : {"7", "000123"}) {
      for (size_t name = 0; name <= 26; ++name) {
        for (size_t start = Fill - 40; start < Fill; ++start) {
          SCOPED_TRACE(std::string("points ") + points + ", name of " +
                       std::to_string(name) + ", " + (end[1] ? "CR LF" : "CR") +
                       ", at " + std::to_string(start));
          std::string record =
              points + std::string(end) + std::string(name, 'n') + end;
          f.WriteAroundZeros("", start - 8, "\r\nskip\r\n" + record + after);
          ASSERT_EQ(RowsLaid(f, 100, true), RowsLaid(f, 100, false));
        }
      }
    }
  }
}
