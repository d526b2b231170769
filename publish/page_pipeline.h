// publish/page_pipeline.h: the web page of the ANSI bulletin: aha makes its
// body from what a player's terminal would show of the bulletin, and the
// page's own HTML document goes around it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "publish/acting_user.h"

struct PagePipeline {
  std::string aha;    // the program, an absolute name
  std::string title;  // "Brevaxis BVX07"
  int ansi = -1;      // the new ANSI bulletin, read from its start
  int page = -1;      // the page's temporary file, empty
  uint64_t maxSize = 0;
  std::string pageName;  // as the job's lines name it (NameInLines)
  // aha runs as this user (never as root); null: as the job.
  const ActingUser* user = nullptr;
};

// Feeds the filtered bulletin to aha and writes the page: its head, aha's
// output and its tail, all through poll under the job's deadline and
// signals. Returns only with the page complete: all input reached aha, aha
// ended with 0, its output was the bulletin's text whole
// (publish/page_proof.h), every write succeeded and the tail was written. Any
// other outcome ends the job: 74, 124 past the deadline, 128+n on signal.
void MakePage(const PagePipeline& pipeline);

// The page up to aha's body: an HTML5 document in UTF-8 with `title` (any
// bytes: markup is escaped, control bytes and broken UTF-8 show as U+FFFD),
// the sixteen colours of a PC text screen on black for the class names of
// aha --stylesheet, and a text size that fits 79 columns to the screen.
std::string PageHead(std::string_view title);

// What follows aha's body.
extern const char PageTail[];
