// publish/job_lines.cc
#include "publish/job_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool ParseDecimal(std::string_view text, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

bool JournalFromEnvironment() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  std::string_view text(stream);
  size_t colon = text.find(':');
  uint64_t device = 0, inode = 0;
  if (colon == std::string_view::npos ||
      !ParseDecimal(text.substr(0, colon), &device) ||
      !ParseDecimal(text.substr(colon + 1), &inode))
    return false;
  struct stat st;
  if (fstat(STDERR_FILENO, &st) != 0) return false;
  return static_cast<uint64_t>(st.st_dev) == device &&
         static_cast<uint64_t>(st.st_ino) == inode;
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

bool StandardErrorIsJournal() {
  static const bool journal = JournalFromEnvironment();
  return journal;
}

void WriteJobLine(Severity severity, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 4);
  if (StandardErrorIsJournal())
    line = severity == Severity::Warning ? "<4>" : "<3>";
  line += text;
  line += '\n';
  WriteAll(line);
}

std::string EscapedLine(std::string_view text, bool keepTab) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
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
  WriteJobLine(severity, "korvel-publish: " + EscapedLine(text, false));
}
