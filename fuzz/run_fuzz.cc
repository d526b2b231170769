// fuzz/run_fuzz.cc: a whole run on a game directory made from the input.
//
// Input: parts joined by "@@@@": a header, the configuration file CFG,
// WINNERS.BVX, then up to four game data files. Header bytes, each
// optional:
//   0  the command line (see Commands)
//   1  flags: 1 no WINNERS.BVX; 2 the first game is a directory; 4 the
//      second game file is read-only
//   2  today's date (see Todays)
//   3-6  the number of game file 1 to 4 (0: 1, 2, 10 and 100)
// Whatever the files hold, the run ends with status 0 and two finished
// bulletins, or with a failure number the inputs can cause; the input
// files are unchanged byte for byte, and the next input starts afresh.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/day_number.h"
#include "fuzz/fuzz_support.h"
#include "run/file_name.h"
#include "run/console.h"
#include "run/fail_run.h"
#include "run_sequence.h"

namespace {

const char Separator[] = "@@@@";

struct Command {
  std::vector<const char*> argv;
  const char* plain;  // the bulletins it writes, or nullptr for none
  const char* ansi;
};

const Command Commands[] = {
    {{"korvel", "CFG"}, "KORVEL", "KORVELG"},
    {{"korvel", "CFG", "OUT.TXT", "OUTG.TXT", "IGNORED"},
     "OUT.TXT",
     "OUTG.TXT"},
    {{"korvel", "CFG", "SAME", "SAME"}, "SAME", "SAME"},  // refused: 5
    {{"korvel", "CFG", "WINNERS.BVX"}, "WINNERS.BVX", "KORVELG"},
    {{"korvel", "CFG", "BVX01.DAT."}, "BVX01.DAT", "KORVELG"},
    {{"korvel"}, nullptr, nullptr},  // the usage text
};

const CalendarDate Todays[] = {
    {1993, 3, 21}, {1985, 1, 1}, {2079, 6, 6}, {1999, 12, 31}, {2024, 2, 29}};

std::vector<std::string_view> Split(std::string_view bytes) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = bytes.find(Separator);
    parts.push_back(bytes.substr(0, at));
    if (at == std::string_view::npos) return parts;
    bytes.remove_prefix(at + sizeof Separator - 1);
  }
}

uint8_t HeaderByte(std::string_view header, size_t i) {
  return i < header.size() ? static_cast<uint8_t>(header[i]) : 0;
}

// The run's own handlers must not outlive it: libFuzzer keeps its own for
// SIGINT.
struct SignalsKept {
  struct sigaction interrupt, pipe;
  SignalsKept() {
    sigaction(SIGINT, nullptr, &interrupt);
    sigaction(SIGPIPE, nullptr, &pipe);
  }
  ~SignalsKept() {
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGPIPE, &pipe, nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MakePathsAbsolute(argc, argv);
  EnterWorkDir("run");
  SilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EmptyCurrentDir();
  std::vector<std::string_view> parts =
      Split(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string_view header = parts[0];
  const Command& command =
      Commands[HeaderByte(header, 0) % (sizeof Commands / sizeof *Commands)];
  uint8_t flags = HeaderByte(header, 1);
  FixTodayForTesting(
      Todays[HeaderByte(header, 2) % (sizeof Todays / sizeof *Todays)]);

  // The inputs as written, to hold the files against after the run.
  std::map<std::string, std::string> inputs;
  inputs["CFG"] = parts.size() > 1 ? std::string(parts[1]) : "";
  if (!(flags & 1))
    inputs["WINNERS.BVX"] = parts.size() > 2 ? std::string(parts[2]) : "";
  const uint8_t defaultGames[] = {1, 2, 10, 100};
  std::vector<std::string> gameNames;
  for (size_t g = 0; g < 4 && 3 + g < parts.size(); ++g) {
    uint8_t n = HeaderByte(header, 3 + g);
    std::string name = GameFileName(n != 0 ? n : defaultGames[g]);
    gameNames.push_back(name);
    inputs[name] = std::string(parts[3 + g]);
  }
  std::string directory;
  if ((flags & 2) && !gameNames.empty()) {
    directory = gameNames[0];
    inputs.erase(directory);
  }
  for (const auto& [name, bytes] : inputs) WriteBytes(name, bytes);
  if (!directory.empty()) Require(mkdir(directory.c_str(), 0755) == 0, "mkdir");
  if ((flags & 4) && gameNames.size() > 1 && gameNames[1] != directory)
    chmod(gameNames[1].c_str(), 0444);

  int status = -1;
  {
    DescriptorCheck descriptors;
    SignalsKept signals;
    try {
      status = RunSequence(static_cast<int>(command.argv.size()),
                           command.argv.data());
    } catch (const RunFailure& failure) {
      status = failure.number;
    }
  }
  ReopenConsole();
  if (Tracing()) std::fprintf(stderr, "run: status %d\n", status);

  // 2: no WINNERS.BVX; 5: a bulletin that names an input or the other
  // bulletin; 106: a numeric field that is no number; 200: points per rank
  // of 0 (or -32768 points at -1); 207: a timestamp of 2^31 days or more.
  Require(status == 0 || status == 2 || status == 5 || status == 106 ||
              status == 200 || status == 207,
          "the run ends with 0 or a failure its inputs can cause");
  // Also when a bulletin names an input: it is refused before it is
  // touched.
  for (const auto& [name, bytes] : inputs) {
    bool exists = false;
    Require(ReadBytes(name, &exists) == bytes && exists,
            "every input file is unchanged");
  }
  if (command.plain == nullptr) {
    Require(status == 0, "the usage text ends with 0");
    Require(access("KORVEL", F_OK) != 0, "the usage text writes no bulletin");
  } else if (status == 0) {
    Require(std::string(command.plain) != command.ansi,
            "two bulletins of one name are refused");
    CheckFinishedBulletins(ReadBytes(command.plain), ReadBytes(command.ansi));
  }
  return 0;
}
