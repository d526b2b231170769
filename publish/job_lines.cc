// publish/job_lines.cc
#include "publish/job_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "run/console.h"
#include "run/number_text.h"

namespace {

// Puts the job's lines on standard error, marked with a priority when that is the journal. JobLine
// escapes the text and adds the program's name, then WriteJobLine adds the mark and the LF. Text
// given straight to WriteJobLine goes out unescaped.
bool JournalFromEnvironment() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  std::string_view text(stream);
  size_t colon = text.find(':');
  uint64_t device = 0, inode = 0;
  if (colon == std::string_view::npos ||
      !ParseDigits(text.substr(0, colon), UINT64_MAX, &device) ||
      !ParseDigits(text.substr(colon + 1), UINT64_MAX, &inode))
    return false;
  // The variable is inherited even where descriptor 2 was since redirected, so the numbers must
  // match the open file.
  struct stat st;
  if (fstat(STDERR_FILENO, &st) != 0) return false;
  return static_cast<uint64_t>(st.st_dev) == device &&
         static_cast<uint64_t>(st.st_ino) == inode;
}

}  // namespace

bool StandardErrorIsJournal() {
  static const bool journal = JournalFromEnvironment();
  return journal;
}

void WriteJobLine(Severity severity, std::string_view text) {
  std::string line;
  // Room for a three-byte mark and the LF.
  line.reserve(text.size() + 4);
  if (StandardErrorIsJournal())
    line = severity == Severity::Warning ? "<4>" : "<3>";
  line += text;
  line += '\n';
  WriteAllTo(STDERR_FILENO, line);
}

std::string EscapedLine(std::string_view text, bool keepTab) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, 0xFF would be -1 and give a negative index into Hex.
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c < 32 && !(keepTab && c == '\t')) || c >= 127) {
      out += "\\x";
      out += Hex[c >> 4];
      out += Hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

void JobLine(Severity severity, std::string_view text) {
  // An LF inside `text` becomes \x0A, so one message stays one line.
  WriteJobLine(severity, "korvel-publish: " + EscapedLine(text, false));
}
