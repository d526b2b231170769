// fuzz/game_tally_fuzz.cc: a game data file of arbitrary bytes, its
// player tally read by the usual-form read and by the general read alone.
//
// The input is the whole of BVX07.DAT. Both reads must end alike: with
// the same failure, or with the same tally, the same reading position,
// token offset and end-of-data flag.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "game/game_file.h"
#include "game/game_tally.h"
#include "run/console.h"
#include "run/fail_run.h"
#include "run/line_input.h"

namespace {

const char GameName[] = "BVX07.DAT";

// A real bit for bit.
std::string RealBits(Real value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return std::to_string(bits);
}

// Everything the read leaves, as text; or the failure.
std::string ReadOneWay(bool general) {
  std::string text;
  try {
    TextInput in = OpenTextInput(GameName, FileKind::Game, AtGameOpen);
    GameTally t = ReadGameType(in);
    ReadGameStart(in, t);
    ReadPlayerTallyOneWay(in, t, general);
    text = std::to_string(t.playerCount) + " " +
           std::to_string(t.setsTurnedIn) + " " +
           std::to_string(t.totalArmies) + "|";
    for (const PlayerSlot& s : t.slots)
      text += std::string(s.name.view()) + "," + std::to_string(s.armies) +
              "," + std::to_string(s.territories) + "," +
              std::to_string(s.continents) + "," +
              std::to_string(s.commendations) + "," + RealBits(s.lastTurn) +
              "@" + std::to_string(s.lastTurnAt) + "|";
    for (uint8_t owner : t.ownerOf) text += std::to_string(owner) + " ";
    text += "@" + std::to_string(InputOffset(in)) + " " +
            std::to_string(in.tokenAt) + (in.lastFieldEmpty ? " empty" : "");
  } catch (const RunFailure& f) {
    text = "failure " + std::to_string(f.number);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MakePathsAbsolute(argc, argv);
  EnterWorkDir("tally");
  SilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteBytes(GameName, std::string(reinterpret_cast<const char*>(data), size));
  std::string general;
  std::string usual;
  {
    DescriptorCheck descriptors;
    general = ReadOneWay(true);
    usual = ReadOneWay(false);
  }
  ReopenConsole();
  Require(general == usual, "the usual-form read ends as the general read");
  return 0;
}
