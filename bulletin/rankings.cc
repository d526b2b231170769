// bulletin/rankings.cc
#include "bulletin/rankings.h"

#include <cstdint>
#include <string>

#include "bulletin/bulletin_pair.h"
#include "bulletin/colour_codes.h"
#include "bulletin/text_helpers.h"
#include "run/console.h"
#include "run/fail_run.h"
#include "run/line_input.h"
#include "run/number_text.h"
#include "run/short_text.h"

namespace {

const char* const Titles[] = {"Civilian",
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

void WriteHeader(BulletinPair& pair, const RunConfig& config) {
  const std::string title = "                          Brevaxis Ranker v.1.01";
  WriteLine(pair, title, AnsiTitle + title);
  // The credit lines carry no colour code of their own.
  const std::string written =
      "                           Written and Developed by";
  WriteLine(pair, written, written);
  const std::string credit = "                      Vantrell of Quorish";
  WriteLine(pair, credit, credit);
  WriteBlank(pair);
  const std::string label = "Minimum amount of hours between turns : ";
  const std::string hours = IntText(config.minTurnHours);
  WriteLine(pair, label + hours, AnsiLabel + label + AnsiValue + hours);
  WriteBlank(pair);
  const std::string rankings = RuleLine(33, BarHorizontal) + "[ RANKINGS ]" +
                               RuleLine(34, BarHorizontal);
  WriteLine(pair, rankings, AnsiFrame + rankings);
  const std::string columns = "Player Name              Points Rank";
  WriteLine(pair, columns, AnsiHeading + columns);
  const std::string rule = RuleLine(79, BarHorizontal);
  WriteLine(pair, rule, AnsiFrame + rule);
}

void WriteRankRow(BulletinPair& pair, const std::string& points,
                  const std::string& name, int16_t pointsPerRank) {
  int16_t value = TextToInt(points);
  // The quotient must fit its 16 bits: -32768 by -1 does not.
  if (pointsPerRank == 0 || (value == INT16_MIN && pointsPerRank == -1))
    FailRun(200, AtRankDivision);
  int16_t r = static_cast<int16_t>(value / pointsPerRank);  // toward zero
  std::string title = RankTitle(r);
  std::string nameField = RightAlign(name, 24, ' ');
  std::string pointsField = RightAlign(points, 6, ' ');
  WriteLine(pair,
            nameField + BarVertical + pointsField + BarVertical + title,
            AnsiRankRow + nameField + AnsiFrame + BarVertical + AnsiRankRow +
                pointsField + AnsiFrame + BarVertical + AnsiRankRow + title);
}

}  // namespace

std::string RankTitle(int16_t r) {
  if (r >= 0 && r <= 19) return Titles[r];
  int16_t stars = static_cast<int16_t>(r - 15);  // wraps below -32753
  return "(" + IntText(stars) + " Star) General";
}

void RankingsPhase(const RunNames& names) {
  RunConfig config = ReadRunConfig(names);
  int16_t pointsPerRank = TextToInt(config.pointsPerRankText);
  ConsoleLine("Scanning WINNERS.BVX.");
  TextInput winners = OpenTextInput("WINNERS.BVX", AtWinnersOpen);
  BulletinPair pair;
  Create(pair, names);
  WriteHeader(pair, config);
  // The end test follows the row: an empty file still gives one row.
  do {
    std::string points = ReadWholeLine(winners, ShortCapacity);
    std::string name = ReadWholeLine(winners, ShortCapacity);
    WriteRankRow(pair, points, name, pointsPerRank);
  } while (!AtFileEnd(winners));
  CloseTextInput(winners, AtWinnersClose);
  Close(pair);
}
