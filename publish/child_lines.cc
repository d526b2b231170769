// publish/child_lines.cc
#include "publish/child_lines.h"

#include <string>
#include <string_view>

#include "run/diagnostics.h"

namespace {

// Cuts a child's raw output into lines and holds them until they are passed on. AddChildOutput
// takes pieces of any size and keeps the unfinished line in partial; EndLine makes it a ChildLine
// with both its raw and its escaped text. Since that state lasts between calls, EndChildOutput has
// to follow the last piece, or a final line without LF is missing from what PassOnChildLines and
// NoGameCause see. Bytes over the line or output bound are counted in leftOut.
constexpr std::string_view KorvelMark = "korvel: ";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// At each position the first matching pair in list order wins, and its replacement is not scanned
// again. A match with a digit after it is refused: with "fd/5" to "x", "fd/5 fd/51" becomes "x
// fd/51".
std::string Replaced(const ChildLines& lines, const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    bool done = false;
    for (const auto& r : lines.replace) {
      const std::string& from = r.first;
      if (from.empty() || text.compare(at, from.size(), from) != 0) continue;
      size_t end = at + from.size();
      if (end < text.size() && IsDigit(text[end])) continue;
      out += r.second;
      at = end;
      done = true;
      break;
    }
    if (!done) out += text[at++];
  }
  return out;
}

void EndLine(ChildLines& lines) {
  std::string text;
  text.swap(lines.partial);
  lines.cut = false;
  lines.lastCr = false;
  ChildLine line;
  line.passed = "korvel-publish: " + EscapedLine(lines.prefix, false) +
                EscapedLine(Replaced(lines, text), true);
  // The bound is on what reaches the operator.
  if (lines.kept + line.passed.size() + 1 > ChildOutputBytes) {
    // The line is dropped whole and counted in the child's own bytes, not the escaped ones. kept
    // stays as it was, so a later, shorter line may still fit.
    lines.leftOut += text.size() + 1;
    return;
  }
  lines.kept += line.passed.size() + 1;
  line.diagnostic = lines.allDiagnostic ||
                    text.compare(0, KorvelMark.size(), KorvelMark) == 0;
  line.text = std::move(text);
  lines.lines.push_back(std::move(line));
}

}  // namespace

void AddChildOutput(ChildLines& lines, std::string_view bytes) {
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    std::string_view piece = bytes.substr(0, lf);
    if (!piece.empty()) {
      size_t room = ChildLineBytes - lines.partial.size();
      if (lines.cut) room = 0;
      size_t take = piece.size() < room ? piece.size() : room;
      lines.partial.append(piece.substr(0, take));
      lines.leftOut += piece.size() - take;
      lines.cut = lines.cut || piece.size() > take;
      // Remembered because the LF may come in the next call: "ab\r" and then "\n" still gives
      // "ab".
      lines.lastCr = piece.back() == '\r';
    }
    if (lf == std::string_view::npos) return;
    // The CR of a CR LF is part of the line end, not of the line.
    if (lines.lastCr) {
      // The CR is either the last byte stored or, in a cut line, one of those counted as left out;
      // it is taken back from where it went.
      if (!lines.cut && !lines.partial.empty())
        lines.partial.pop_back();
      else if (lines.leftOut > 0)
        --lines.leftOut;
    }
    EndLine(lines);
    bytes.remove_prefix(lf + 1);
  }
}

void EndChildOutput(ChildLines& lines) {
  if (!lines.partial.empty()) EndLine(lines);
}

bool AnyDiagnostic(const ChildLines& lines) {
  for (const ChildLine& line : lines.lines)
    if (line.diagnostic) return true;
  return false;
}

void PassOnChildLines(ChildLines& lines, Severity severity,
                      bool diagnosticsOnly) {
  for (const ChildLine& line : lines.lines)
    if (line.diagnostic || !diagnosticsOnly)
      WriteJobLine(severity, line.passed);
  if (lines.leftOut > 0)
    WriteJobLine(severity,
                 "korvel-publish: " + EscapedLine(lines.prefix, false) +
                     std::to_string(lines.leftOut) +
                     " more bytes of output were left out");
  // A second call repeats nothing, but kept is not reset, so the output bound spans all calls.
  lines.lines.clear();
  lines.leftOut = 0;
}

// Gives the first passed-over line without its mark, but only if the no-game warning is also among
// the lines, before or after it; otherwise an empty string.
std::string NoGameCause(const ChildLines& lines) {
  const std::string noGame = std::string(KorvelMark) + NoGameWarning();
  bool none = false;
  std::string first;
  for (const ChildLine& line : lines.lines) {
    if (!line.diagnostic) continue;
    if (line.text == noGame) none = true;
    if (first.empty() && line.text.find(PassedOverMark) != std::string::npos &&
        line.text.compare(0, KorvelMark.size(), KorvelMark) == 0)
      first = line.text.substr(KorvelMark.size());
  }
  return none ? first : "";
}
