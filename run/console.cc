// run/console.cc
#include "run/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool consoleClosed = false;

void WriteAllTo(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or full console changes nothing
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void ConsoleWrite(const std::string& bytes) {
  WriteAllTo(STDOUT_FILENO, bytes);
}

void DiagnosticLine(std::string_view text) {
#ifdef KORVEL_FUZZING
  // Fuzz logs stay readable: the lines show only when tracing.
  static const bool tracing = std::getenv("KORVEL_FUZZ_TRACE") != nullptr;
  if (!tracing) return;
#endif
  static const char Hex[] = "0123456789ABCDEF";
  std::string line = "korvel: ";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c >= 127) {
      line += "\\x";
      line += Hex[c >> 4];
      line += Hex[c & 15];
    } else {
      line += ch;
    }
  }
  line += '\n';
  WriteAllTo(STDERR_FILENO, line);
}

void ConsoleLine(std::string_view text) {
  if (consoleClosed) return;
  ConsoleWrite(std::string(text) + "\n");
}

void CloseConsole() { consoleClosed = true; }

#ifdef KORVEL_FUZZING
void ReopenConsole() { consoleClosed = false; }
#endif
