// game/statistics_section.cc
#include "game/statistics_section.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <string_view>

#include "bulletin/colour_codes.h"
#include "bulletin/text_helpers.h"
#include "calendar/day_number.h"
#include "calendar/turn_time.h"
#include "game/game_file.h"
#include "run/console.h"
#include "run/diagnostics.h"
#include "run/fail_run.h"
#include "run/file_name.h"
#include "run/line_input.h"
#include "run/number_text.h"
#include "run/real_text.h"
#include "run/short_text.h"

namespace {

constexpr char Heading1[] =
    "                   Game joined or  Next Turn   Army   Country Continent "
    "Commen-";
constexpr char Heading2[] =
    "Name                  Last Turn    eligible*   Total   Total    Total   "
    "dations";

// The labels of a block's label lines, each of LabelSize bytes.
constexpr size_t LabelSize = 22;
constexpr char StartLabel[] = "Game Initialized on : ";
constexpr char TypeLabel[] = "Game Type           : ";
constexpr char FortificationsLabel[] = "Fortifications      : ";
constexpr char NamesLabel[] = "Player's Names      : ";
constexpr char SetsLabel[] = "Sets turned in      : ";
constexpr char WorthLabel[] = "Next set worth      : ";
static_assert(sizeof StartLabel == LabelSize + 1 &&
                  sizeof TypeLabel == LabelSize + 1 &&
                  sizeof FortificationsLabel == LabelSize + 1 &&
                  sizeof NamesLabel == LabelSize + 1 &&
                  sizeof SetsLabel == LabelSize + 1 &&
                  sizeof WorthLabel == LabelSize + 1,
              "a label of another size");
// A label line's codes in the ANSI form, around its label.
constexpr size_t LabelCodesSize = sizeof AnsiLabel - 1 + sizeof AnsiValue - 1;

void WriteLabelLine(BulletinPair& pair, std::string_view label,
                    std::string_view value) {
  ShortText plain;
  plain += label;
  plain += value;
  ShortText ansi;
  ansi += AnsiLabel;
  ansi += label;
  ansi += AnsiValue;
  ansi += value;
  WriteLine(pair, plain.view(), ansi.view());
}

// A line in both bulletins, the ANSI one behind a colour code.
void WriteCodedLine(BulletinPair& pair, std::string_view code,
                    std::string_view text) {
  ShortText ansi;
  ansi += code;
  ansi += text;
  WriteLine(pair, text, ansi.view());
}

// A label line of a number.
void WriteNumberLine(BulletinPair& pair, std::string_view label,
                     int32_t value) {
  ShortText text;
  AddIntText(value, &text);
  WriteLabelLine(pair, label, text.view());
}

// Adds the text `from` to the fixed text `to` at `at`, in a constant
// expression, and gives its end.
template <size_t N>
constexpr size_t Join(char (&to)[N], size_t at, const char* from) {
  for (; *from != '\0'; ++from) to[at++] = *from;
  return at;
}

// Lines laid straight into a member's buffer where all of them fit with
// their line ends before its end: EndLine would lay each of them in place
// then, and write nothing out.
bool LinesFit(const OutputFile& member, size_t size) {
  return size <= OutputBufferSize - member.used;
}
char* LinesAt(OutputFile& member) { return member.buffer.get() + member.used; }

// A line end laid at `at`; gives what follows it.
char* EndAt(char* at) {
  std::memcpy(at, "\r\n", 2);
  return at + 2;
}

// The rule of game n's block: 24 bars, the title with the number, and as
// many bars as make 79 bytes, at `at` (the fixed-size fill runs as many
// bytes past its end as the number has digits).
constexpr size_t RuleSize = 79;
constexpr char RuleTitle[] = "[ Statistics for game number ";
constexpr size_t RuleTitleSize = sizeof RuleTitle - 1;
void LayGameRuleText(char* at, uint8_t n) {
  const std::string& num = GameNumberText(n);  // 2 or 3 digits
  std::memset(at, BarHorizontal, 24);
  std::memcpy(at + 24, RuleTitle, RuleTitleSize);
  char* end = at + 24 + RuleTitleSize;
  std::memcpy(end, num.data(), 3);  // a 2-digit string has its NUL there
  std::memcpy(end + num.size(), " ]", 2);
  std::memset(end + num.size() + 2, BarHorizontal, 24);
}

// The lines between the start and the first row, with their line ends,
// in one form: the headings and the rule under them.
struct TableHead {
  char bytes[320] = {};
  size_t size = 0;
};
constexpr TableHead TableHeadOf(bool ansi) {
  TableHead head;
  size_t at = 0;
  if (ansi) at = Join(head.bytes, at, AnsiHeading);
  at = Join(head.bytes, at, Heading1);
  at = Join(head.bytes, at, "\r\n");
  at = Join(head.bytes, at, Heading2);  // no colour code of its own
  at = Join(head.bytes, at, "\r\n");
  if (ansi) at = Join(head.bytes, at, AnsiFrame);
  for (int i = 0; i < 79; ++i) head.bytes[at++] = BarHorizontal;
  head.size = Join(head.bytes, at, "\r\n");
  return head;
}
constexpr TableHead PlainTableHead = TableHeadOf(false);
constexpr TableHead AnsiTableHead = TableHeadOf(true);

// Lays a label line and its line end at `at` in one form, and gives what
// follows it.
char* LayLabelLine(char* at, bool ansi, const char (&label)[LabelSize + 1],
                   std::string_view value) {
  if (ansi) {
    std::memcpy(at, AnsiLabel, sizeof AnsiLabel - 1);
    at += sizeof AnsiLabel - 1;
  }
  std::memcpy(at, label, LabelSize);
  at += LabelSize;
  if (ansi) {
    std::memcpy(at, AnsiValue, sizeof AnsiValue - 1);
    at += sizeof AnsiValue - 1;
  }
  CopyBytes(at, value.data(), value.size());
  return EndAt(at + value.size());
}

// The army share is divided first and multiplied by 100 after, each
// rounded to 40 bits. A game whose armies total 0 shows (00%) in every
// row instead of failing: a division by 0 would end the whole run and
// lose the blocks of every later game.
void AddArmyShareText(int16_t armies, int16_t totalArmies, ShortText* text) {
  if (totalArmies == 0) {
    AddShareText(0.0, text);
  } else {
    AddShareText(Mul40(Div40(armies, totalArmies), 100.0), text);
  }
}

// The row goes out as seven pieces, each a short string cut on its own,
// as it was always written; unlike a ranking row (bulletin/rankings.cc),
// which is joined first and cut as a whole, the row itself may pass 255
// bytes. Names hold 17 bytes at most and numbers a few, so no piece of a
// game's row comes near 255 bytes; the cut stays all the same, piece by
// piece, for the rule is the same for every text written.
struct PieceCursor {
  RowCursor row;
  char* piece;  // where the piece under way starts
  // Ends one of the seven pieces, which are, with the ANSI form's codes
  // in them:
  //   1. the name, right-aligned in 17;
  //   2. a bar and the last turn ("date @ time");
  //   3. a bar, the next turn and a bar;
  //   4. the army share, the armies right-aligned in 4, and a bar;
  //   5. the country share, the territories right-aligned in 2, and a bar;
  //   6. the continents right-aligned in 5, four blanks and a bar;
  //   7. the commendations, right-aligned in 4.
  void EndPiece() {
    size_t laid = static_cast<size_t>(row.at - piece);
    row.at = piece + KeepShort(std::string_view(piece, laid)).size();
    piece = row.at;
  }
};

// The ANSI form is the plain one with every cell in the row's colour and
// every bar in AnsiFrame.
template <bool Ansi>
char* LayRowForm(char* at, const PlayerRowTexts& t) {
  PieceCursor p{{at}, at};
  RowCursor& row = p.row;
  // A bar between two cells: in AnsiFrame, and the next cell's colour
  // after it.
  auto bar = [&] {
    if (Ansi) row.Add(AnsiFrame);
    row.Add(BarVertical);
    if (Ansi) row.Add(t.colour);
  };
  if (Ansi) row.Add(t.colour);
  row.AddRightAligned<17>(t.name);
  p.EndPiece();
  bar();
  row.Add(t.last.view());
  p.EndPiece();
  bar();
  row.Add(t.next.view());
  bar();
  p.EndPiece();
  row.Add(t.armyShare.view());
  row.AddRightAligned<4>(t.armies.view());
  bar();
  p.EndPiece();
  row.Add(t.countryShare.view());
  row.AddRightAligned<2>(t.territories.view());
  bar();
  p.EndPiece();
  row.AddRightAligned<5>(t.continents.view());
  if (Ansi) row.Add(AnsiFrame);
  row.Add("    ");
  row.Add(BarVertical);
  if (Ansi) row.Add(t.colour);
  p.EndPiece();
  row.AddRightAligned<4>(t.commendations.view());
  p.EndPiece();
  return row.at;
}

// A row is laid in place in the member's buffer and ended.
template <bool Ansi>
void AddPlayerRow(OutputFile& member, const PlayerRowTexts& t) {
  char* start = OutputRoom<LongestPlayerRow>(member);
  char* end = LayRowForm<Ansi>(start, t);
  std::memcpy(end, "\r\n", 2);
  OutputCommit(member, static_cast<size_t>(end - start) + 2);
}

// The row of slot i (1 to playerCount) of a game in progress: laid
// straight into both buffers where it has its usual texts, else formed
// text by text and laid piece by piece.
void WritePlayerRow(BulletinPair& pair, const GameTally& tally, uint8_t i,
                    const TextInput& in) {
  char* plain = OutputRoom<UsualRowRoom>(pair.plain);
  char* ansi = OutputRoom<UsualRowRoom>(pair.ansi);
  size_t plainSize;
  size_t ansiSize;
  if (LayUsualPlayerRow(tally, i, plain, &plainSize, ansi, &ansiSize)) {
    std::memcpy(plain + plainSize, "\r\n", 2);
    std::memcpy(ansi + ansiSize, "\r\n", 2);
    OutputCommit(pair.plain, plainSize + 2);
    OutputCommit(pair.ansi, ansiSize + 2);
    return;
  }
  // Every text of the row is formed before its first piece is written, so
  // a failure (207) leaves nothing of the row in the bulletins.
  PlayerRowTexts t;
  FormPlayerRowTexts(tally, i, in, &t);
  AddPlayerRow<false>(pair.plain, t);
  AddPlayerRow<true>(pair.ansi, t);
}

// The country cell of `territories` as AddShareText forms it, kept: a
// cell of a few bytes (CountryCellRoom at most; one past that, which no
// count gives, is empty here and formed each time).
constexpr size_t CountryCellRoom = 8;
struct CountryCell {
  char bytes[CountryCellRoom];
  uint8_t size;  // 0 until formed
};
CountryCell countryCells[256];

// Forms the cell of `territories`, apart from the copy of a kept cell.
[[gnu::noinline]] void FormCountryCell(uint8_t territories) {
  ShortText formed;
  AddShareText(Mul40(Div40(territories, 42.0), 100.0), &formed);
  CountryCell& cell = countryCells[territories];
  if (formed.view().size() > sizeof cell.bytes) return;
  std::memcpy(cell.bytes, formed.view().data(), formed.view().size());
  cell.size = static_cast<uint8_t>(formed.view().size());
}

std::string_view CountryShareCell(uint8_t territories) {
  CountryCell& cell = countryCells[territories];
  if (cell.size == 0) FormCountryCell(territories);
  return std::string_view(cell.bytes, cell.size);
}

// The codes of the ANSI form of a row in one colour, each laid by one
// fixed-size copy of its room: the colour; the joint between two cells
// (AnsiFrame, a bar, the colour); and the joint before the commendations
// (AnsiFrame, four blanks, a bar, the colour).
struct RowCodes {
  char colour[16] = {};
  char joint[32] = {};
  char lastJoint[32] = {};
  size_t colourSize = 0;
  size_t jointSize = 0;
  size_t lastJointSize = 0;
};

constexpr RowCodes CodesOf(const char* colour) {
  RowCodes codes;
  codes.colourSize = Join(codes.colour, 0, colour);
  const char bar[2] = {BarVertical, '\0'};
  size_t j = Join(codes.joint, 0, AnsiFrame);
  j = Join(codes.joint, j, bar);
  codes.jointSize = Join(codes.joint, j, colour);
  size_t l = Join(codes.lastJoint, 0, AnsiFrame);
  l = Join(codes.lastJoint, l, "    ");
  l = Join(codes.lastJoint, l, bar);
  codes.lastJointSize = Join(codes.lastJoint, l, colour);
  return codes;
}

constexpr RowCodes AliveCodes = CodesOf(AnsiAlive);
constexpr RowCodes DeadCodes = CodesOf(AnsiDead);
static_assert(sizeof AnsiAlive < 16 && sizeof AnsiDead < 16 &&
                  sizeof AnsiFrame + 4 + 1 + 15 < 32,
              "a code overruns its room");

// Lays the decimal text of v right-aligned in Width blanks, as
// RowCursor::AddRightAligned lays AddIntText's text (a wider one whole),
// by one copy of 16 bytes at `at` (Width at most 5, the text at most 10
// bytes); gives the field's end. The numbers of a usual row are never
// negative.
template <size_t Width>
char* LayNumberField(char* at, uint32_t v) {
  static_assert(Width >= 2 && Width <= 5, "a field overruns its copy");
  if (v < 100) {  // the usual counts: one or two digits within the width
    std::memset(at, ' ', 16);
    at[Width - 1] = static_cast<char>('0' + v % 10);
    if (v >= 10) at[Width - 2] = static_cast<char>('0' + v / 10);
    return at + Width;
  }
  if constexpr (Width >= 4) {
    if (v < 10000) {  // the usual armies: three or four digits in four
      std::memset(at, ' ', 16);
      std::memcpy(at + Width - 4, TwoDigits.pairs + 2 * (v / 100), 2);
      std::memcpy(at + Width - 2, TwoDigits.pairs + 2 * (v % 100), 2);
      if (v < 1000) at[Width - 4] = ' ';
      return at + Width;
    }
  }
  char digits[32];
  std::memset(digits, ' ', sizeof digits);
  char* end = digits + 16;
  size_t size = static_cast<size_t>(end - LayDigitsBefore(end, v));
  size_t width = size > Width ? size : Width;
  std::memcpy(at, end - width, 16);
  return at + width;
}

// True when both names lead to the same file.
bool SameFile(const char* a, const char* b) {
  struct stat x;
  struct stat y;
  return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

// Warns about a directory entry that looks like a game file but that no
// game number's test took.
void WarnLookAlike(const char* entry, const FileState (&found)[256]) {
  ParsedGameName game = ParseGameName(entry);
  if (game.kind == GameNameKind::None || game.kind == GameNameKind::Exact)
    return;
  std::string_view gameName;
  if (game.number != 0) {
    const std::string& name = GameFileName(game.number);
    // On a file system that ignores case, bvx01.dat is BVX01.DAT.
    if (found[game.number] != FileState::Absent &&
        SameFile(entry, name.c_str()))
      return;
    gameName = name;
  }
  DiagnosticLine(LookAlikeWarning(entry, game.kind, gameName));
}

// Warns about every name of the current directory that looks like a game
// file but that no game number's test took, after the games' own lines:
// from the listing that Create made before the bulletins were written, or,
// where it made none, from a listing now.
void WarnLookAlikes(const FileState (&found)[256], const GameListing& games) {
  if (games.listed) {
    for (const std::string& entry : games.lookAlikes)
      WarnLookAlike(entry.c_str(), found);
    return;
  }
  DIR* dir = opendir(".");
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) WarnLookAlike(entry->d_name, found);
  closedir(dir);
}

}  // namespace

size_t LayWholeShare(int16_t part, int16_t whole, char* at) {
  // The share is 100 part / whole = q + r / whole. Unless 2 r == whole, a
  // true half, it lies at least 1 / (2 whole) >= 1 / 65534 from a half,
  // while the 40-bit quotient and product, and the text's scaling to 12
  // digits, stray from it by less than 1e-8 (the share is at most 100): the
  // text then shows the nearest whole number, two digits at least, as
  // AddShareText does. A half, and a part outside 0 to whole, go the
  // general way.
  if (whole <= 0 || part < 0 || part > whole) return 0;
  int32_t hundredfold = 100 * int32_t{part};
  int32_t q = hundredfold / whole;
  int32_t r = hundredfold % whole;
  if (2 * r == whole) return 0;
  if (2 * r > whole) ++q;
  if (q == 100) {
    std::memcpy(at, "(100%)", 6);
    return 6;
  }
  const char cell[5] = {'(', static_cast<char>('0' + q / 10),
                        static_cast<char>('0' + q % 10), '%', ')'};
  std::memcpy(at, cell, 5);
  return 5;
}

std::string ShareText(Real value) {
  ShortText text;
  AddShareText(value, &text);
  return std::string(text.view());
}

void AddShareText(Real value, ShortText* text) {
  ShortText t;
  AddRealText(value, 0, &t);
  *text += '(';
  if (value < 10.0 && t.view().size() < 2) *text += '0';
  *text += t.view();
  *text += "%)";
}

void AddCountryShareText(uint8_t territories, ShortText* text) {
  std::string_view cell = CountryShareCell(territories);
  if (cell.empty()) {
    AddShareText(Mul40(Div40(territories, 42.0), 100.0), text);
  } else {
    *text += cell;
  }
}

void FormPlayerRowTexts(const GameTally& tally, uint8_t i, const TextInput& in,
                        PlayerRowTexts* t) {
  const PlayerSlot& s = tally.slots[i - 1];
  const ShownField shown{
      &in, s.lastTurnAt, {"last turn of player", i}, s.lastTurn};
  t->colour = RowColour(s);
  t->name = s.name;
  AddTurnDateText(s.lastTurn, shown, &t->last);
  t->last += " @ ";
  AddTurnTimeText(s.lastTurn, shown, &t->last);
  AddNextTurnText(s.lastTurn, s.territories >= 1, shown, &t->next);
  AddArmyShareText(s.armies, tally.totalArmies, &t->armyShare);
  AddIntText(s.armies, &t->armies);
  AddCountryShareText(s.territories, &t->countryShare);
  AddIntText(s.territories, &t->territories);
  AddIntText(s.continents, &t->continents);
  AddIntText(s.commendations, &t->commendations);
}

bool LayUsualPlayerRow(const GameTally& tally, uint8_t i, char* plain,
                       size_t* plainSize, char* ansi, size_t* ansiSize) {
  const PlayerSlot& s = tally.slots[i - 1];
  // The texts that may not have their usual form, first the pure ones:
  // nothing is asked of the clock before the row is known to be usual.
  char share[8];
  size_t shareSize = LayWholeShare(s.armies, tally.totalArmies, share);
  if (shareSize == 0) return false;
  std::string_view cell = CountryShareCell(s.territories);
  if (cell.empty()) return false;
  // The plain form: the name right-aligned in 17 (a name holds 17 bytes at
  // most), the last turn, the next turn, each behind a bar.
  char* p = plain;
  if (!LayUsualTurnTexts(s.lastTurn, s.territories >= 1, p + 18, p + 35))
    return false;
  std::string_view name = s.name.view();
  std::memset(p, ' ', 17);
  CopyBytes(p + 17 - name.size(), name.data(), name.size());
  p[17] = BarVertical;
  p[18 + UsualLastTurnSize] = BarVertical;
  p[35 + UsualNextTurnSize] = BarVertical;
  p += 44;
  std::memcpy(p, share, sizeof share);
  // The share is usual only for armies from 0 on.
  p = LayNumberField<4>(p + shareSize, static_cast<uint16_t>(s.armies));
  char* armiesEnd = p;
  *p++ = BarVertical;
  std::memcpy(p, cell.data(), CountryCellRoom);
  p = LayNumberField<2>(p + cell.size(), s.territories);
  char* territoriesEnd = p;
  *p++ = BarVertical;
  p = LayNumberField<5>(p, s.continents);
  std::memcpy(p, "    ", 4);
  p[4] = BarVertical;
  p = LayNumberField<4>(p + 5, s.commendations);
  *plainSize = static_cast<size_t>(p - plain);
  // The ANSI form: the plain one's cells, every one in the row's colour
  // and every bar in AnsiFrame. Each piece of either form has a few dozen
  // bytes, far from the 255 of a short string, so none is cut.
  const RowCodes& codes = s.territories >= 1 ? AliveCodes : DeadCodes;
  char* a = ansi;
  auto lay = [&a](const char* from, size_t room, size_t size) {
    std::memcpy(a, from, room);  // room is a constant: a fixed-size copy
    a += size;
  };
  auto joint = [&] { lay(codes.joint, 32, codes.jointSize); };
  lay(codes.colour, 16, codes.colourSize);
  lay(plain, 32, 17);
  joint();
  lay(plain + 18, 16, UsualLastTurnSize);
  joint();
  lay(plain + 35, 8, UsualNextTurnSize);
  joint();
  lay(plain + 44, 16, static_cast<size_t>(armiesEnd - (plain + 44)));
  joint();
  lay(armiesEnd + 1, 16, static_cast<size_t>(territoriesEnd - armiesEnd - 1));
  joint();
  lay(territoriesEnd + 1, 8, 5);
  lay(codes.lastJoint, 32, codes.lastJointSize);
  lay(territoriesEnd + 11, 4, 4);
  *ansiSize = static_cast<size_t>(a - ansi);
  return true;
}

char* LayPlayerRow(char* at, const PlayerRowTexts& texts, bool ansi) {
  return ansi ? LayRowForm<true>(at, texts) : LayRowForm<false>(at, texts);
}

int16_t NextSetWorth(uint8_t s) {
  if (s == 0) return 4;
  if (s <= 4) return static_cast<int16_t>(2 * s + 4);
  // The rule ends at 99 sets; past that it goes on the same way instead of
  // showing a stale value.
  return static_cast<int16_t>(5 * s - 10);
}

const char* RowColour(const PlayerSlot& slot) {
  return slot.territories >= 1 ? AnsiAlive : AnsiDead;
}

bool LayGameRule(BulletinPair& pair, uint8_t n) {
  constexpr size_t plainSize = 2 + RuleSize + 2;
  constexpr size_t ansiSize = plainSize + sizeof AnsiFrame - 1;
  if (!LinesFit(pair.plain, plainSize) || !LinesFit(pair.ansi, ansiSize))
    return false;
  char* plain = LinesAt(pair.plain);
  char* ansi = LinesAt(pair.ansi);
  LayGameRuleText(plain + 2, n);
  std::memcpy(plain, "\r\n", 2);
  EndAt(plain + 2 + RuleSize);
  std::memcpy(ansi, "\r\n", 2);
  std::memcpy(ansi + 2, AnsiFrame, sizeof AnsiFrame - 1);
  std::memcpy(ansi + 2 + sizeof AnsiFrame - 1, plain + 2, RuleSize);
  EndAt(ansi + ansiSize - 2);
  pair.plain.used += plainSize;
  pair.ansi.used += ansiSize;
  return true;
}

void WriteGameRuleLines(BulletinPair& pair, uint8_t n) {
  const std::string& num = GameNumberText(n);
  WriteBlank(pair);
  ShortText rule;
  AddRuleLine(24, BarHorizontal, &rule);
  rule += "[ Statistics for game number ";
  rule += num;
  rule += " ]";
  AddRuleLine(static_cast<uint8_t>(24 - num.size()), BarHorizontal, &rule);
  WriteCodedLine(pair, AnsiFrame, rule.view());
}

bool LayTableHead(BulletinPair& pair, std::string_view start) {
  if (start.size() != DateTextSize) return false;
  constexpr size_t plainSize =
      LabelSize + DateTextSize + 2 + PlainTableHead.size;
  constexpr size_t ansiSize =
      LabelSize + LabelCodesSize + DateTextSize + 2 + AnsiTableHead.size;
  if (!LinesFit(pair.plain, plainSize) || !LinesFit(pair.ansi, ansiSize))
    return false;
  char* plain = LayLabelLine(LinesAt(pair.plain), false, StartLabel, start);
  std::memcpy(plain, PlainTableHead.bytes, PlainTableHead.size);
  char* ansi = LayLabelLine(LinesAt(pair.ansi), true, StartLabel, start);
  std::memcpy(ansi, AnsiTableHead.bytes, AnsiTableHead.size);
  pair.plain.used += plainSize;
  pair.ansi.used += ansiSize;
  return true;
}

void WriteTableHeadLines(BulletinPair& pair, std::string_view start) {
  WriteLabelLine(pair, StartLabel, start);
  WriteCodedLine(pair, AnsiHeading, Heading1);
  WriteLine(pair, Heading2, Heading2);  // no colour code of its own
  ShortText line;
  AddRuleLine(79, BarHorizontal, &line);
  WriteCodedLine(pair, AnsiFrame, line.view());
}

namespace {

// The fortifications and names lines of a block, with their line ends, in
// one form, for one setting of the two flags.
struct FlagLines {
  char bytes[128] = {};
  size_t size = 0;
};

constexpr FlagLines FlagLinesOf(bool ansi, bool unlimited, bool hidden) {
  FlagLines lines;
  size_t at = 0;
  auto line = [&](const char* label, const char* value) {
    if (ansi) at = Join(lines.bytes, at, AnsiLabel);
    at = Join(lines.bytes, at, label);
    if (ansi) at = Join(lines.bytes, at, AnsiValue);
    at = Join(lines.bytes, at, value);
    at = Join(lines.bytes, at, "\r\n");
  };
  line(FortificationsLabel, unlimited ? "Unlimited" : "Limited");
  line(NamesLabel, hidden ? "Hidden" : "Known");
  lines.size = at;
  return lines;
}

// By form (plain, ANSI), then by 2 x hidden + unlimited.
constexpr FlagLines AllFlagLines[2][4] = {
    {FlagLinesOf(false, false, false), FlagLinesOf(false, true, false),
     FlagLinesOf(false, false, true), FlagLinesOf(false, true, true)},
    {FlagLinesOf(true, false, false), FlagLinesOf(true, true, false),
     FlagLinesOf(true, false, true), FlagLinesOf(true, true, true)}};

// The decimal digits of v (from 0 on), as AddIntText lays them, at the end
// of `room`.
std::string_view DigitsOf(uint32_t v, char (&room)[10]) {
  char* end = room + sizeof room;
  char* start = LayDigitsBefore(end, v);
  return std::string_view(start, static_cast<size_t>(end - start));
}

}  // namespace

bool LayGameFacts(BulletinPair& pair, const GameTally& tally) {
  std::string_view type = tally.typeText.view();
  // The type is the only long value: up to a short string's 255 bytes less
  // the ANSI form's label and codes, nothing of its line is cut.
  if (type.size() > ShortCapacity - LabelSize - LabelCodesSize) return false;
  const int flags = 2 * tally.namesHidden + tally.fortificationsUnlimited;
  const FlagLines& plainFlags = AllFlagLines[0][flags];
  const FlagLines& ansiFlags = AllFlagLines[1][flags];
  char setsRoom[10];
  char worthRoom[10];
  std::string_view sets;
  std::string_view worth;
  size_t lines = 1;
  size_t values = type.size();
  if (tally.inProgress) {
    sets = DigitsOf(tally.setsTurnedIn, setsRoom);
    // From 4 on, whatever the count.
    worth = DigitsOf(static_cast<uint16_t>(NextSetWorth(tally.setsTurnedIn)),
                     worthRoom);
    lines += 2;
    values += sets.size() + worth.size();
  }
  const size_t plainSize =
      2 + lines * (LabelSize + 2) + values + plainFlags.size;
  const size_t ansiSize =
      plainSize + lines * LabelCodesSize + ansiFlags.size - plainFlags.size;
  if (!LinesFit(pair.plain, plainSize) || !LinesFit(pair.ansi, ansiSize))
    return false;
  for (bool ansi : {false, true}) {
    OutputFile& member = ansi ? pair.ansi : pair.plain;
    const FlagLines& flagLines = ansi ? ansiFlags : plainFlags;
    char* at = EndAt(LinesAt(member));  // the blank line
    at = LayLabelLine(at, ansi, TypeLabel, type);
    std::memcpy(at, flagLines.bytes, sizeof flagLines.bytes);
    at += flagLines.size;
    if (tally.inProgress) {
      at = LayLabelLine(at, ansi, SetsLabel, sets);
      LayLabelLine(at, ansi, WorthLabel, worth);
    }
    member.used += ansi ? ansiSize : plainSize;
  }
  return true;
}

void WriteGameFactsLines(BulletinPair& pair, const GameTally& tally) {
  WriteBlank(pair);
  WriteLabelLine(pair, TypeLabel, tally.typeText.view());
  // The ANSI bulletin carries the fortifications line like every other
  // label line, so both bulletins hold the same content.
  WriteLabelLine(pair, FortificationsLabel,
                 tally.fortificationsUnlimited ? "Unlimited" : "Limited");
  WriteLabelLine(pair, NamesLabel, tally.namesHidden ? "Hidden" : "Known");
  if (tally.inProgress) {
    WriteNumberLine(pair, SetsLabel, tally.setsTurnedIn);
    WriteNumberLine(pair, WorthLabel, NextSetWorth(tally.setsTurnedIn));
  }
}

void WriteGameSection(BulletinPair& pair, uint8_t n, TextInput& in) {
  // The lines of a block go out as they always did, line by line; where
  // those between two reads all fit in both buffers, they are laid at once,
  // which writes out nothing either way.
  if (!LayGameRule(pair, n)) WriteGameRuleLines(pair, n);
  GameTally tally = ReadGameType(in);
  if (tally.inProgress) {
    ReadGameStart(in, tally);
    const ShownField shown{
        &in, tally.startTimeAt, {"start time", 0}, tally.startTime};
    ShortText start;
    AddTurnDateText(tally.startTime, shown, &start);
    if (!LayTableHead(pair, start.view()))
      WriteTableHeadLines(pair, start.view());
    ReadPlayerTally(in, tally);
    if (in.lastFieldEmpty)
      DiagnosticLine(
          ShortGameWarning(in.name, LinesBefore(in, InputOffset(in))));
    for (uint8_t i = 1; i <= tally.playerCount; ++i)
      WritePlayerRow(pair, tally, i, in);
  }
  if (!LayGameFacts(pair, tally)) WriteGameFactsLines(pair, tally);
  CloseTextInput(in, AtGameClose);
}

void GamesPhase(const RunNames& names, BulletinPair& pair) {
  Reopen(pair, names);
  ConsoleLine("Scanning BVXxxx.DAT files.");
  ConsoleLine(KeepShort("Writing  " + names.plainName + " & " + names.ansiName +
                        ".  Please Wait..."));
  FileState found[256] = {};
  bool anyRead = false;
  for (int n = 1; n <= 255; ++n) {
    uint8_t number = static_cast<uint8_t>(n);
    // A name that the listing lacks is not there: it is not probed.
    if (!MayHoldGame(pair.games, number)) continue;
    const std::string& name = GameFileName(number);
    FileCheck check = OpenCheckedFile(name);
    found[n] = check.state;
    if (check.state == FileState::PassedOver)
      DiagnosticLine(PassedOverWarning(name, check.why, check.error));
    if (check.state != FileState::Accepted) continue;
    TextInput in =
        AdoptTextInput(check.fd, check.st, name, FileKind::Game, AtGameOpen);
    WriteGameSection(pair, number, in);
    anyRead = true;
  }
  Close(pair);
  WarnLookAlikes(found, pair.games);
  if (!anyRead) DiagnosticLine(NoGameWarning());
}
