// run/file_name.cc
#include "run/file_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "run/fail_run.h"
#include "run/number_text.h"
#include "run/open_name.h"

std::string FileNameOf(const std::string& name) {
  std::string file = name.substr(0, 79);
  if (!file.empty() && file.back() == '.') file.pop_back();
  return file;
}

bool FileExists(const std::string& name) {
  std::string file = FileNameOf(name);
  // O_NONBLOCK: a FIFO or device of that name must not hold up the run. A
  // file behind a link of another user is passed over like one that may
  // not be written.
  int fd = OpenName(file, O_RDWR | O_NONBLOCK);
  if (fd < 0) return false;  // this open is not checked
  struct stat st;
  // Only a regular file is a game's file: a device such as /dev/zero
  // behind that name would never end its first line.
  bool writable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (close(fd) != 0 && errno != EINTR) FailRun(162, AtFileExistsClose);
  return writable;
}

std::string GameNumberText(uint8_t n) {
  return (n < 10 ? "0" : "") + IntText(n);
}

std::string GameFileName(uint8_t n) {
  return "BVX" + GameNumberText(n) + ".DAT";
}
