// publish/root_copy_test.cc
#include "publish/root_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "publish/job_signals.h"
#include "tests/as_nobody.h"
#include "tests/temp_files.h"

namespace {

using korvel_test::FileContents;
using korvel_test::PartEnd;
using korvel_test::RunPart;
using korvel_test::TempDir;

// Copies `bytes` with the bound `maxSize` in a child, under the job's
// clock; the copy lands in d/copy.
PartEnd Copy(const TempDir& d, const std::string& bytes, uint64_t maxSize) {
  std::string from = d.File("from", bytes);
  std::string to = d.path + "/copy";
  return RunPart([&] {
    StartJobClock(60);
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    CopyForRoot(in, out, maxSize, "KORVEL");
    return 0;
  });
}

// --max-size holds to the byte: a file of that size is copied whole, one
// byte more ends the job with 74.
TEST(CopyForRoot, MaxSizeToTheByte) {
  struct Case {
    size_t size;
    uint64_t maxSize;
    int status;
  } cases[] = {{0, 0, 0},
               {1, 0, 74},
               {7000, 7000, 0},
               {7001, 7000, 74},
               {3 << 20, 3 << 20, 0},
               {(3 << 20) + 1, 3 << 20, 74}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TempDir d;
    std::string bytes(c.size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(i * 7 + i / 251);
    PartEnd end = Copy(d, bytes, c.maxSize);
    EXPECT_EQ(c.status, end.status);
    if (c.status == 0) {
      EXPECT_EQ("", end.err);
      EXPECT_TRUE(FileContents(d.path + "/copy") == bytes);
    } else {
      EXPECT_EQ(
          "korvel-publish: KORVEL: the new file grew past --max-size; the "
          "published files are unchanged\n",
          end.err);
    }
  }
}

}  // namespace
