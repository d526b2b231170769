// tests/e2e/rankings_test.cc: the bulletin header and the ranking table,
// end to end. The game directories hold no BVX*.DAT, so both bulletins end
// with the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/expected_bulletin.h"
#include "tests/e2e/game_dir.h"

using namespace korvel_test;

namespace {

struct Row {
  std::string name;
  std::string points;
  std::string title;
};

std::string PlainRow(const Row& row) {
  return Pad(row.name, 24) + Bar + Pad(row.points, 6) + Bar + row.title;
}

std::string AnsiRow(const Row& row) {
  return RankRow + Pad(row.name, 24) + Frame + Bar + RankRow +
         Pad(row.points, 6) + Frame + Bar + RankRow + row.title;
}

std::vector<std::string> Join(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The lines of a bulletin, each of which must end with CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "bytes after the last CR LF";
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct Outcome {
  RunResult run;
  std::string plain;
  std::string ansi;
};

// korvel BVX07.CFG in a directory holding the configuration and the
// winners file; the run must leave both as they were.
Outcome RunRankings(const std::string& config, const std::string& winners) {
  GameDir dir;
  dir.Write("BVX07.CFG", config);
  dir.Write("WINNERS.BVX", winners);
  Outcome outcome;
  outcome.run = dir.Run({"BVX07.CFG"});
  outcome.plain = dir.Read("KORVEL");
  outcome.ansi = dir.Read("KORVELG");
  EXPECT_EQ(config, dir.Read("BVX07.CFG"));
  EXPECT_EQ(winners, dir.Read("WINNERS.BVX"));
  return outcome;
}

// A successful run of these records at 24 hours and 100 points per rank,
// compared with the header and these rows.
void ExpectTable(const std::string& pointsPerRank, const std::string& winners,
                 const std::vector<Row>& rows) {
  Outcome got = RunRankings(ConfigFile("24", pointsPerRank), winners);
  EXPECT_EQ(0, got.run.status);
  EXPECT_EQ(Finished, got.run.console);
  std::vector<std::string> plain, ansi;
  for (const Row& row : rows) {
    plain.push_back(PlainRow(row));
    ansi.push_back(AnsiRow(row));
  }
  EXPECT_EQ(CrLfLines(Join(PlainHeader("24"), plain)), got.plain);
  EXPECT_EQ(CrLfLines(Join(AnsiHeader("24"), ansi)), got.ansi);
}

}  // namespace

TEST(RankingTable, HeaderAndOneWinnerRowInBothBulletins) {
  Outcome got = RunRankings(ConfigFile("24", "100"), "250\r\nDagny Holm\r\n");
  ASSERT_EQ(0, got.run.status);
  EXPECT_EQ(Finished, got.run.console);

  const std::string plainRow =
      "              Dagny Holm\xB3   250\xB3Private First Class\r\n";
  EXPECT_EQ(53u, plainRow.size());
  const std::string ansiRow =
      "\x1b[1;36;40m              Dagny Holm"
      "\x1b[1;37;40m\xB3\x1b[1;36;40m   250"
      "\x1b[1;37;40m\xB3\x1b[1;36;40mPrivate First Class\r\n";
  EXPECT_EQ(101u + 2, ansiRow.size());

  const std::string rule79 = Rule(79);
  const std::string rankings = Rule(33) + "[ RANKINGS ]" + Rule(34);
  EXPECT_EQ(79u, rankings.size());
  EXPECT_EQ(
      "                          Brevaxis Ranker v.1.01\r\n"
      "                           Written and Developed by\r\n"
      "                      Vantrell of Quorish\r\n"
      "\r\n"
      "Minimum amount of hours between turns : 24\r\n"
      "\r\n" +
          rankings +
          "\r\n"
          "Player Name              Points Rank\r\n" +
          rule79 + "\r\n" + plainRow,
      got.plain);
  EXPECT_EQ(
      "\x1b[0;36;40m                          Brevaxis Ranker v.1.01\r\n"
      "                           Written and Developed by\r\n"
      "                      Vantrell of Quorish\r\n"
      "\r\n"
      "\x1b[1;35;40mMinimum amount of hours between turns : "
      "\x1b[1;33;40m24\r\n"
      "\r\n"
      "\x1b[1;37;40m" +
          rankings +
          "\r\n"
          "\x1b[1;31;40mPlayer Name              Points Rank\r\n"
          "\x1b[1;37;40m" +
          rule79 + "\r\n" + ansiRow,
      got.ansi);

  // The credit lines carry no colour code: they show in the title's.
  std::vector<std::string> plain = Lines(got.plain), ansi = Lines(got.ansi);
  ASSERT_GE(plain.size(), 3u);
  ASSERT_GE(ansi.size(), 3u);
  for (size_t i : {1, 2}) {
    EXPECT_EQ(plain[i], ansi[i]);
    EXPECT_EQ(std::string::npos, ansi[i].find('\x1b'));
  }
}

// The loop writes a row before it tests for the end, and stops at byte 26.
TEST(RankingTable, ShapesOfTheWinnersFile) {
  const Row dagny{"Dagny Holm", "250", "Private First Class"};
  const Row empty{"", "", "Civilian"};
  struct Case {
    const char* label;
    std::string winners;
    std::vector<Row> rows;
  } cases[] = {
      {"empty file", "", {empty}},
      {"odd number of lines",
       "250\r\nDagny Holm\r\n1999\r\n",
       {dagny, {"", "1999", "(4 Star) General"}}},
      {"an empty line after the last record",
       "250\r\nDagny Holm\r\n\r\n",
       {dagny, empty}},
      {"byte 26 right after the last record",
       "250\r\nDagny Holm\r\n\x1a"
       "700\r\nHidden\r\n",
       {dagny}},
      {"last line without a line end", "250\r\nDagny Holm", {dagny}},
      {"several records",
       "250\r\nDagny Holm\r\n1500\r\nEsko Rautio\r\n",
       {dagny, {"Esko Rautio", "1500", "Colonel"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectTable("100", c.winners, c.rows);
  }
}

// The points field shows the line as read; the rank comes from TextToInt
// of it, divided by the points per rank toward zero.
TEST(RankingTable, PointsTextAndTitle) {
  struct Case {
    const char* pointsPerRank;
    const char* points;
    const char* title;
  } cases[] = {
      {"100", "1999", "(4 Star) General"},
      {"100", "2000", "(5 Star) General"},
      {"100", "-150", "(-16 Star) General"},
      {"100", "-50", "Civilian"},  // toward zero, not down
      {"-100", "250", "(-17 Star) General"},
      {"-100", "-250", "Private First Class"},
      // Leading blanks still give the number and are shown; the field is
      // wider than 6 and moves the title.
      {"100", "     1500", "Colonel"},
      {"100", "40000", "(-270 Star) General"},  // ranked from -25536
      {"100", "abc", "Civilian"},
      {"100", "1200 ", "Civilian"},  // a trailing blank: not a number
      {"1", "-32768", "(32753 Star) General"},  // stars wrap in 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pointsPerRank) + " per rank, points \"" +
                 c.points + "\"");
    ExpectTable(c.pointsPerRank, std::string(c.points) + "\r\nDagny Holm\r\n",
                {{"Dagny Holm", c.points, c.title}});
  }
}

// A text is a short string: the name is read to 255 bytes, the plain row
// is cut to 255 bytes and the ANSI row to 255 bytes with its colour codes.
TEST(RankingTable, LongRowsAreCut) {
  const std::string title = "Private First Class";
  struct Case {
    const char* label;
    std::string name;
    std::string plain;
    std::string ansi;
  } cases[] = {
      {"plain row of 205 bytes: both whole", std::string(178, 'n'),
       PlainRow({std::string(178, 'n'), "250", title}),
       AnsiRow({std::string(178, 'n'), "250", title})},
      {"plain row of 206 bytes: the ANSI row loses one byte",
       std::string(179, 'n'), PlainRow({std::string(179, 'n'), "250", title}),
       AnsiRow({std::string(179, 'n'), "250", "Private First Clas"})},
      {"plain row of 207 bytes: the ANSI row loses two bytes",
       std::string(180, 'n'), PlainRow({std::string(180, 'n'), "250", title}),
       AnsiRow({std::string(180, 'n'), "250", "Private First Cla"})},
      {"name of 250 bytes", std::string(250, 'n'),
       std::string(250, 'n') + Bar + "   2", RankRow + std::string(245, 'n')},
      {"name line of 300 bytes: read to 255",
       std::string(200, 'a') + std::string(100, 'b'),
       std::string(200, 'a') + std::string(55, 'b'),
       RankRow + std::string(200, 'a') + std::string(45, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_LE(c.plain.size(), 255u);
    ASSERT_LE(c.ansi.size(), 255u);
    // The record after the long one is read from its own lines.
    Outcome got = RunRankings(ConfigFile("24", "100"),
                              "250\r\n" + c.name + "\r\n1500\r\nBo\r\n");
    EXPECT_EQ(0, got.run.status);
    const Row bo{"Bo", "1500", "Colonel"};
    EXPECT_EQ(CrLfLines(Join(PlainHeader("24"), {c.plain, PlainRow(bo)})),
              got.plain);
    EXPECT_EQ(CrLfLines(Join(AnsiHeader("24"), {c.ansi, AnsiRow(bo)})),
              got.ansi);
  }
}

TEST(BulletinHeader, MinimumHoursLine) {
  struct Case {
    const char* line6;
    const char* shown;
  } cases[] = {{"24", "24"}, {"0", "0"}, {"-5", "-5"}, {"123456", "-7616"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line6);
    Outcome got = RunRankings(ConfigFile(c.line6, "100"), "250\r\nBo\r\n");
    EXPECT_EQ(0, got.run.status);
    std::vector<std::string> plain = Lines(got.plain), ansi = Lines(got.ansi);
    ASSERT_GE(plain.size(), 5u);
    ASSERT_GE(ansi.size(), 5u);
    EXPECT_EQ(std::string("Minimum amount of hours between turns : ") + c.shown,
              plain[4]);
    EXPECT_EQ(
        Label + "Minimum amount of hours between turns : " + Value + c.shown,
        ansi[4]);
  }
}

// A division by zero, or a quotient beyond 16 bits, ends the run with 200
// after the record is read and before its row: the header and the rows
// before it are in both bulletins, so the operator sees where it stopped.
TEST(RankingTable, DivisionFailureLeavesTheHeader) {
  const std::string winners = "250\r\nDagny Holm\r\n1999\r\nBo\r\n";
  struct Case {
    const char* label;
    std::string config;
    std::string winners;
    std::string hours;
    std::vector<Row> rows;
  } cases[] = {
      {"line 29 holds 0", ConfigFile("24", "0"), winners, "24", {}},
      {"line 29 has no value", ConfigFile("24", ""), winners, "24", {}},
      {"the file has no line 29",
       CrLfLines({"1", "2", "3", "4", "5"}),
       winners,
       "0",
       {}},
      {"-32768 by -1",
       ConfigFile("24", "-1"),
       "250\r\nDagny Holm\r\n-32768\r\nBo\r\n1\r\nCy\r\n",
       "24",
       {{"Dagny Holm", "250", "(-265 Star) General"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome got = RunRankings(c.config, c.winners);
    EXPECT_EQ(200, got.run.status);
    ASSERT_EQ(ScanningWinners,
              got.run.console.substr(0, ScanningWinners.size()));
    EXPECT_TRUE(
        IsFailureMessage(got.run.console.substr(ScanningWinners.size()), 200))
        << got.run.console;
    std::vector<std::string> plain, ansi;
    for (const Row& row : c.rows) {
      plain.push_back(PlainRow(row));
      ansi.push_back(AnsiRow(row));
    }
    EXPECT_EQ(CrLfLines(Join(PlainHeader(c.hours), plain)), got.plain);
    EXPECT_EQ(CrLfLines(Join(AnsiHeader(c.hours), ansi)), got.ansi);
  }
}

// The winners file is opened before the bulletins are created.
TEST(RankingTable, MissingWinnersFileLeavesEarlierBulletins) {
  GameDir dir;
  dir.Write("BVX07.CFG", ConfigFile("24", "100"));
  dir.Write("KORVEL", "an earlier plain bulletin\r\n");
  dir.Write("KORVELG", "an earlier ANSI bulletin\r\n");
  auto before = dir.Snapshot();
  RunResult r = dir.Run({"BVX07.CFG"});
  EXPECT_EQ(2, r.status);
  ASSERT_EQ(ScanningWinners, r.console.substr(0, ScanningWinners.size()));
  EXPECT_TRUE(IsFailureMessage(r.console.substr(ScanningWinners.size()), 2))
      << r.console;
  EXPECT_EQ(before, dir.Snapshot());
}
