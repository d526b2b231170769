// fuzz/game_file_fuzz.cc: a game data file of arbitrary bytes, read and
// written out as its statistics block.
//
// The input is the whole of BVX07.DAT. The block goes to two fresh
// bulletins; whatever the file holds, the block ends either whole or with
// failure 106 (a numeric field that is no number) or 207 (a timestamp too
// large), the bulletins holding only finished lines, the same number in
// each, and the game data file unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bulletin/bulletin_pair.h"
#include "bulletin/colour_codes.h"
#include "bulletin/text_helpers.h"
#include "calendar/day_number.h"
#include "fuzz/fuzz_support.h"
#include "game/statistics_section.h"
#include "run/console.h"
#include "run/fail_run.h"
#include "run/output_file.h"

namespace {

const char GameName[] = "BVX07.DAT";
const char PlainName[] = "PLAIN.TXT";
const char AnsiName[] = "ANSI.TXT";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MakePathsAbsolute(argc, argv);
  EnterWorkDir("game");
  SilenceStdout();
  FixTodayForTesting(CalendarDate{1993, 3, 21});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string game(reinterpret_cast<const char*>(data), size);
  WriteBytes(GameName, game);
  int failure = 0;
  {
    DescriptorCheck descriptors;
    try {
      BulletinPair pair;
      CreateOutput(pair.plain, PlainName);
      CreateOutput(pair.ansi, AnsiName);
      TextInput in = OpenTextInput(GameName, FileKind::Game, AtGameOpen);
      WriteGameSection(pair, 7, in);
      Close(pair);
    } catch (const RunFailure& f) {
      failure = f.number;
    }
  }
  ReopenConsole();
  Require(failure == 0 || failure == 106 || failure == 207,
          "a game data file fails with 106 or 207 only");
  Require(ReadBytes(GameName) == game, "the game data file is unchanged");
  const std::string plain = ReadBytes(PlainName);
  const std::string ansi = ReadBytes(AnsiName);
  // Every failure comes before the first piece of its line is written.
  size_t lines = CheckFinishedBulletins(plain, ansi);
  const std::string head = "\r\n" + RuleLine(24, BarHorizontal) +
                           "[ Statistics for game number 07 ]" +
                           RuleLine(22, BarHorizontal) + "\r\n";
  Require(plain.compare(0, head.size(), head) == 0, "block starts as it must");
  Require(ansi.compare(0, 2 + sizeof AnsiFrame - 1,
                       "\r\n" + std::string(AnsiFrame)) == 0,
          "ANSI block starts with the frame colour");
  if (Tracing())
    std::fprintf(stderr, "game: failure %d, %zu lines\n", failure, lines);
  // Not in progress: 6 lines; in progress: 12 and one row per player.
  if (failure == 0)
    Require(lines == 6 || (lines >= 13 && lines <= 18), "lines of a block");
  else
    Require(lines >= 2 && lines <= 11, "lines before a failure");
  return 0;
}
