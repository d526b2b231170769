// run/output_file.cc
#include "run/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "run/diagnostics.h"
#include "run/fail_run.h"
#include "run/open_name.h"

// A 32-bit build asks for 64-bit file offsets (CMakeLists.txt): bulletins
// and the files read past 2 GiB work there too.
static_assert(sizeof(off_t) == 8, "off_t must have 64 bits");

namespace {

// The open output files: a run has the two bulletins open at most.
OutputFile* openFiles[2] = {};

// False once a full disk met space held ahead: no file takes any more.
bool allocateAhead = true;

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

// Cuts the file back to its size, which gives back the space past its end
// (closing or punching a hole would not). The size is the file's own, so
// no byte goes, whoever wrote it. Only fstat and ftruncate: the break
// handler calls this too.
void Release(OutputFile& out) {
  if (!out.holding) return;
  struct stat st;
  if (fstat(out.fd, &st) != 0) return;
  int result;
  do {
    result = ftruncate(out.fd, st.st_size);
  } while (result != 0 && errno == EINTR);
  if (result == 0) out.holding = false;
  out.heldTo = 0;
}

// Holds space from where a write of `count` bytes goes, unless held
// already: as much as the file holds (at most AllocateStep) and at least
// the write, so a long bulletin soon takes whole steps. A bulletin whose
// first write is less than a piece (rankings that fit in the buffer)
// takes none: the writeback of so few pages at its close costs less than
// taking and cutting back.
void AllocateAhead(OutputFile& out, size_t count) {
  off_t wanted = static_cast<off_t>(count);
  if (!out.allocating || out.size + wanted <= out.heldTo) return;
  if (out.size == 0 && count < OutputBufferSize) {
    out.allocating = false;
    return;
  }
  off_t length = std::max(wanted, std::min(out.size, AllocateStep));
  out.holding = true;
  int result;
  do {
    result = fallocate(out.fd, FALLOC_FL_KEEP_SIZE, out.size, length);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    out.heldTo = out.size + length;
    return;
  }
  out.allocating = false;
  Release(out);
}

bool AnyHolding() {
  for (OutputFile* out : openFiles)
    if (out != nullptr && out->holding) return true;
  return false;
}

// WriteAll for a bulletin's buffer, with space held ahead of it. A full
// disk while space is held is met by giving it all back and trying the
// rest once more.
int WriteHeld(OutputFile& out, size_t count, size_t* written) {
  AllocateAhead(out, count);
  const char* bytes = out.buffer.get();
  int error = WriteAll(out.fd, bytes, count, written);
  if ((error == ENOSPC || error == EDQUOT) && AnyHolding()) {
    StopAllocatingAhead();
    size_t more = 0;
    error = WriteAll(out.fd, bytes + *written, count - *written, &more);
    *written += more;
  }
  out.size += static_cast<off_t>(*written);
  return error;
}

// Keeps what was not written, for the failure path's last try.
void DropWritten(OutputFile& out, size_t written) {
  std::memmove(out.buffer.get(), out.buffer.get() + written,
               out.used - written);
  out.used -= written;
}

void Flush(OutputFile& out, FailSite site) {
  size_t written = 0;
  int error = WriteHeld(out, out.used, &written);
  DropWritten(out, written);
  if (error != 0)
    FailOn(out, "", FileStep::Write, error, WriteFailureNumber(error), site);
}

// Makes the open descriptor fd the file's, with an empty buffer.
void Adopt(OutputFile& out, int fd, const std::string& file) {
  out.fd = fd;
  if (out.name.empty()) out.name = file;
  ReserveOutput(out);
  out.used = 0;
  Register(&out);
}

// A descriptor for writing, or -1 with errno set. Reading too where that
// is allowed, for ContinueOutput's look at the file's end; but a FIFO is
// only ever opened for writing, since a reader of our own would keep it
// open without its real reader. O_NONBLOCK: a FIFO without a reader fails
// with ENXIO instead of waiting for one. `st` gets what the descriptor
// is, and a failed fstat gives -1 as a failed open does.
int OpenForWriting(const std::string& file, LinkRefusal* refusal,
                   struct stat* st) {
  int fd = OpenName(file, O_RDWR | O_CREAT | O_NONBLOCK, refusal);
  if (fd >= 0) {
    if (fstat(fd, st) == 0 && !S_ISFIFO(st->st_mode)) return fd;
    close(fd);
  } else if (errno != EACCES || *refusal != LinkRefusal::None) {
    return -1;
  }
  fd = OpenName(file, O_WRONLY | O_CREAT | O_NONBLOCK, refusal);
  if (fd >= 0 && fstat(fd, st) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

OutputFile::~OutputFile() {
  if (fd >= 0) {
    Release(*this);
    Unregister(this);
    close(fd);
  }
}

void ReserveOutput(OutputFile& out) {
  if (!out.buffer)
    out.buffer = NewPageBuffer(OutputBufferSize + OutputRoomLimit);
}

void OpenOutput(OutputFile& out, const std::string& file, FailSite site) {
  LinkRefusal refusal = LinkRefusal::None;
  struct stat st;
  int fd = OpenForWriting(file, &refusal, &st);
  if (fd < 0 && refusal != LinkRefusal::None)
    FailRun(5, site,
            RefusedLinkProblem(FileKind::Bulletin,
                               out.name.empty() ? file : out.name, refusal));
  if (fd < 0) {
    int error = errno;
    FailOn(out, file, FileStep::Create, error,
           OpenFailureNumber(error, file.c_str()), site);
  }
  Adopt(out, fd, file);
  out.regular = S_ISREG(st.st_mode);
  out.identity = {st.st_dev, st.st_ino};
  out.size = st.st_size;
  out.heldTo = 0;
  out.allocating = out.regular && allocateAhead;
  out.holding = false;
  // Writes wait as usual once the open is done.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
    FailOn(out, file, FileStep::Create, errno, 162, site);
}

void EmptyOutput(OutputFile& out, FailSite site) {
  if (!out.regular) return;
  int result;
  do {
    result = ftruncate(out.fd, 0);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int error = errno;
    FailOn(out, "", FileStep::Create, error,
           OpenFailureNumber(error, out.name.c_str()), site);
  }
  // Emptying gives back any space the file held.
  out.size = 0;
  out.heldTo = 0;
  out.holding = false;
}

bool LockOutput(OutputFile& out, FailSite site) {
  if (!out.regular) return true;
  int result;
  do {
    result = flock(out.fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  if (errno == ENOLCK || errno == EOPNOTSUPP) return true;
  FailOn(out, "", FileStep::Create, errno, 162, site);
}

void CreateOutput(OutputFile& out, const std::string& file) {
  OpenOutput(out, file, AtBulletinCreate);
  EmptyOutput(out, AtBulletinCreate);
}

void ContinueOutput(OutputFile& out) {
  int flags = fcntl(out.fd, F_GETFL);
  if (flags < 0 || fcntl(out.fd, F_SETFL, flags | O_APPEND) < 0)
    FailOn(out, "", FileStep::Reopen, errno, 162, AtBulletinReopen);
  struct stat st;
  if (fstat(out.fd, &st) != 0)
    FailOn(out, "", FileStep::Reopen, errno, 162, AtBulletinReopen);
  out.size = st.st_size;
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return;
  // Appending needs no reading: a bulletin that may be written but not
  // read was opened for writing alone, and its end is not looked at (korvel
  // never writes byte 26 itself).
  if ((flags & O_ACCMODE) == O_WRONLY) return;
  off_t tailStart = st.st_size > 128 ? st.st_size - 128 : 0;
  char tail[128];
  ssize_t n;
  do {
    n = pread(out.fd, tail, static_cast<size_t>(st.st_size - tailStart),
              tailStart);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int error = errno;
    FailOn(out, "", FileStep::Cut, error, ReadFailureNumber(error),
           AtBulletinCut);
  }
  const void* eof = std::memchr(tail, 26, static_cast<size_t>(n));
  if (eof == nullptr) return;
  off_t cut = tailStart + (static_cast<const char*>(eof) - tail);
  if (ftruncate(out.fd, cut) != 0) {
    int error = errno;
    FailOn(out, "", FileStep::Cut, error, WriteFailureNumber(error),
           AtBulletinCut);
  }
  // The cut gave back the space held past it too.
  out.size = cut;
  out.heldTo = 0;
  out.holding = false;
}

void WriteOutFullBuffer(OutputFile& out) {
  size_t written = 0;
  int error = WriteHeld(out, OutputBufferSize, &written);
  // What follows the piece stays either way: finished lines, which the
  // failure path writes out too.
  DropWritten(out, written);
  if (error != 0)
    FailOn(out, "", FileStep::Write, error, WriteFailureNumber(error),
           AtBulletinWrite);
}

// Fills the buffer to the brim before writing it out, so that the file
// gets whole pieces.
void WriteOutputPieces(OutputFile& out, std::string_view bytes) {
  while (!bytes.empty()) {
    if (out.used == OutputBufferSize) WriteOutFullBuffer(out);
    size_t n = std::min(bytes.size(), OutputBufferSize - out.used);
    std::memcpy(out.buffer.get() + out.used, bytes.data(), n);
    out.used += n;
    bytes.remove_prefix(n);
  }
}

void FlushOutput(OutputFile& out) { Flush(out, AtBulletinClose); }

void CloseOutput(OutputFile& out) {
  Flush(out, AtBulletinClose);
  // A cut that fails leaves space past the end, not a wrong byte: the
  // close goes on.
  Release(out);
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
  // Given back first: the last writes then find the space that they would
  // have found without any held.
  ReleaseHeldSpace();
  for (OutputFile* out : openFiles) {
    if (out == nullptr || out->fd < 0) continue;
    size_t written = 0;
    WriteAll(out->fd, out->buffer.get(), out->used, &written);
    DropWritten(*out, written);
  }
}

void ReleaseHeldSpace() {
  for (OutputFile* out : openFiles)
    if (out != nullptr && out->fd >= 0) Release(*out);
}

void StopAllocatingAhead() {
  allocateAhead = false;
  for (OutputFile* out : openFiles) {
    if (out == nullptr || out->fd < 0) continue;
    out->allocating = false;
    Release(*out);
  }
}
