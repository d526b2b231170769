// run_sequence.cc
#include "run_sequence.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "bulletin/bulletin_pair.h"
#include "bulletin/rankings.h"
#include "game/statistics_section.h"
#include "run/console.h"
#include "run/diagnostics.h"
#include "run/fail_run.h"
#include "run/output_file.h"
#include "run/run_config.h"
#include "run/short_text.h"

namespace {

// A keyboard break ends the run at once, without a console message and
// without writing anything more to a file: the bulletins keep what was
// already written out, and no more space than that. Standard error says
// so; write(2), ReleaseHeldSpace and _exit are safe in a signal handler.
extern "C" void OnBreak(int) {
  ReleaseHeldSpace();
  ssize_t ignored = write(STDERR_FILENO, BreakLine, sizeof BreakLine - 1);
  (void)ignored;
  _exit(255);
}

// A first argument of exactly one of these is an option, not a
// configuration file (that file is given as ./-h).
bool IsHelpOption(const char* arg) {
  return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}
bool IsVersionOption(const char* arg) {
  return std::strcmp(arg, "-V") == 0 || std::strcmp(arg, "--version") == 0;
}

void WriteUsage() {
  // The "ß" of the usage text is CP437 byte 225; the console gets it as
  // UTF-8 so that a modern terminal shows it. Every other console byte is
  // written as given.
  ConsoleLine(
      "KORVEL v.1.00\xC3\x9F Syntax:  KORVEL BVX<xx>.CFG <ASCIIOUTFILE> "
      "<ANSIOUTFILE>");
  ConsoleLine("");
  ConsoleLine(
      "If no ASCII output file is specified then KORVEL is used as the "
      "default.");
  ConsoleLine(
      "If no ANSI output file is specified then KORVELG is used as the "
      "default.");
}

// An allocation that fails ends the run like any other failure, with 162
// and its message, instead of an abort; the path allocates nothing. The
// bulletins' buffers are had before either file is touched, so a low
// memory limit ends the run with the bulletins as they were.
void OnOutOfMemory() {
  FailRun(162, AtOutOfMemory,
          "out of memory: raise the run's memory limit (ulimit -v)");
}

}  // namespace

int RunSequence(int argc, const char* const* argv) {
  HoldStandardDescriptors();
  // A console write cannot fail: a closed pipe must not end the run.
  signal(SIGPIPE, SIG_IGN);
  // A file-size limit (ulimit -f) then fails a write with EFBIG, which is
  // failure 101 with its message, instead of killing the run unannounced.
  // SIGTERM and SIGHUP keep their default action.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGINT, OnBreak);
  std::set_new_handler(OnOutOfMemory);
  int arguments = argc - 1;
  if (arguments < 1 || IsHelpOption(argv[1])) {
    WriteUsage();
    return 0;
  }
  if (IsVersionOption(argv[1])) {
    ConsoleLine("korvel " KORVEL_VERSION);
    return 0;
  }
  RunNames names;
  if (arguments >= 2) {
    // Argument 3 is taken before argument 2, in the order the run's
    // description gives; nothing is opened meanwhile, so the order shows
    // only to a reader comparing the two.
    if (arguments >= 3) names.ansiName = KeepShort(argv[3]);
    names.plainName = KeepShort(argv[2]);
  }
  names.configName = KeepShort(argv[1]);
  // The bulletins that the rankings phase creates stay open to the end of
  // the run, so that the games phase writes to those files and no other.
  BulletinPair bulletins;
  RankingsPhase(names, bulletins);
  GamesPhase(names, bulletins);
  return 0;
}
