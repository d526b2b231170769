// bulletin/rankings.cc
#include "bulletin/rankings.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bulletin/bulletin_pair.h"
#include "bulletin/colour_codes.h"
#include "bulletin/text_helpers.h"
#include "run/console.h"
#include "run/diagnostics.h"
#include "run/fail_run.h"
#include "run/line_input.h"
#include "run/number_text.h"
#include "run/short_text.h"

namespace {

using namespace std::string_view_literals;

// Views of literals: a row takes its title's length without a strlen.
constexpr std::string_view Titles[] = {"Civilian"sv,
                                       "Private"sv,
                                       "Private First Class"sv,
                                       "Lance Corporal"sv,
                                       "Corporal"sv,
                                       "Sergeant"sv,
                                       "Staff Sergeant"sv,
                                       "Sergeant First Class"sv,
                                       "Master Sergeant"sv,
                                       "Sergeant Major"sv,
                                       "Second Lieutenant"sv,
                                       "First Lieutenant"sv,
                                       "Captain"sv,
                                       "Major"sv,
                                       "Lieutenant Colonel"sv,
                                       "Colonel"sv,
                                       "(1 Star) Brigadier General"sv,
                                       "(2 Star) Major General"sv,
                                       "(3 Star) Lieutenant General"sv,
                                       "(4 Star) General"sv};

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

// The title of rank r. A star general's is made once for each rank from
// 20 to 275 and kept, since a winners file repeats its ranks; the text of
// any other goes to `scratch`.
std::string_view RankTitleText(int16_t r, ShortText* scratch) {
  if (r >= 0 && r <= 19) return Titles[r];
  static std::string kept[256];
  std::string* keep = r >= 20 && r <= 275 ? &kept[r - 20] : nullptr;
  if (keep != nullptr && !keep->empty()) return *keep;
  int16_t stars = static_cast<int16_t>(r - 15);  // wraps below -32753
  scratch->clear();
  *scratch += "(";
  *scratch += IntText(stars);
  *scratch += " Star) General";
  if (keep == nullptr) return scratch->view();
  *keep = std::string(scratch->view());
  return *keep;
}

// Lays one form of a row at `at` and gives its end. The ANSI form is the
// plain one with every cell in AnsiRankRow and every bar in AnsiFrame.
template <bool Ansi>
char* LayRow(char* at, std::string_view name, std::string_view points,
             std::string_view title) {
  RowCursor row{at};
  if (Ansi) row.Add(AnsiRankRow);
  row.AddRightAligned<24>(name);
  if (Ansi) row.Add(AnsiFrame);
  row.Add(BarVertical);
  if (Ansi) row.Add(AnsiRankRow);
  row.AddRightAligned<6>(points);
  if (Ansi) row.Add(AnsiFrame);
  row.Add(BarVertical);
  if (Ansi) row.Add(AnsiRankRow);
  row.Add(title);
  return row.at;
}

// A row is laid in place in the member's buffer, cut to 255 bytes, and
// ended: the loop that runs most joins no texts. A ranking row is one text
// joined from its cells and then stored, so the cut applies to the whole
// row; a player row (game/statistics_section.cc) is written as several
// pieces, each cut on its own, so it may run longer than 255 bytes.
template <bool Ansi>
void AddRow(OutputFile& member, std::string_view name, std::string_view points,
            std::string_view title) {
  // name and points hold 255 bytes at most; the rest is far below 100.
  constexpr size_t LongestRow = ShortCapacity * 2 + 100;
  char* start = OutputRoom<LongestRow + 2>(member);
  char* end = LayRow<Ansi>(start, name, points, title);
  size_t length = KeepShort(std::string_view(start, end - start)).size();
  std::memcpy(start + length, "\r\n", 2);
  OutputCommit(member, length + 2);
}

// Where the rows come from, for the line of a failed rank division.
struct RankSource {
  const RunNames& names;
  const RunConfig& config;
  const TextInput& winners;
  uint64_t recordAt;  // the offset of the current record's points line
};

[[noreturn]] void FailRankDivision(const RankSource& source,
                                   std::string_view points) {
  const std::string& config = source.names.configName;
  if (TextToInt(source.config.pointsPerRankText) == 0)
    FailRun(200, AtRankDivision,
            ZeroPointsPerRankProblem(config, source.config.lines,
                                     source.config.pointsPerRankText));
  FailRun(200, AtRankDivision,
          RankTooLargeProblem(config, LineAt(source.winners, source.recordAt),
                              points));
}

// One row per past winner.
void WriteRankRow(BulletinPair& pair, std::string_view points,
                  std::string_view name, int16_t pointsPerRank,
                  ShortText* scratch, const RankSource& source) {
  int16_t value = TextToInt(points);
  // The quotient must fit its 16 bits: -32768 by -1 does not.
  if (pointsPerRank == 0 || (value == INT16_MIN && pointsPerRank == -1))
    FailRankDivision(source, points);
  int16_t r = static_cast<int16_t>(value / pointsPerRank);  // toward zero
  std::string_view title = RankTitleText(r, scratch);
  AddRow<false>(pair.plain, name, points, title);
  AddRow<true>(pair.ansi, name, points, title);
}

}  // namespace

std::string RankTitle(int16_t r) {
  ShortText scratch;
  return std::string(RankTitleText(r, &scratch));
}

void RankingsPhase(const RunNames& names, BulletinPair& pair) {
  RunConfig config = ReadRunConfig(names);
  int16_t pointsPerRank = TextToInt(config.pointsPerRankText);
  ConsoleLine("Scanning WINNERS.BVX.");
  TextInput winners = OpenTextInput("WINNERS.BVX", AtWinnersOpen);
  Create(pair, names);
  WriteHeader(pair, config);
  // The end test follows the row: an empty file still gives one row.
  ShortText points;
  ShortText name;
  ShortText scratch;
  RankSource source{names, config, winners, 0};
  do {
    source.recordAt = InputOffset(winners);
    ReadWholeLineInto(winners, ShortCapacity, &points);
    ReadWholeLineInto(winners, ShortCapacity, &name);
    WriteRankRow(pair, points.view(), name.view(), pointsPerRank, &scratch,
                 source);
  } while (!AtFileEnd(winners));
  CloseTextInput(winners, AtWinnersClose);
  WriteOut(pair);
}
