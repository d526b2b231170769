// run/fail_run.cc
#include "run/fail_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "run/console.h"
#include "run/output_file.h"

[[noreturn]] void FailRun(int number, FailSite site, std::string_view why) {
  DiagnosticLine(why);
  FailRun(number, site);
}

[[noreturn]] void FailRun(int number, FailSite site) {
  // The operator then sees every bulletin line finished before the
  // failure, and the bulletins hold no space past their ends.
  FlushOpenOutputsQuietly();
  CloseConsole();
  char message[48];
  std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X.\r\n",
                number, static_cast<unsigned>(site.unit),
                static_cast<unsigned>(site.place));
  ConsoleWrite(message);
#ifdef KORVEL_FUZZING
  throw RunFailure{number};
#else
  _exit(number);
#endif
}

namespace {

// POSIX says ENOENT both for a missing file and for a missing directory on
// its way; the program tells them apart by looking at the directory part.
bool DirectoryPartExists(const char* name) {
  const char* slash = std::strrchr(name, '/');
  if (slash == nullptr) return true;  // the current directory
  std::string dir(name, slash == name ? 1 : static_cast<size_t>(slash - name));
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int OpenFailureNumber(int error, const char* name) {
  switch (error) {
    case ENOENT:
      return DirectoryPartExists(name) ? 2 : 3;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case ENOSPC:
    case EDQUOT:
      return 101;
    case EIO:
      return 161;
    default:
      return 162;
  }
}

int ReadFailureNumber(int error) {
  if (error == EIO) return 161;
  if (error == EISDIR) return 5;
  return 162;
}

int WriteFailureNumber(int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return 101;
  return 160;
}
