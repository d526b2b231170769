// bulletin/bulletin_pair_test.cc
#include "bulletin/bulletin_pair.h"

#include <gtest/gtest.h>

#include <string>

#include "run/output_file.h"
#include "run/short_text.h"
#include "tests/temp_files.h"

using namespace korvel_test;

// A line ended at once where it fits, against its text and line end
// written as two pieces: lines of 0 to 257 bytes (cut to 255) that start
// at every place from their size and line end before the buffer's end to
// the end itself, then a second line; the files hold the same bytes after
// each line and after the close.
TEST(EndLine, WritesWhatItsTextAndLineEndWouldWrite) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{17}, size_t{254},
                      size_t{255}, size_t{256}, size_t{257}}) {
    size_t kept = size < ShortCapacity ? size : ShortCapacity;
    for (size_t room = 0; room <= kept + 3; ++room) {
      SCOPED_TRACE(::testing::Message()
                   << size << " bytes, " << room << " bytes of room");
      TempFile ended;
      TempFile pieces;
      OutputFile a;
      OutputFile b;
      CreateOutput(a, ended.name);
      CreateOutput(b, pieces.name);
      std::string front(OutputBufferSize - room, 'f');
      WriteOutput(a, front);
      WriteOutput(b, front);
      for (char c : {'a', 'b'}) {
        std::string text(size, c);
        EndLine(a, text);
        WriteOutput(b, KeepShort(text));
        WriteOutput(b, "\r\n");
        ASSERT_EQ(pieces.Read(), ended.Read());
      }
      CloseOutput(a);
      CloseOutput(b);
      ASSERT_EQ(pieces.Read(), ended.Read());
    }
  }
}
