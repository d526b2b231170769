// game/statistics_section.cc
#include "game/statistics_section.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <string_view>

#include "bulletin/colour_codes.h"
#include "bulletin/text_helpers.h"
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

const char Heading1[] =
    "                   Game joined or  Next Turn   Army   Country Continent "
    "Commen-";
const char Heading2[] =
    "Name                  Last Turn    eligible*   Total   Total    Total   "
    "dations";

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

// The army share is divided first and multiplied by 100 after, each
// rounded to 40 bits. A game whose armies total 0 shows (00%) in every
// row instead of failing: a division by 0 would end the whole run and
// lose the blocks of every later game.
void AddArmyShareText(int16_t armies, int16_t totalArmies, ShortText* text) {
  if (AddWholeShareText(armies, totalArmies, text)) return;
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

// The row of slot i (1 to playerCount) of a game in progress.
void WritePlayerRow(BulletinPair& pair, const GameTally& tally, uint8_t i,
                    const TextInput& in) {
  const PlayerSlot& s = tally.slots[i - 1];
  const ShownField shown{
      &in, s.lastTurnAt, {"last turn of player", i}, s.lastTurn};
  // Every text of the row is formed before its first piece is written, so
  // a failure (207) leaves nothing of the row in the bulletins.
  PlayerRowTexts t;
  t.colour = RowColour(s);
  t.name = s.name;
  AddTurnDateText(s.lastTurn, shown, &t.last);
  t.last += " @ ";
  AddTurnTimeText(s.lastTurn, shown, &t.last);
  AddNextTurnText(s.lastTurn, s.territories >= 1, shown, &t.next);
  AddArmyShareText(s.armies, tally.totalArmies, &t.armyShare);
  AddIntText(s.armies, &t.armies);
  AddCountryShareText(s.territories, &t.countryShare);
  AddIntText(s.territories, &t.territories);
  AddIntText(s.continents, &t.continents);
  AddIntText(s.commendations, &t.commendations);
  AddPlayerRow<false>(pair.plain, t);
  AddPlayerRow<true>(pair.ansi, t);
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

bool AddWholeShareText(int16_t part, int16_t whole, ShortText* text) {
  // The share is 100 part / whole = q + r / whole. Unless 2 r == whole, a
  // true half, it lies at least 1 / (2 whole) >= 1 / 65534 from a half,
  // while the 40-bit quotient and product, and the text's scaling to 12
  // digits, stray from it by less than 1e-8 (the share is at most 100): the
  // text then shows the nearest whole number, two digits at least, as
  // AddShareText does. A half, and a part outside 0 to whole, go the
  // general way.
  if (whole <= 0 || part < 0 || part > whole) return false;
  int32_t hundredfold = 100 * int32_t{part};
  int32_t q = hundredfold / whole;
  int32_t r = hundredfold % whole;
  if (2 * r == whole) return false;
  if (2 * r > whole) ++q;
  char cell[6] = {'(', '1', '0', '0', '%', ')'};
  if (q == 100) {
    *text += std::string_view(cell, 6);
  } else {
    cell[1] = static_cast<char>('0' + q / 10);
    cell[2] = static_cast<char>('0' + q % 10);
    cell[3] = '%';
    cell[4] = ')';
    *text += std::string_view(cell, 5);
  }
  return true;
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
  // A cell of a few bytes; a longer one, which no count gives, would be
  // formed each time.
  struct Cell {
    char bytes[8];
    uint8_t size;  // 0 until formed
  };
  static Cell cells[256];
  Cell& cell = cells[territories];
  if (cell.size == 0) {
    ShortText formed;
    AddShareText(Mul40(Div40(territories, 42.0), 100.0), &formed);
    if (formed.view().size() > sizeof cell.bytes) {
      *text += formed.view();
      return;
    }
    std::memcpy(cell.bytes, formed.view().data(), formed.view().size());
    cell.size = static_cast<uint8_t>(formed.view().size());
  }
  *text += std::string_view(cell.bytes, cell.size);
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

void WriteGameSection(BulletinPair& pair, uint8_t n, TextInput& in) {
  const std::string& num = GameNumberText(n);
  WriteBlank(pair);
  ShortText rule;
  AddRuleLine(24, BarHorizontal, &rule);
  rule += "[ Statistics for game number ";
  rule += num;
  rule += " ]";
  AddRuleLine(static_cast<uint8_t>(24 - num.size()), BarHorizontal, &rule);
  WriteCodedLine(pair, AnsiFrame, rule.view());
  GameTally tally = ReadGameType(in);
  if (tally.inProgress) {
    ReadGameStart(in, tally);
    const ShownField shown{
        &in, tally.startTimeAt, {"start time", 0}, tally.startTime};
    ShortText start;
    AddTurnDateText(tally.startTime, shown, &start);
    WriteLabelLine(pair, "Game Initialized on : ", start.view());
    WriteCodedLine(pair, AnsiHeading, Heading1);
    WriteLine(pair, Heading2, Heading2);  // no colour code of its own
    ShortText line;
    AddRuleLine(79, BarHorizontal, &line);
    WriteCodedLine(pair, AnsiFrame, line.view());
    ReadPlayerTally(in, tally);
    if (in.lastFieldEmpty)
      DiagnosticLine(
          ShortGameWarning(in.name, LinesBefore(in, InputOffset(in))));
    for (uint8_t i = 1; i <= tally.playerCount; ++i)
      WritePlayerRow(pair, tally, i, in);
  }
  WriteBlank(pair);
  WriteLabelLine(pair, "Game Type           : ", tally.typeText.view());
  // The ANSI bulletin carries the fortifications line like every other
  // label line, so both bulletins hold the same content.
  WriteLabelLine(pair, "Fortifications      : ",
                 tally.fortificationsUnlimited ? "Unlimited" : "Limited");
  WriteLabelLine(
      pair, "Player's Names      : ", tally.namesHidden ? "Hidden" : "Known");
  if (tally.inProgress) {
    WriteNumberLine(pair, "Sets turned in      : ", tally.setsTurnedIn);
    WriteNumberLine(pair,
                    "Next set worth      : ", NextSetWorth(tally.setsTurnedIn));
  }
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
