// game/statistics_section.h: the games phase, one block per game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bulletin/bulletin_pair.h"
#include "game/game_tally.h"
#include "run/line_input.h"
#include "run/real.h"
#include "run/run_config.h"
#include "run/short_text.h"

// The cell of a percentage: "(" + the share as a whole number, two digits
// at least below 10, + "%)".
std::string ShareText(Real value);
// The same cell added to `text`.
void AddShareText(Real value, ShortText* text);
// The cell of the share of `part` in `whole` as AddShareText forms it
// from Mul40(Div40(part, whole), 100), laid from whole numbers at `at`
// (WholeShareSize bytes at most) for a part from 0 to a whole above 0
// whose share is no true half; gives its size, or 0, laying nothing, for
// any other.
inline constexpr size_t WholeShareSize = 6;
size_t LayWholeShare(int16_t part, int16_t whole, char* at);
// The country cell of a player who holds `territories` of the 42: the
// share of AddShareText(Mul40(Div40(territories, 42), 100)), each of the
// 256 formed once a run and then copied.
void AddCountryShareText(uint8_t territories, ShortText* text);

// What the next set of cards is worth after s sets turned in.
int16_t NextSetWorth(uint8_t s);

// The colour of a player row: alive while the player holds a territory.
const char* RowColour(const PlayerSlot& slot);

// The texts of a player row, every one formed before the row is laid and
// each at most a short string.
struct PlayerRowTexts {
  std::string_view colour;  // RowColour
  std::string_view name;
  ShortText last;  // date " @ " time
  ShortText next;
  ShortText armyShare;
  ShortText armies;
  ShortText countryShare;
  ShortText territories;
  ShortText continents;
  ShortText commendations;
};

// Room for one form of a player row and its line end: seven pieces, each
// at most two texts and the codes and bars around them.
inline constexpr size_t LongestPlayerRow = 7 * (2 * ShortCapacity + 64) + 2;

// The texts of the row of slot i (1 to playerCount), each formed in full;
// `in` is the game file, for the line of a failure (207).
void FormPlayerRowTexts(const GameTally& tally, uint8_t i, const TextInput& in,
                        PlayerRowTexts* texts);

// Room for both forms of the row that LayUsualPlayerRow lays, and for the
// fixed-size copies that overrun their ends.
inline constexpr size_t UsualRowRoom = 320;
// The row of slot i when its texts have their usual form: a last turn
// from 1 to below UsualTurnLimit days, an army share of a part of its
// total that is no true half, a country cell of a few bytes. Lays the
// plain form at `plain` and the ANSI form at `ansi`, each without its line
// end and with UsualRowRoom bytes of room, as LayPlayerRow lays the texts
// of FormPlayerRowTexts; false, having asked nothing of the clock, for any
// other row.
bool LayUsualPlayerRow(const GameTally& tally, uint8_t i, char* plain,
                       size_t* plainSize, char* ansi, size_t* ansiSize);

// Lays the plain (or the ANSI) form of a player row at `at`, without its
// line end, and gives its end. The row is seven pieces, each cut to a
// short string on its own.
char* LayPlayerRow(char* at, const PlayerRowTexts& texts, bool ansi);

// The lines of a block between its reads, each set laid at once into both
// buffers when all of its lines fit there with their line ends (false,
// laying nothing, when they do not, or when a text is not of its usual
// size), or written line by line as always (the Write...Lines twins):
//   - the blank line and the rule with game n's number;
//   - the start's label line (`start`, a date), the headings and the rule
//     under them;
//   - the blank line and the label lines of the type, the fortifications,
//     the names and, for a game in progress, the sets turned in and the
//     next set's worth.
bool LayGameRule(BulletinPair& pair, uint8_t n);
void WriteGameRuleLines(BulletinPair& pair, uint8_t n);
bool LayTableHead(BulletinPair& pair, std::string_view start);
void WriteTableHeadLines(BulletinPair& pair, std::string_view start);
bool LayGameFacts(BulletinPair& pair, const GameTally& tally);
void WriteGameFactsLines(BulletinPair& pair, const GameTally& tally);

// Writes the block of game n, reading its game data file from `in`, which
// it closes.
void WriteGameSection(BulletinPair& pair, uint8_t n, TextInput& in);

// Reopens both bulletins and appends a block for every game data file
// from 1 to 255 that OpenCheckedFile accepts (none that the listing of
// Create lacks is tried), then closes them.
void GamesPhase(const RunNames& names, BulletinPair& pair);
