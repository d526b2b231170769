// run/console.cc
#include "run/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool consoleClosed = false;

}  // namespace

bool WriteAllTo(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = 0;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void ConsoleWrite(std::string_view bytes) { WriteAllTo(STDOUT_FILENO, bytes); }

// Built in a buffer of its own and written at once: the failure path of
// an allocation that failed uses it too, so it allocates nothing.
void DiagnosticLine(std::string_view text) { DiagnosticLineOf("korvel", text); }

void DiagnosticLineOf(std::string_view program, std::string_view text) {
#ifdef KORVEL_FUZZING
  // Fuzz logs stay readable: the lines show only when tracing.
  static const bool tracing = std::getenv("KORVEL_FUZZ_TRACE") != nullptr;
  if (!tracing) return;
#endif
  static const char Hex[] = "0123456789ABCDEF";
  char line[4096];
  size_t used = 0;
  auto add = [&](char c) {
    if (used == sizeof line) {
      WriteAllTo(STDERR_FILENO, std::string_view(line, used));
      used = 0;
    }
    line[used++] = c;
  };
  for (char c : program) add(c);
  add(':');
  add(' ');
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c >= 127) {
      add('\\');
      add('x');
      add(Hex[c >> 4]);
      add(Hex[c & 15]);
    } else {
      add(ch);
    }
  }
  add('\n');
  WriteAllTo(STDERR_FILENO, std::string_view(line, used));
}

void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int held = open("/dev/null", O_RDWR);
    if (held >= 0 && held != fd) close(held);  // fd was taken meanwhile
  }
}

void ConsoleLine(std::string_view text) {
  if (consoleClosed) return;
  ConsoleWrite(std::string(text) + "\n");
}

void CloseConsole() { consoleClosed = true; }

#ifdef KORVEL_FUZZING
void ReopenConsole() { consoleClosed = false; }
#endif
