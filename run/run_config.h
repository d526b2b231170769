// run/run_config.h: the run's file names and the configuration file.
#pragma once

#include <cstdint>
#include <string>

// The file names of the run, resolved once before the first phase. Each is
// a short string held whole; FileNameOf gives the file it names.
struct RunNames {
  std::string configName;
  std::string plainName = "KORVEL.";
  std::string ansiName = "KORVELG.";
};

// What the run takes from the configuration file.
struct RunConfig {
  int16_t minTurnHours = 0;       // line 6
  std::string pointsPerRankText;  // line 29, at most 6 bytes
  uint8_t lines = 0;  // of the 32 lines read, those that stood in the file
};

// The value text of a configuration line: of its first six characters,
// those in front of the first blank (code 32; a tab is no separator), or
// all six when none of them is a blank.
std::string ConfigValueText(const std::string& line);

// Reads exactly the first 32 lines of the configuration file; a shorter
// file is no failure, its missing lines read as empty text, and a file
// that ends before line 6 or 29 is warned about on standard error.
RunConfig ReadRunConfig(const RunNames& names);
