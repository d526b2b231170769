// run/console.cc
#include "run/console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

bool consoleClosed = false;

}  // namespace

void ConsoleWrite(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or full console changes nothing
    done += static_cast<size_t>(n);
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
