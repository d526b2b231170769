// tests/e2e/smoke_test.cc: the program's frame, end to end.
#include <gtest/gtest.h>

#include "tests/e2e/game_dir.h"

using namespace korvel_test;

TEST(Usage, NoArgumentWritesTheUsageTextAndTouchesNothing) {
  GameDir dir;
  dir.Write("WINNERS.BVX", "100\r\nAda\r\n");
  // This is the default name of the plain bulletin, so a run that went on with default names would
  // replace these bytes.
  dir.Write("KORVEL", "old bulletin");
  auto before = dir.Snapshot();
  RunResult r = dir.Run({});
  EXPECT_EQ(0, r.status);
  // The whole console must match, so extra output fails too; C3 9F is one UTF-8 character, U+00DF.
  EXPECT_EQ(
      "KORVEL v.1.00\xC3\x9F Syntax:  KORVEL BVX<xx>.CFG <ASCIIOUTFILE> "
      "<ANSIOUTFILE>\n"
      "\n"
      "If no ASCII output file is specified then KORVEL is used as the "
      "default.\n"
      "If no ANSI output file is specified then KORVELG is used as the "
      "default.\n",
      r.console);
  EXPECT_EQ(before, dir.Snapshot());
}
