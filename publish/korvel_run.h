// publish/korvel_run.h: korvel run under the job's deadline and signals,
// its warnings passed on.
#pragma once

#include <cstdint>
#include <string>

struct KorvelRun {
  std::string korvel;  // the program, an absolute name
  std::string config;  // as korvel is to get it
  int workDir = -1;    // DIR
  int plain = -1;      // the temporary bulletins, handed on as /dev/fd/N
  int ansi = -1;
  uint64_t maxSize = 0;
  std::string dirName;  // for messages
  std::string kept;     // the published names, for the failure's line
};

// Runs korvel CONFIG /dev/fd/N /dev/fd/M in its own process group with
// the file-size limit, its standard error passed through as it comes and
// its standard output kept. Returns only when korvel ended with 0, giving
// whether it wrote anything on standard error. Otherwise the job ends:
// korvel's status (its output passed on), 70 when a signal killed it,
// 124 past the deadline, 128+n on signal n, 69 when it cannot be run.
bool RunKorvel(const KorvelRun& run);
