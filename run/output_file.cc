// run/output_file.cc
#include "run/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "run/diagnostics.h"
#include "run/fail_run.h"

namespace {

constexpr size_t BufferSize = 256 * 1024;

// The open output files: a run has the two bulletins open at most.
OutputFile* openFiles[2] = {};

// A third file would go unflushed by the failure path, so it is refused.
void Register(OutputFile* out) {
  for (OutputFile*& slot : openFiles) {
    if (slot == nullptr) {
      slot = out;
      return;
    }
  }
  FailRun(
      4, AtOutputRegistryFull,
      FileProblem(FileStep::Open, FileKind::Bulletin, out->name, EMFILE, 4));
}

// Ends the run with the number of a failed `step` on `out`.
[[noreturn]] void FailOn(const OutputFile& out, const std::string& file,
                         FileStep step, int error, int number, FailSite site) {
  FailRun(number, site,
          FileProblem(step, FileKind::Bulletin,
                      out.name.empty() ? file : out.name, error, number));
}

void Unregister(OutputFile* out) {
  for (OutputFile*& slot : openFiles)
    if (slot == out) slot = nullptr;
}

// Writes all of bytes; a partial write is no failure by itself: the rest
// is written next. Gives 0, or the errno of the failed write (ENOSPC for a
// write that stores nothing).
int WriteAll(int fd, const char* bytes, size_t count, size_t* written) {
  *written = 0;
  while (*written < count) {
    ssize_t n = write(fd, bytes + *written, count - *written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    *written += static_cast<size_t>(n);
  }
  return 0;
}

// Keeps what was not written, for the failure path's last try.
void DropWritten(OutputFile& out, size_t written) {
  std::memmove(out.buffer.get(), out.buffer.get() + written,
               out.used - written);
  out.used -= written;
}

void Flush(OutputFile& out, FailSite site) {
  size_t written = 0;
  int error = WriteAll(out.fd, out.buffer.get(), out.used, &written);
  DropWritten(out, written);
  if (error != 0)
    FailOn(out, "", FileStep::Write, error, WriteFailureNumber(error), site);
}

// Makes the open descriptor fd the file's, with an empty buffer.
void Adopt(OutputFile& out, int fd) {
  out.fd = fd;
  if (!out.buffer) out.buffer.reset(new char[BufferSize]);
  out.used = 0;
  Register(&out);
}

// A descriptor, or -1 with errno set.
int OpenDescriptor(const std::string& file, int flags) {
  int fd;
  do {
    fd = open(file.c_str(), flags | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void Open(OutputFile& out, const std::string& file, int flags, FileStep step,
          FailSite site) {
  int fd = OpenDescriptor(file, flags);
  if (fd < 0) {
    int error = errno;
    FailOn(out, file, step, error, OpenFailureNumber(error, file.c_str()),
           site);
  }
  Adopt(out, fd);
}

}  // namespace

OutputFile::~OutputFile() {
  if (fd >= 0) {
    Unregister(this);
    close(fd);
  }
}

void CreateOutput(OutputFile& out, const std::string& file) {
  Open(out, file, O_WRONLY | O_CREAT | O_TRUNC, FileStep::Create,
       AtBulletinCreate);
}

void ReopenOutput(OutputFile& out, const std::string& file) {
  // Appending needs no reading: a bulletin that may be written but not
  // read is reopened for writing alone, and its end is not looked at (the
  // system never writes byte 26 itself).
  int fd = OpenDescriptor(file, O_RDWR | O_APPEND);
  if (fd < 0 && errno == EACCES) {
    Open(out, file, O_WRONLY | O_APPEND, FileStep::Reopen, AtBulletinReopen);
    return;
  }
  if (fd < 0) {
    int error = errno;
    FailOn(out, file, FileStep::Reopen, error,
           OpenFailureNumber(error, file.c_str()), AtBulletinReopen);
  }
  Adopt(out, fd);
  struct stat st;
  if (fstat(out.fd, &st) != 0)
    FailOn(out, file, FileStep::Reopen, errno, 162, AtBulletinReopen);
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return;
  off_t tailStart = st.st_size > 128 ? st.st_size - 128 : 0;
  char tail[128];
  ssize_t n;
  do {
    n = pread(out.fd, tail, static_cast<size_t>(st.st_size - tailStart),
              tailStart);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int error = errno;
    FailOn(out, file, FileStep::Cut, error, ReadFailureNumber(error),
           AtBulletinCut);
  }
  const void* eof = std::memchr(tail, 26, static_cast<size_t>(n));
  if (eof == nullptr) return;
  off_t cut = tailStart + (static_cast<const char*>(eof) - tail);
  if (ftruncate(out.fd, cut) != 0) {
    int error = errno;
    FailOn(out, file, FileStep::Cut, error, WriteFailureNumber(error),
           AtBulletinCut);
  }
}

void WriteOutput(OutputFile& out, std::string_view bytes) {
  while (!bytes.empty()) {
    if (out.used == BufferSize) Flush(out, AtBulletinWrite);
    size_t n = std::min(bytes.size(), BufferSize - out.used);
    std::memcpy(out.buffer.get() + out.used, bytes.data(), n);
    out.used += n;
    bytes.remove_prefix(n);
  }
}

char* OutputRoom(OutputFile& out, size_t count) {
  if (out.used + count > BufferSize) Flush(out, AtBulletinWrite);
  return out.buffer.get() + out.used;
}

void OutputCommit(OutputFile& out, size_t used) { out.used += used; }

void CloseOutput(OutputFile& out) {
  Flush(out, AtBulletinClose);
  Unregister(&out);
  int fd = out.fd;
  out.fd = -1;
  // EINTR on close leaves the descriptor closed on this platform.
  if (close(fd) != 0 && errno != EINTR) {
    int error = errno;
    FailOn(out, "", FileStep::Close, error, WriteFailureNumber(error),
           AtBulletinClose);
  }
}

void FlushOpenOutputsQuietly() {
  for (OutputFile* out : openFiles) {
    if (out == nullptr || out->fd < 0) continue;
    size_t written = 0;
    WriteAll(out->fd, out->buffer.get(), out->used, &written);
    DropWritten(*out, written);
  }
}
