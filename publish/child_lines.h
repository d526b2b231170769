// publish/child_lines.h: what korvel (or aha) writes on its one pipe for
// standard output and error, taken as lines in its order and passed on to
// the operator with the job's name and the game set's directory in front.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "publish/job_lines.h"

// A line of the child's, without its line end.
struct ChildLine {
  bool diagnostic = false;  // it starts "korvel: ": a warning or a failure
  std::string text;
  // As it is passed on: "korvel-publish: " + prefix + text, a control byte
  // other than tab (and any byte from 127 up) as \xNN.
  std::string passed;
};

// At most this much of a line, and of a run's lines as they are passed
// on, is kept; what is left out is counted (in bytes of the child's).
inline constexpr size_t ChildLineBytes = 1000;
inline constexpr uint64_t ChildOutputBytes = 1 << 20;

struct ChildLines {
  std::string prefix;  // "DIR: " or "DIR: aha: ", in front of every line
  // Texts replaced in every line: "/dev/fd/9" by the published name that
  // it stands for. A text is replaced only where no digit follows it.
  std::vector<std::pair<std::string, std::string>> replace;
  bool allDiagnostic = false;  // aha's standard error: every line counts
  std::vector<ChildLine> lines;
  std::string partial;  // a line not yet ended
  bool cut = false;     // the partial line reached ChildLineBytes
  bool lastCr = false;  // its last byte, kept or not, was a CR
  uint64_t kept = 0;
  uint64_t leftOut = 0;
};

// Adds bytes as they came; an LF ends a line, and a CR before it belongs
// to the line end.
void AddChildOutput(ChildLines& lines, std::string_view bytes);

// At the end of the output: a last line without an LF is a line too.
void EndChildOutput(ChildLines& lines);

// True when some line is a diagnostic.
bool AnyDiagnostic(const ChildLines& lines);

// Passes on the diagnostics alone, or every line, at `severity`, then one
// line for what was left out; the lines are then gone.
void PassOnChildLines(ChildLines& lines, Severity severity,
                      bool diagnosticsOnly);

// When korvel read no game file but passed over one that is there, the
// first such line's text after "korvel: "; else "".
std::string NoGameCause(const ChildLines& lines);
