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

// The title of a star general: every rank but 0 to 19.
void AddStarTitle(int16_t r, ShortText* text) {
  int16_t stars = static_cast<int16_t>(r - 15);  // wraps below -32753
  *text += "(";
  *text += IntText(stars);
  *text += " Star) General";
}

constexpr size_t LongestNamedTitle() {
  size_t longest = 0;
  for (std::string_view title : Titles)
    longest = title.size() > longest ? title.size() : longest;
  return longest;
}

// The titles of ranks 0 to 275, each in a slot of its own of 32 bytes, so
// that a row copies its title with one copy of fixed size. A star
// general's (20 to 275) is made when first met and kept, since a winners
// file repeats its ranks.
struct RankTitles {
  static constexpr int16_t Kept = 276;
  static constexpr size_t Slot = 32;
  // A star general's title of these ranks has 18 bytes at most.
  static_assert(LongestNamedTitle() <= Slot, "every title fills one slot");
  char text[Kept][Slot] = {};
  uint8_t size[Kept + 1] = {};  // 0 until made: no title is empty

  RankTitles() {
    for (int16_t r = 0; r <= 19; ++r) Keep(r, Titles[r]);
  }
  void Keep(int16_t r, std::string_view title) {
    std::memcpy(text[r], title.data(), title.size());
    size[r] = static_cast<uint8_t>(title.size());
  }
  // Whether rank r has its slot, which then holds its title.
  // One test: every rank beyond the slots looks at the size past them,
  // which stays 0.
  bool Has(int16_t r) const {
    uint16_t slot = static_cast<uint16_t>(r);
    return size[slot < Kept ? slot : Kept] != 0;
  }
  // The title of any rank: from its slot, made first if need be; the
  // text of one beyond 275 goes to `scratch`.
  std::string_view Of(int16_t r, ShortText* scratch) {
    if (!Has(r)) {
      scratch->clear();
      AddStarTitle(r, scratch);
      if (static_cast<uint16_t>(r) >= Kept) return scratch->view();
      Keep(r, scratch->view());
    }
    return std::string_view(text[r], size[r]);
  }
};

// The cells of a ranking row, in its plain form: the name right-aligned
// in NameCell bytes, a bar, the points right-aligned in PointsCell, a bar
// and the title. Both ways of laying a row take them from here.
constexpr size_t NameCell = 24;
constexpr size_t PointsCell = 6;
constexpr size_t PointsAt = NameCell + 1;
constexpr size_t TitleAt = PointsAt + PointsCell + 1;

// Lays one form of a row at `at` and gives its end. The ANSI form is the
// plain one with every cell in AnsiRankRow and every bar in AnsiFrame.
template <bool Ansi>
char* LayRow(char* at, std::string_view name, std::string_view points,
             std::string_view title) {
  RowCursor row{at};
  if (Ansi) row.Add(AnsiRankRow);
  row.AddRightAligned<NameCell>(name);
  if (Ansi) row.Add(AnsiFrame);
  row.Add(BarVertical);
  if (Ansi) row.Add(AnsiRankRow);
  row.AddRightAligned<PointsCell>(points);
  if (Ansi) row.Add(AnsiFrame);
  row.Add(BarVertical);
  if (Ansi) row.Add(AnsiRankRow);
  row.Add(title);
  return row.at;
}

// Room for either form of any row and its line end: name and points hold
// 255 bytes at most; the rest is far below 100.
constexpr size_t RowRoom = ShortCapacity * 2 + 100 + 2;

// A row is laid in place in the member's buffer, cut to 255 bytes, and
// ended: the loop that runs most joins no texts. A ranking row is one text
// joined from its cells and then stored, so the cut applies to the whole
// row; a player row (game/statistics_section.cc) is written as several
// pieces, each cut on its own, so it may run longer than 255 bytes.
template <bool Ansi>
void AddRow(OutputFile& member, std::string_view name, std::string_view points,
            std::string_view title) {
  char* start = OutputRoom<RowRoom>(member);
  char* end = LayRow<Ansi>(start, name, points, title);
  size_t length = KeepShort(std::string_view(start, end - start)).size();
  std::memcpy(start + length, "\r\n", 2);
  OutputCommit(member, length + 2);
}

// The usual row: a name of at most NameCell bytes and points of one to
// PointsCell digits fill their cells, and its title has a slot of
// RankTitles. Its cells then stand at fixed places, and it is shorter than
// 255 bytes in either form: each form is its frame, the blanks, bars and
// codes around the cells, with the cells and the title copied in.
struct UsualRowFrames {
  static constexpr size_t Code = sizeof AnsiRankRow - 1;
  static_assert(sizeof AnsiFrame - 1 == Code, "both codes fill one room");
  // Where the cells and the title start in the ANSI form.
  static constexpr size_t AnsiName = Code;
  static constexpr size_t AnsiPoints = 3 * Code + PointsAt;
  static constexpr size_t AnsiTitle = 5 * Code + TitleAt;
  char plain[TitleAt];
  char ansi[AnsiTitle];
  // A byte of a name cell's word is the name's where its mask byte is
  // 0xFF: the cell's bytes [k, k + 8) take masks [n + k, n + k + 8) for
  // a name of n bytes, so the last n bytes of the cell are the name's.
  unsigned char nameMasks[2 * NameCell];
  // The mask of the eight bytes from the bar before the points to the bar
  // after them, for points of p bytes: the p before the last.
  unsigned char pointsMasks[PointsCell + 1][8];

  UsualRowFrames() {
    std::memset(plain, ' ', sizeof plain);
    plain[NameCell] = BarVertical;
    plain[TitleAt - 1] = BarVertical;
    RowCursor row{ansi};
    row.Add(AnsiRankRow);
    row.Add(std::string_view(plain, NameCell));
    row.Add(AnsiFrame);
    row.Add(BarVertical);
    row.Add(AnsiRankRow);
    row.Add(std::string_view(plain + PointsAt, PointsCell));
    row.Add(AnsiFrame);
    row.Add(BarVertical);
    row.Add(AnsiRankRow);
    for (size_t i = 0; i < sizeof nameMasks; ++i)
      nameMasks[i] = i >= NameCell ? 0xFF : 0;
    for (size_t p = 0; p <= PointsCell; ++p)
      for (size_t j = 0; j < 8; ++j)
        pointsMasks[p][j] = j + p >= 7 && j < 7 ? 0xFF : 0;
  }
};

// Eight bytes: those of `text` where `mask` has 0xFF, the others of the
// word `frame`. No byte order is assumed: each word is copied from memory
// and back, and a frame word of one byte repeated is the same either way.
inline void Blend8(char* to, const char* text, const unsigned char* mask,
                   uint64_t frame) {
  uint64_t t, m;
  std::memcpy(&t, text, 8);
  std::memcpy(&m, mask, 8);
  uint64_t blended = (t & m) | (frame & ~m);
  std::memcpy(to, &blended, 8);
}
inline uint64_t WordAt(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// Lays both rows of a usual record straight from the input buffer and
// gives true, or gives false, laying nothing, when the record's row is
// not a usual one. The cells are laid a word at a time: the name's cell
// from the 24 bytes that end with the name, the points' from the 8 that
// end with the CR after them, each blended with the frame.
[[gnu::always_inline]] inline bool AddUsualRows(BulletinPair& pair,
                                                const UsualRowFrames& frames,
                                                const UsualRecord& record,
                                                int16_t pointsPerRank,
                                                const RankTitles& titles) {
  using F = UsualRowFrames;
  uint32_t p = record.firstSize;
  uint32_t n = record.secondSize;
  uint32_t digits;
  if (p - 1 >= PointsCell || n > NameCell ||
      !PlainDigits(record.first, p, &digits))
    return false;
  // As WriteRankRow divides; pointsPerRank is neither 0 nor -1 here.
  int16_t value = Low16(static_cast<int32_t>(digits));
  int16_t r = static_cast<int16_t>(value / pointsPerRank);
  if (!titles.Has(r)) return false;
  constexpr size_t PlainRoom = TitleAt + RankTitles::Slot + 2;
  constexpr size_t AnsiRoom = F::AnsiTitle + RankTitles::Slot + 2;
  static_assert(AnsiRoom <= RowRoom, "the room of any row holds it");
  static_assert(NameCell == 24 && PointsAt + PointsCell + 1 == TitleAt,
                "three words fill the name's cell and one the points'");
  const char* nameEnd = record.first + record.secondAt + n;
  char* plain = OutputRoom<PlainRoom>(pair.plain);
  constexpr uint64_t Blanks = 0x2020202020202020u;  // the name's frame
  for (size_t k = 0; k < NameCell; k += 8)
    Blend8(plain + k, nameEnd - NameCell + k, frames.nameMasks + n + k, Blanks);
  Blend8(plain + NameCell, record.first + p - 7, frames.pointsMasks[p],
         WordAt(frames.plain + NameCell));
  const char* titleSlot = titles.text[r];
  size_t titleSize = titles.size[r];
  std::memcpy(plain + TitleAt, titleSlot, RankTitles::Slot);
  std::memcpy(plain + TitleAt + titleSize, "\r\n", 2);

  char* ansi = OutputRoom<AnsiRoom>(pair.ansi);
  std::memcpy(ansi, frames.ansi, F::AnsiTitle);
  std::memcpy(ansi + F::AnsiName, plain, NameCell);
  std::memcpy(ansi + F::AnsiPoints, plain + PointsAt, PointsCell);
  std::memcpy(ansi + F::AnsiTitle, titleSlot, RankTitles::Slot);
  std::memcpy(ansi + F::AnsiTitle + titleSize, "\r\n", 2);
  OutputCommit(pair.plain, TitleAt + titleSize + 2);
  OutputCommit(pair.ansi, F::AnsiTitle + titleSize + 2);
  return true;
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

// The rows of one past winner, by the way that serves every row.
void WriteRankRow(BulletinPair& pair, std::string_view points,
                  std::string_view name, int16_t pointsPerRank,
                  RankTitles& titles, ShortText* scratch,
                  const RankSource& source) {
  int16_t value = TextToInt(points);
  // The quotient must fit its 16 bits: -32768 by -1 does not.
  if (pointsPerRank == 0 || (value == INT16_MIN && pointsPerRank == -1))
    FailRankDivision(source, points);
  int16_t r = static_cast<int16_t>(value / pointsPerRank);  // toward zero
  std::string_view title = titles.Of(r, scratch);
  AddRow<false>(pair.plain, name, points, title);
  AddRow<true>(pair.ansi, name, points, title);
}

// One row per record of `winners`, from the reading position on; the end
// test follows the row, so that an empty file still gives one. The usual
// record's rows are laid straight from the buffer unless `general`.
void AddWinnerRows(BulletinPair& pair, TextInput& winners,
                   int16_t pointsPerRank, RankSource& source, bool general) {
  RecordLines record;
  RankTitles titles;
  const UsualRowFrames frames;
  ShortText scratch;
  // A division by 0 or by -1 may fail: such rows take the general way.
  bool usual = !general && pointsPerRank != 0 && pointsPerRank != -1;
  for (;;) {
    // The usual records, on a copy of the reading position (the rows'
    // stores might otherwise be to the input's own fields), from 24 bytes
    // into the buffer on: the cells are copied in words that end with the
    // name, or with the points.
    if (usual && winners.pos >= 24) {
      const char* buffer = winners.buffer.get();
      size_t pos = winners.pos;
      UsualRecord found;
      bool ended = false;
      while (ScanUsualRecord(buffer, pos, winners.end, &found) &&
             AddUsualRows(pair, frames, found, pointsPerRank, titles)) {
        pos += found.size;
        // The scan saw more than 32 bytes in the buffer: the byte after
        // the record is there, and the end test is that byte's alone.
        ended = buffer[pos] == 26;
        if (ended) break;
      }
      winners.pos = pos;
      if (ended) break;
    }
    source.recordAt = InputOffset(winners);
    ReadRecordLines(winners, &record);
    WriteRankRow(pair, record.first, record.second, pointsPerRank, titles,
                 &scratch, source);
    if (AtFileEnd(winners)) break;
  }
}

}  // namespace

std::string RankTitle(int16_t r) {
  RankTitles titles;
  ShortText scratch;
  return std::string(titles.Of(r, &scratch));
}

void AddWinnerRowsOneWay(BulletinPair& pair, TextInput& winners,
                         int16_t pointsPerRank, bool general) {
  RunNames names;
  RunConfig config;
  RankSource source{names, config, winners, 0};
  AddWinnerRows(pair, winners, pointsPerRank, source, general);
}

void RankingsPhase(const RunNames& names, BulletinPair& pair) {
  RunConfig config = ReadRunConfig(names);
  int16_t pointsPerRank = TextToInt(config.pointsPerRankText);
  ConsoleLine("Scanning WINNERS.BVX.");
  TextInput winners =
      OpenTextInput("WINNERS.BVX", FileKind::Winners, AtWinnersOpen);
  Create(pair, names);
  WriteHeader(pair, config);
  RankSource source{names, config, winners, 0};
  AddWinnerRows(pair, winners, pointsPerRank, source, false);
  CloseTextInput(winners, AtWinnersClose);
  WriteOut(pair);
}
