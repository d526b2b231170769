// run/run_config.cc
#include "run/run_config.h"

#include <string>

#include "run/console.h"
#include "run/diagnostics.h"
#include "run/line_input.h"
#include "run/number_text.h"
#include "run/short_text.h"

std::string ConfigValueText(const std::string& line) {
  std::string head = line.substr(0, 6);
  return head.substr(0, head.find(' '));
}

RunConfig ReadRunConfig(const RunNames& names) {
  RunConfig config;
  TextInput in =
      OpenTextInput(names.configName, FileKind::Config, AtConfigOpen);
  for (int n = 1; n <= 32; ++n) {
    if (!AtFileEnd(in)) config.lines = static_cast<uint8_t>(n);
    std::string line = ReadWholeLine(in, ShortCapacity);
    if (n == 6) config.minTurnHours = TextToInt(ConfigValueText(line));
    if (n == 29) config.pointsPerRankText = ConfigValueText(line);
  }
  CloseTextInput(in, AtConfigClose);
  // A file of fewer than 29 lines has no points per rank, so its first
  // ranking row fails with 200; that failure's line says the file is
  // short, and no warning says it before.
  return config;
}
