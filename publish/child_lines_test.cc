// publish/child_lines_test.cc
#include "publish/child_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/diagnostics.h"

namespace {

// Feeds pieces of child output to AddChildOutput, closes them with EndChildOutput and checks the
// lines that come out. The tests start from Make, whose prefix and two replacements shape the
// expected text. Passed puts "D " or "C " in front of a line for its diagnostic flag, so one
// comparison covers order, flag and wording. EndChildOutput has to come before the checks, since a
// last line without an LF is still in `partial` until then.
std::vector<std::string> Passed(ChildLines& lines) {
  std::vector<std::string> out;
  for (const ChildLine& line : lines.lines)
    out.push_back(std::string(line.diagnostic ? "D " : "C ") + line.passed);
  return out;
}

ChildLines Make() {
  ChildLines lines;
  lines.prefix = "/srv/set07: ";
  lines.replace = {{"/dev/fd/9", "KORVEL"}, {"/dev/fd/10", "out/KORVELG"}};
  return lines;
}

TEST(ChildLines, LinesInOrderWithPrefixAndNames) {
  // "/dev/fd/99" begins with a replaced text but a digit follows it, so it stays. The CR in
  // "tab\rCR" has no LF after it, so it is text and is passed on as \x0D.
  const std::string output =
      "Scanning WINNERS.BVX.\r\n"
      "korvel: WINNERS.BVX: a warning\n"
      "Writing  /dev/fd/9. & /dev/fd/10..  Please Wait...\r\n"
      "/dev/fd/99 stays\n"
      "raw \x1b]8;;x\x07 and\ttab\rCR \xff\n"
      "last without LF";
  const std::vector<std::string> expected = {
      "C korvel-publish: /srv/set07: Scanning WINNERS.BVX.",
      "D korvel-publish: /srv/set07: korvel: WINNERS.BVX: a warning",
      "C korvel-publish: /srv/set07: Writing  KORVEL. & out/KORVELG..  Please "
      "Wait...",
      "C korvel-publish: /srv/set07: /dev/fd/99 stays",
      "C korvel-publish: /srv/set07: raw \\x1B]8;;x\\x07 and\ttab\\x0DCR \\xFF",
      "C korvel-publish: /srv/set07: last without LF",
  };
  // Whole, and cut into two pieces anywhere.
  for (size_t cut = 0; cut <= output.size(); ++cut) {
    ChildLines lines = Make();
    AddChildOutput(lines, output.substr(0, cut));
    // Some cuts fall between a CR and its LF or inside "/dev/fd/10", so what the first call left
    // open must carry over. The first and last cut make one piece empty.
    AddChildOutput(lines, output.substr(cut));
    EndChildOutput(lines);
    EXPECT_EQ(expected, Passed(lines)) << "cut at " << cut;
    EXPECT_TRUE(AnyDiagnostic(lines));
    EXPECT_EQ(0u, lines.leftOut);
  }
}

TEST(ChildLines, LongLinesAndTheWholeAreBounded) {
  ChildLines lines = Make();
  AddChildOutput(lines, std::string(1500, 'a') + "\r\n");
  // The line is exactly full when its CR comes, and the LF follows in a call of its own: the CR is
  // still part of the line end and not counted as left out.
  AddChildOutput(lines, std::string(1000, 'b') + "\r");
  AddChildOutput(lines, "\n");
  EndChildOutput(lines);
  ASSERT_EQ(2u, lines.lines.size());
  EXPECT_EQ(std::string(1000, 'a'), lines.lines[0].text);
  EXPECT_EQ(std::string(1000, 'b'), lines.lines[1].text);
  // All from the first line: 1500 - 1000 bytes, without its CR and LF.
  EXPECT_EQ(500u, lines.leftOut);

  ChildLines flood = Make();
  const std::string line = std::string(99, 'x') + "\n";
  for (int i = 0; i < 20000; ++i) AddChildOutput(flood, line);
  EndChildOutput(flood);
  // Each line passed on is "korvel-publish: /srv/set07: " and its 99
  // bytes, 128 bytes with the LF.
  EXPECT_LE(flood.kept, ChildOutputBytes);
  EXPECT_EQ(ChildOutputBytes / 128, flood.lines.size());
  // 1048576 / 128 keeps 8192 lines; the other 11808 count 100 bytes each, their LF included but
  // not the prefix, which gives 1180800.
  EXPECT_EQ(2000000u - 100 * flood.lines.size(), flood.leftOut);
}

TEST(ChildLines, NoGameCauseNeedsBothLines) {
  const std::string passed = "BVX01.DAT" + std::string(PassedOverMark) +
                             "it may not be opened: Permission denied";
  const std::string none = "korvel: " + NoGameWarning() + "\n";
  struct Case {
    std::string output, cause;
  } cases[] = {
      {"korvel: " + passed + "\nkorvel: BVX02.DAT" + PassedOverMark + "x\n" +
           none,
       passed},
      {none, ""},                        // no game file there at all
      {"korvel: " + passed + "\n", ""},  // others were read
      {passed + "\n" + none, ""},        // not korvel's own line
  };
  for (const Case& c : cases) {
    ChildLines lines = Make();
    AddChildOutput(lines, c.output);
    EndChildOutput(lines);
    EXPECT_EQ(c.cause, NoGameCause(lines)) << c.output;
  }
}

}  // namespace
