// publish/korvel_run.h: korvel run under the job's deadline and signals,
// its lines passed on.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "publish/child_lines.h"

struct KorvelRun {
  std::string korvel;  // the program, an absolute name
  std::string config;  // as korvel is to get it
  int workDir = -1;    // DIR
  int plain = -1;      // the temporary bulletins, handed on as /dev/fd/N
  int ansi = -1;
  std::string plainName, ansiName;  // the published names they stand for
  uint64_t maxSize = 0;
  std::string dirName;  // for messages
  // The published names that exist now, for the failure's line; empty
  // when none does.
  std::string kept;
};

// Runs korvel CONFIG /dev/fd/N /dev/fd/M in its own process group with
// the file-size limit, its standard output and error on one pipe, read as
// lines (child_lines.h). Returns only when korvel ended with 0, giving its
// lines (the caller passes on the warnings). Otherwise the job ends after
// every line was passed on: korvel's status, 70 when a signal killed it,
// 124 past the deadline, 128+n on signal n, 69 when it cannot be run.
ChildLines RunKorvel(const KorvelRun& run);
