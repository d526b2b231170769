// publish/page_pipeline.h: the web page of the ANSI bulletin: aha makes its
// body from what a player's terminal would show of the bulletin, and the
// page's own HTML document goes around it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct PagePipeline {
  std::string aha;    // the program, an absolute name
  std::string title;  // "Brevaxis BVX07"
  int ansi = -1;      // the new ANSI bulletin, read from its start
  int page = -1;      // the page's temporary file, empty
  uint64_t maxSize = 0;
  std::string pageName;  // for messages
};

// Feeds the filtered bulletin to aha and writes the page: its head, aha's
// output and its tail, all through poll under the job's deadline and
// signals. Returns only with the page complete: all input reached aha, aha
// ended with 0, its output was a whole body (see AhaBody), every write
// succeeded and the tail was written. Any other outcome ends the job: 74,
// 124 past the deadline, 128+n on signal.
void MakePage(const PagePipeline& pipeline);

// The page up to aha's body: an HTML5 document in UTF-8 with `title` (any
// bytes: markup is escaped, control bytes and broken UTF-8 show as U+FFFD),
// the sixteen colours of a PC text screen on black for the class names of
// aha --stylesheet, and a text size that fits 79 columns to the screen.
std::string PageHead(std::string_view title);

// What follows aha's body.
extern const char PageTail[];

// What aha --stylesheet --no-header writes is text, entities and spans
// alone: <span class="..."> with lower-case class names, and </span>, every
// span closed. Anything else (a document of its own, a tag cut short, a
// span left open) is not a body the page can hold. The output may come in
// any pieces.
struct AhaBody {
  std::string tag;  // a tag begun, not yet ended
  bool inTag = false;
  uint32_t openSpans = 0;
  bool broken = false;
};
void AddAhaBody(AhaBody& body, std::string_view bytes);
bool AhaBodyWhole(const AhaBody& body);
