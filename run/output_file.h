// run/output_file.h: a buffered output file, the layer under the bulletins.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// An output file and its buffer. While open it is known to the failure
// path, which writes out what the buffer holds before the failure message.
// Not copyable or movable: the failure path holds its address.
struct OutputFile {
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // closes without checking: only a failed run gets here

  int fd = -1;
  std::unique_ptr<char[]> buffer;
  size_t used = 0;  // bytes in the buffer not yet written out
  // The name as the run was given it, for the lines on standard error;
  // set before the open (the name as opened serves when empty).
  std::string name;
};

// Creates the file (mode 0666 less the umask), or empties an existing one.
// `file` is the name as opened (see FileNameOf).
void CreateOutput(OutputFile& out, const std::string& file);

// Opens an existing file for appending at its end. Should any of its last
// 128 bytes be byte 26, the file is first cut just before the first of
// them: readers stop at byte 26, so lines appended after it never show.
void ReopenOutput(OutputFile& out, const std::string& file);

// Appends bytes; the buffer goes to the file when full and at the close.
void WriteOutput(OutputFile& out, std::string_view bytes);

// For lines laid in place: room for `count` bytes (at most 64 KiB) at the
// end of the buffer, of which OutputCommit then counts the first `used` as
// written.
char* OutputRoom(OutputFile& out, size_t count);
void OutputCommit(OutputFile& out, size_t used);

// Writes out the buffer and closes the file, checking both.
void CloseOutput(OutputFile& out);

// For the failure path: writes out every open file's buffer, ignoring
// errors.
void FlushOpenOutputsQuietly();
