// run/output_file.h: a buffered output file, the layer under the bulletins.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "run/fail_run.h"
#include "run/open_name.h"
#include "run/page_buffer.h"

// An output file and its buffer. While open it is known to the failure
// path, which writes out what the buffer holds before the failure message.
// Not copyable or movable: the failure path holds its address.
struct OutputFile {
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // closes without checking: only a failed run gets here

  int fd = -1;
  bool regular = false;   // a regular file, which is locked and emptied
  FileIdentity identity;  // of the open file, which a name must still lead to
  // OutputBufferSize bytes and OutputRoomLimit beyond them.
  PageBuffer buffer;
  size_t used = 0;  // bytes in the buffer not yet written out
  // The name as the run was given it, for the lines on standard error;
  // set before the open (the name as opened serves when empty).
  std::string name;
  // Space held ahead of the writes of a regular file (see AllocateStep):
  // where the next write goes, the end of the space held for it, whether
  // space is still taken ahead, and whether some may lie past the end.
  off_t size = 0;
  off_t heldTo = 0;
  bool allocating = false;
  bool holding = false;
};

// Gives the file its buffer ahead of any open, so that a memory limit
// ends the run before a bulletin is touched.
void ReserveOutput(OutputFile& out);

// Opens `file` (the name as opened, see FileNameOf) for writing by the
// link rule (run/open_name.h), creating it with mode 0666 less the umask
// when it is missing, and without emptying it. A FIFO without a reader
// fails at once (ENXIO) instead of holding up the run. A failure ends the
// run at `site`.
void OpenOutput(OutputFile& out, const std::string& file, FailSite site);

// Empties the file when it is a regular one; a device or FIFO is left as
// it is.
void EmptyOutput(OutputFile& out, FailSite site);

// Takes an exclusive lock on a regular file, held until the file is
// closed. False when another process holds one; a file system without
// locks (ENOLCK, EOPNOTSUPP) gives true without a lock.
bool LockOutput(OutputFile& out, FailSite site);

// Opens and empties a file of its own: OpenOutput, then EmptyOutput.
void CreateOutput(OutputFile& out, const std::string& file);

// Goes on at the end of the open file, appending. Should any of its last
// 128 bytes be byte 26, the file is first cut just before the first of
// them: readers stop at byte 26, so lines appended after it never show.
// A file that may be written but not read is continued without that
// look.
void ContinueOutput(OutputFile& out);

// A buffer is written out in pieces of OutputBufferSize bytes, each once
// the bytes after it arrive: the line that crosses the end goes into the
// room beyond it and stays for the next piece. Whole pages at a time keep
// the kernel's write path cheap.
inline constexpr size_t OutputBufferSize = 256 * 1024;
inline constexpr size_t OutputRoomLimit = 64 * 1024;

// Writes out the buffer's first OutputBufferSize bytes and keeps the rest
// at its front; for the two below.
void WriteOutFullBuffer(OutputFile& out);

// A regular file whose first write is a whole piece takes its space ahead
// of the writes (fallocate, keeping its size), as much as it holds and at
// most AllocateStep at a time, and gives back what lies past its end when
// it is closed, at the end of the run and on the failure path: a file
// emptied and written again then needs no writeback at its close, which
// the next run's emptying would wait for. None of it shows:
//   - a file whose fallocate fails in any way is cut back to its size at
//     once (a failure may keep part of the space) and takes no more;
//   - a write that finds the disk full (ENOSPC, EDQUOT) while space is
//     held gives back what both bulletins hold, stops the taking for the
//     run and is tried once more, so a nearly full disk fails where it
//     would have without any of this;
//   - a file-size limit still fails the write that passes it.
// SIGTERM, SIGHUP and SIGKILL can leave up to one step held past the end,
// until the next run empties the file.
inline constexpr off_t AllocateStep = 4 * 1024 * 1024;

// Appends bytes; the buffer goes to the file when full and at the close.
void WriteOutputPieces(OutputFile& out, std::string_view bytes);
inline void WriteOutput(OutputFile& out, std::string_view bytes) {
  if (bytes.size() > OutputBufferSize - out.used)
    return WriteOutputPieces(out, bytes);
  std::memcpy(out.buffer.get() + out.used, bytes.data(), bytes.size());
  out.used += bytes.size();
}

// For lines laid in place: room for `count` bytes at the end of the
// buffer, of which OutputCommit then counts the first `used` as written.
// The buffer never holds more than OutputBufferSize bytes between lines,
// so OutputRoomLimit bytes are always there; the longest line a caller
// lays is its count, known when it is built.
template <size_t count>
inline char* OutputRoom(OutputFile& out) {
  static_assert(count <= OutputRoomLimit, "the line overruns the room");
  return out.buffer.get() + out.used;
}
inline void OutputCommit(OutputFile& out, size_t used) {
  out.used += used;
  if (out.used > OutputBufferSize) WriteOutFullBuffer(out);
}

// Writes out the buffer and keeps the file open, checking the writes.
void FlushOutput(OutputFile& out);

// Writes out the buffer and closes the file, checking both.
void CloseOutput(OutputFile& out);

// For the failure path: gives back the space held past the ends of the
// open files, then writes out every open file's buffer, ignoring errors.
void FlushOpenOutputsQuietly();

// Gives back the space held past the ends of the open files, ignoring
// errors; the files keep every byte. Safe in a signal handler: it calls
// fstat and ftruncate alone.
void ReleaseHeldSpace();

// Stops taking space ahead for the rest of the run, after giving back
// what the open files hold.
void StopAllocatingAhead();
