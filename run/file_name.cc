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

namespace {

FileCheck PassOver(PassedOver why, int error) {
  FileCheck check;
  check.state = FileState::PassedOver;
  check.why = why;
  check.error = error;
  return check;
}

// Why an open for reading and writing of a name failed; Absent when the
// name is not there.
FileCheck FailedOpen(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return FileCheck{};
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return PassOver(PassedOver::NotWritable, error);
    case EISDIR:
    case ENXIO:
      return PassOver(PassedOver::NotRegular, error);
    default:
      return PassOver(PassedOver::TestFailed, error);
  }
}

}  // namespace

bool FileExists(const std::string& name) {
  return CheckFile(name).state == FileState::Accepted;
}

FileCheck CheckFile(const std::string& name) {
  FileCheck check = OpenCheckedFile(name);
  if (check.fd >= 0 && close(check.fd) != 0 && errno != EINTR) {
    int error = errno;
    FailRun(162, AtFileExistsClose,
            FileProblem(FileStep::Test, FileKind::Game, name, error, 162));
  }
  check.fd = -1;
  return check;
}

FileCheck OpenCheckedFile(const std::string& name) {
  std::string file = FileNameOf(name);
  // O_NONBLOCK: a FIFO or device of that name must not hold up the run. A
  // file behind a link that the link rule refuses is passed over like one
  // that may not be written.
  LinkRefusal refusal = LinkRefusal::None;
  int fd = OpenName(file, O_RDWR | O_NONBLOCK, &refusal);
  if (fd < 0 && refusal == LinkRefusal::OthersLink)
    return PassOver(PassedOver::PlantedLink, 0);
  if (fd < 0 && refusal == LinkRefusal::OpenDirectory)
    return PassOver(PassedOver::UntrustedLink, 0);
  if (fd < 0) return FailedOpen(errno);  // this open is not checked
  FileCheck check;
  check.state = FileState::Accepted;
  // Only a regular file is a game's file: a device such as /dev/zero
  // behind that name would never end its first line.
  if (fstat(fd, &check.st) != 0) {
    check = PassOver(PassedOver::TestFailed, errno);
  } else if (!S_ISREG(check.st.st_mode)) {
    check = PassOver(PassedOver::NotRegular,
                     S_ISDIR(check.st.st_mode) ? EISDIR : 0);
  } else if ((check.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    check = PassOver(PassedOver::NotWritable, 0);  // root opens it anyway
  }
  if (check.state == FileState::Accepted) {
    check.fd = fd;
  } else if (close(fd) != 0 && errno != EINTR) {
    int error = errno;
    FailRun(162, AtFileExistsClose,
            FileProblem(FileStep::Test, FileKind::Game, name, error, 162));
  }
  return check;
}

std::string GameNumberText(uint8_t n) {
  return (n < 10 ? "0" : "") + IntText(n);
}

std::string GameFileName(uint8_t n) {
  return "BVX" + GameNumberText(n) + ".DAT";
}
