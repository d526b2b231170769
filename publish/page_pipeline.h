// publish/page_pipeline.h: the web page of the ANSI bulletin, made by aha
// from what a player's terminal would show of it.
#pragma once

#include <cstdint>
#include <string>

struct PagePipeline {
  std::string aha;    // the program, an absolute name
  std::string title;  // "Brevaxis BVX07"
  int ansi = -1;      // the new ANSI bulletin, read from its start
  int page = -1;      // the page's temporary file, empty
  uint64_t maxSize = 0;
  std::string pageName;  // for messages
};

// Feeds the filtered bulletin to aha and writes aha's output into the
// page, both through poll under the job's deadline and signals. Returns
// only with the page complete: all input reached aha, aha ended with 0,
// every write succeeded and the page ends with the closing tags. Any
// other outcome ends the job: 74, 124 past the deadline, 128+n on signal.
void MakePage(const PagePipeline& pipeline);
