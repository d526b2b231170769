// run/line_input_test.cc
#include "run/line_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "run/diagnostics.h"
#include "tests/as_nobody.h"
#include "tests/temp_files.h"

using namespace korvel_test;

namespace {

TextInput Open(const TempFile& f) {
  return OpenTextInput(f.name, FileKind::Config, AtInputRead);
}

// One read fills the buffer: fixtures built on this size put a line end,
// a token or a byte 26 across two fills.
constexpr size_t Fill = InputBufferSize;

// Bytes that are no CR, LF or 26, to fill lines with.
std::string Filler(size_t n, char c = 'x') { return std::string(n, c); }

// Lines of 98 bytes and CR LF, as many as fit whole in the first fill.
constexpr size_t LeadLines = Fill / 100;
std::string LeadBytes() {
  std::string bytes;
  for (size_t i = 0; i < LeadLines; ++i) bytes += Filler(98) + "\r\n";
  return bytes;
}
// The bytes from the lead lines' end up to the boundary.
constexpr size_t LeadGap = Fill - LeadLines * 100;
static_assert(LeadGap >= 2, "a short line and its CR fit in the gap");

// The whole-line read into a short text that held another line before.
std::string ReadInto(TextInput& in, size_t capacity) {
  ShortText line;
  line += "an earlier line";
  return std::string(ReadWholeLineInto(in, capacity, &line));
}

// Both forms of the whole-line read follow the same rules.
struct Reader {
  const char* name;
  std::string (*read)(TextInput&, size_t);
};
const Reader Readers[] = {{"ReadWholeLine", ReadWholeLine},
                          {"ReadWholeLineInto", ReadInto}};

}  // namespace

TEST(ReadWholeLine, LineEndsAndByte26) {
  // Each step is one whole-line read (capacity 255) and AtFileEnd after it.
  struct Step {
    std::string text;
    bool atEnd;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Step> steps;
  } cases[] = {
      {"CR LF and lone CR end lines alike",
       "ab\r\ncd\ref\r\n",
       {{"ab", false}, {"cd", false}, {"ef", true}}},
      {"a lone CR before CR LF is an empty line",
       "a\r\r\nb",
       {{"a", false}, {"", false}, {"b", true}}},
      {"LF then CR: the LF is text", "a\n\rb", {{"a\n", false}, {"b", true}}},
      {"an LF-only file is one long line",
       "one\ntwo\nthree\n",
       {{"one\ntwo\nthree\n", true}, {"", true}}},
      {"an LF at the start of a line",
       "\nab\r\nc",
       {{"\nab", false}, {"c", true}}},
      {"last line without a line end",
       "x\r\nlast",
       {{"x", false}, {"last", true}}},
      {"an empty line after the last line",
       "x\r\n\r\n",
       {{"x", false}, {"", true}, {"", true}}},
      {"byte 26 in mid-line ends the data",
       "ab\x1a"
       "cd\r\nef\r\n",
       {{"ab", true}, {"", true}, {"", true}}},
      {"byte 26 at the end", "ab\r\n\x1a", {{"ab", true}, {"", true}}},
      {"byte 26 right after a CR is not taken for an LF",
       "ab\r\x1a\ncd",
       {{"ab", true}, {"", true}}},
      {"control bytes, NUL and bytes above 127 are text",
       std::string("a\tb\x01\0c\xc4\xb3\r\nz", 11),
       {{std::string("a\tb\x01\0c\xc4\xb3", 8), false}, {"z", true}}},
      {"an empty file", "", {{"", true}, {"", true}}},
      {"a file of a byte 26 alone", "\x1a", {{"", true}}},
      {"a CR as the file's last byte", "ab\r", {{"ab", true}}},
      {"two CRs at the end", "ab\r\r", {{"ab", false}, {"", true}}},
  };
  for (const Reader& r : Readers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ": " + c.what);
      TempFile f(c.bytes);
      TextInput in = Open(f);
      EXPECT_EQ(c.bytes.empty() || c.bytes[0] == '\x1a', AtFileEnd(in));
      for (const Step& s : c.steps) {
        EXPECT_EQ(s.text, r.read(in, 255));
        EXPECT_EQ(s.atEnd, AtFileEnd(in));
      }
      CloseTextInput(in, AtInputRead);
    }
  }
}

TEST(ReadWholeLine, CapacityCutPassesOverTheRestOfTheLine) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += static_cast<char>('a' + i % 26);
  TempFile f(line + "\r\nnext\r\n" + line + "\rafter");
  for (const Reader& r : Readers) {
    SCOPED_TRACE(r.name);
    TextInput in = Open(f);
    EXPECT_EQ(line.substr(0, 255), r.read(in, 255));
    EXPECT_EQ("next", r.read(in, 255));
    EXPECT_EQ(line.substr(0, 17), r.read(in, 17));
    EXPECT_EQ("after", r.read(in, 255));
    EXPECT_TRUE(AtFileEnd(in));
  }
}

TEST(ReadWholeLine, CapacityEdges) {
  struct Case {
    std::string bytes;
    size_t capacity;
    std::string first, second;
    bool atEnd;
  } cases[] = {
      // The CR right at the capacity still ends the same line.
      {"abc\r\nd", 3, "abc", "d", true},
      {"abc\rd", 3, "abc", "d", true},
      // A byte 26 beyond the capacity stops the line advance too.
      {"abcdef\x1aghi\r\nj", 3, "abc", "", true},
      // An LF beyond the capacity is passed over like any text.
      {"abc\nde\r\nf", 2, "ab", "f", true},
      {"a\r\n", 1, "a", "", true},
      // A name cut at 17 whose line ends in the buffer, and one whose end
      // lies too far on for the usual line.
      {"Florian Rasmussen\r\nx", 17, "Florian Rasmussen", "x", true},
      {"Bartholomew Featherstonehaugh\r\nx", 17, "Bartholomew Feath", "x",
       true},
      {std::string(17 + 40, 'n') + "\r\nx", 17, std::string(17, 'n'), "x",
       true},
  };
  for (const Reader& r : Readers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ": " + c.bytes);
      TempFile f(c.bytes);
      TextInput in = Open(f);
      EXPECT_EQ(c.first, r.read(in, c.capacity));
      EXPECT_EQ(c.second, r.read(in, c.capacity));
      EXPECT_EQ(c.atEnd, AtFileEnd(in));
    }
  }
}

TEST(LineAdvance, PassesOverOneLineAndItsEnd) {
  TempFile f("skip me\nstill line 1\r\n\r\n3\r\x1a");
  TextInput in = Open(f);
  LineAdvance(in);
  EXPECT_EQ("", ReadWholeLine(in, 255));  // line 2 is empty
  LineAdvance(in);                        // line 3 with its lone CR
  EXPECT_TRUE(AtFileEnd(in));
  LineAdvance(in);  // at the end of data: nothing happens
  EXPECT_TRUE(AtFileEnd(in));
}

TEST(EndOfData, RepeatedReadsGiveEmptyTextAndZero) {
  const std::string fixtures[] = {"", "7\r\n",
                                  "7\r\n\x1a"
                                  "8\r\n",
                                  "7\x1a"};
  for (const std::string& bytes : fixtures) {
    SCOPED_TRACE(bytes);
    TempFile f(bytes);
    TextInput in = Open(f);
    if (!bytes.empty()) {
      EXPECT_EQ(7, ReadIntegerField(in));
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(AtFileEnd(in));
      EXPECT_EQ("", ReadWholeLine(in, 255));
      EXPECT_EQ(0, ReadIntegerField(in));
      Real r = ReadRealField(in);
      EXPECT_EQ(0.0, r);
      EXPECT_FALSE(std::signbit(r));
    }
    CloseTextInput(in, AtInputRead);
  }
}

TEST(ReadIntegerField, FindsTheNumberWhereverItStands) {
  std::string allBlanks;
  for (int b = 0; b <= 32; ++b)
    if (b != 26) allBlanks += static_cast<char>(b);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int32_t> fields;
    bool atEnd;
  } cases[] = {
      {"tab, -7, then a comment", "\t-7 comment\r\n5\r\n", {-7, 5}, true},
      {"4 2 reads 4 and the 2 is passed over", "4 2\r\n9\r\n", {4, 9}, true},
      {"an empty line is passed over", "\r\n15\r\n16\r\n", {15, 16}, true},
      {"blank lines and blanks on them",
       "  \r\n\t\r\n   15 x\r\n16",
       {15, 16},
       true},
      {"every byte 0..32 but 26 is a blank, across line ends",
       allBlanks + "\r\n" + allBlanks + "8\r\n9",
       {8, 9},
       true},
      {"a lone LF ends the token but not the line",
       "12\n13\r\n14",
       {12, 14},
       true},
      {"byte 26 ends the token and the data",
       "12\x1a"
       "34\r\n",
       {12, 0},
       true},
      {"byte 26 among the blanks", "  \x1a 5\r\n", {0, 0}, true},
      {"the line end after the last number", "12\r\n", {12}, true},
      {"a blank line after the last number", "12\r\n\r\n", {12, 0}, true},
      {"hex and sign", "$ff\r\n-$10\r\n+3\r\n", {255, -16, 3}, true},
      {"a 40-character token: its first 32 bytes count",
       std::string(38, '0') + "12\r\n5",
       {0, 5},
       true},
      {"the 32nd byte is kept, the 33rd dropped",
       std::string(30, '0') + "12x\r\n5",
       {12, 5},
       true},
      {"nine digits, then ten",
       "999999999\r\n2147483647\r\n-0\r\n",
       {999999999, 2147483647, 0},
       true},
      {"a dropped tail is no failure",
       std::string(32, '0') + "abc\r\n",
       {0},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f(c.bytes);
    TextInput in = Open(f);
    for (int32_t expected : c.fields) EXPECT_EQ(expected, ReadIntegerField(in));
    EXPECT_EQ(c.atEnd, AtFileEnd(in));
  }
}

// The offsets of a winners file over 2 GiB, past 2^31 and 2^32, as a
// 32-bit build counts them: a small file whose first byte is taken to lie
// that far in, read across a fill with a field on the boundary.
TEST(InputOffset, CountsPast2GiBAnd4GiB) {
  const std::string bytes = Filler(Fill - 3) + "\r\n4" + "2\r\n9\r\n";
  TempFile f(bytes);
  for (uint64_t far :
       {uint64_t{1} << 31, (uint64_t{1} << 32) - 2, (uint64_t{5} << 30) + 7}) {
    SCOPED_TRACE(far);
    TextInput in = Open(f);
    ASSERT_EQ(0u, InputOffset(in));
    in.bufferAt = far;
    LineAdvance(in);
    EXPECT_EQ(far + Fill - 1, InputOffset(in));
    EXPECT_EQ(42, ReadIntegerField(in));
    EXPECT_EQ(far + Fill - 1, in.tokenAt);
    EXPECT_EQ(9, ReadIntegerField(in));
    EXPECT_EQ(far + Fill + 3, in.tokenAt);
    EXPECT_LE(far + Fill + 4, InputOffset(in));
    CloseTextInput(in, AtInputRead);
  }
}

TEST(ReadIntegerField, NextFieldAfterAnEmptyLineComesFromTheLineAfter) {
  TempFile f("\r\n15 rest of line\r\nnot a number\r\n16\r\n");
  TextInput in = Open(f);
  EXPECT_EQ(15, ReadIntegerField(in));
  EXPECT_EQ("not a number", ReadWholeLine(in, 255));
  EXPECT_EQ(16, ReadIntegerField(in));
}

TEST(ReadRealField, ReadsTheRealTextForms) {
  // Alone, and with a long line after them, which puts each field whole
  // in the buffer with more behind it, as in a game file.
  for (const std::string& tail : {std::string(), Filler(100) + "\r\n"}) {
    SCOPED_TRACE(tail.size());
    TempFile f("3.0205833333E+03\r\n\t-1.5e2 comment\r\n.5\n\r\n-0\r" + tail);
    TextInput in = Open(f);
    EXPECT_EQ(0x1.7992aaaa98p+11, ReadRealField(in));  // 3020.5833333
    EXPECT_EQ(-150.0, ReadRealField(in));
    EXPECT_EQ(0.5, ReadRealField(in));  // the lone LF ends the token
    Real zero = ReadRealField(in);
    EXPECT_EQ(0.0, zero);
    EXPECT_FALSE(std::signbit(zero));
    if (!tail.empty()) {
      EXPECT_EQ(Filler(100), ReadWholeLine(in, 255));
    }
    EXPECT_TRUE(AtFileEnd(in));
  }
}

TEST(ReadRealField, KeepsTheFirst64BytesOfTheToken) {
  // 61 zeros and "1.5" are 64 bytes; the 65th, "x", is dropped. Keeping 63
  // would read 1, keeping 65 would fail.
  TempFile f(std::string(61, '0') + "1.5x\r\n" + std::string(61, '0') +
             "1.5\r\n2");
  TextInput in = Open(f);
  EXPECT_EQ(1.5, ReadRealField(in));
  EXPECT_EQ(1.5, ReadRealField(in));
  EXPECT_EQ(2.0, ReadRealField(in));
}

TEST(ReadFieldDeathTest, ATokenThatIsNoNumberEnds106) {
  struct Case {
    std::string bytes;
    bool real;
  } cases[] = {
      {"42abc\r\n", false}, {"4.2\r\n", false},        {"-\r\n", false},
      {"$\r\n", false},     {"2147483648\r\n", false}, {"1,5\r\n", true},
      {"1E\r\n", true},     {"-\r\n", true},           {"1E64\r\n", true},
      {"2E38\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TempFile f("  \r\n" + c.bytes);
    EXPECT_EXIT(
        {
          TextInput in = Open(f);
          if (c.real) {
            ReadRealField(in);
          } else {
            ReadIntegerField(in);
          }
          std::exit(0);
        },
        ::testing::ExitedWithCode(106), "");
  }
}

TEST(ReadFieldDeathTest, ARealThatIsNoNumberWithMoreBehindIt) {
  // The field stands whole in the buffer, as game files put it.
  TempFile f("\r\n1,5\r\n" + Filler(100) + "\r\n");
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        TextInput in = Open(f);
        LineAdvance(in);
        ReadRealField(in, {"start time", 0});
      },
      ::testing::ExitedWithCode(106),
      "^korvel: " + f.name +
          " line 2 \\(start time\\): \"1,5\" is not a number\n");
}

TEST(ReadFieldDeathTest, TheFailureMessageOnStandardOutput) {
  // The token stands on line 3: a lone LF ends no line, CR LF and a lone
  // CR do.
  TempFile f("\r\n\n\r \n42abc\r\n");
  // The message goes to standard output; here it is sent to the standard
  // error that the death test matches, after the line that says why.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        TextInput in = Open(f);
        ReadIntegerField(in, {"armies of territory", 12});
      },
      ::testing::ExitedWithCode(106),
      "^korvel: " + f.name +
          " line 3 \\(armies of territory 12\\): \"42abc\" is not a "
          "number\n"
          "Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");
}

TEST(OpenTextInput, NameIsCutTo79AndLosesOneFinalDot) {
  char pattern[] = "/tmp/korvel-dir-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  std::string dir = pattern;
  std::string name79 = dir + "/" + std::string(79 - dir.size() - 1, 'n');
  ASSERT_EQ(79u, name79.size());
  std::string dotted = dir + "/plain";
  for (const std::string& file : {name79, dotted}) {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    std::fputs("ok\r\n", out);
    std::fclose(out);
  }
  {
    TextInput in =
        OpenTextInput(name79 + "-beyond-79", FileKind::Config, AtInputRead);
    EXPECT_EQ("ok", ReadWholeLine(in, 255));
  }
  {
    TextInput in = OpenTextInput(dotted + ".", FileKind::Config, AtInputRead);
    EXPECT_EQ("ok", ReadWholeLine(in, 255));
  }
  unlink(name79.c_str());
  unlink(dotted.c_str());
  rmdir(dir.c_str());
}

TEST(OpenTextInput, TheLfOnlyWarningJudgesTheFirst64KiB) {
  // Both line ends count only within the first 64 KiB, however much more
  // the first read brings in.
  constexpr size_t Span = 64 * 1024;
  struct Case {
    const char* what;
    std::string bytes;
    bool warned;
  } cases[] = {
      {"an LF, the first CR just past the span",
       "a\n" + Filler(Span - 2) + "\r\nb\r\n", true},
      {"an LF, a CR at the span's last byte",
       "a\n" + Filler(Span - 3) + "\r\nb\r\n", false},
      {"the first LF past the span", Filler(Span) + "\n\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f(c.bytes);
    ::testing::internal::CaptureStderr();
    {
      TextInput in = Open(f);
      while (!AtFileEnd(in)) ReadWholeLine(in, 255);
    }
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.warned ? "korvel: " + LfOnlyWarning(f.name) + "\n" : "",
              errors);
  }
}

TEST(OpenTextInputDeathTest, FailureNumbers) {
  char pattern[] = "/tmp/korvel-dir-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  std::string dir = pattern;
  TempFile file("x\r\n");
  struct Case {
    std::string name;
    int number;
  } cases[] = {
      {dir + "/missing.cfg", 2},
      {dir + "/no-such-dir/file.cfg", 3},
      {file.name + "/file.cfg", 3},  // a file on the way
      {dir, 5},                      // a directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(OpenTextInput(c.name, FileKind::Config, AtInputRead),
                ::testing::ExitedWithCode(c.number), "");
  }
  rmdir(dir.c_str());
}

TEST(OpenTextInputDeathTest, UnreadableFileIs5) {
  // Root may read any file: the open runs as nobody.
  TempFile f("x\r\n");
  GiveToNobody(f.name);
  ASSERT_EQ(0, chmod(f.name.c_str(), 0200));
  ASSERT_TRUE(NobodyReaches(f.name));
  EXPECT_EQ(5, RunAsNobody([&] {
              OpenTextInput(f.name, FileKind::Config, AtInputRead);
              return 0;
            }));
}

TEST(ReadBuffer, ALineAcrossTheBufferBoundary) {
  // Lines of 100 bytes up to just short of the boundary, then a 60-byte
  // line across it.
  std::string bytes = LeadBytes();
  std::string across;
  for (int i = 0; i < 60; ++i) across += static_cast<char>('A' + i % 26);
  ASSERT_LT(bytes.size(), Fill);
  bytes += across + "\r\n" + "tail";
  ASSERT_GT(bytes.size() - 6 - 4, Fill);
  TempFile f(bytes);
  for (const Reader& r : Readers) {
    SCOPED_TRACE(r.name);
    TextInput in = Open(f);
    for (size_t i = 0; i < LeadLines; ++i)
      ASSERT_EQ(Filler(98), r.read(in, 255));
    EXPECT_EQ(across, r.read(in, 255));
    EXPECT_EQ("tail", r.read(in, 255));
    EXPECT_TRUE(AtFileEnd(in));
  }
}

TEST(ReadBuffer, LineEndsAndByte26AtTheBoundary) {
  // The lead lines fill the buffer up to LeadGap bytes before its end.
  std::string lines = LeadBytes();
  ASSERT_EQ(Fill - LeadGap, lines.size());
  struct Case {
    const char* what;
    std::string bytes;
    size_t lead;         // lines of 98 bytes ahead of the first line
    std::string first;   // the line at the boundary
    std::string second;  // what the read after it gives
    bool atEnd;
  } cases[] = {
      // CR at the buffer's last byte, its LF the next buffer's first. A
      // line of Fill - 1 bytes, read with capacity 255: the line advance
      // crosses the boundary.
      {"CR | LF", Filler(Fill - 1) + "\r\nnext", 0, Filler(255), "next", true},
      {"CR | text", Filler(Fill - 1) + "\rnext", 0, Filler(255), "next", true},
      {"CR LF | text", Filler(Fill - 2) + "\r\nnext", 0, Filler(255), "next",
       true},
      {"CR | 26", Filler(Fill - 1) + "\r\x1a\nnext", 0, Filler(255), "", true},
      {"text | 26", Filler(Fill) + "\x1a\r\nnext", 0, Filler(255), "", true},
      {"CR | LF LF", Filler(Fill - 1) + "\r\n\nnext", 0, Filler(255), "\nnext",
       true},
      // A short line whose CR is the buffer's last byte: the fast path must
      // not look at the byte after the buffer for its LF.
      {"short line, CR | LF", lines + Filler(LeadGap - 1) + "\r\nnext",
       LeadLines, Filler(LeadGap - 1), "next", true},
      {"short line, CR | 26", lines + Filler(LeadGap - 1) + "\r\x1a\nnext",
       LeadLines, Filler(LeadGap - 1), "", true},
      {"short line, CR LF | text", lines + Filler(LeadGap - 2) + "\r\nnext",
       LeadLines, Filler(LeadGap - 2), "next", true},
      {"short line, text | 26", lines + Filler(LeadGap) + "\x1anext\r\n",
       LeadLines, Filler(LeadGap), "", true},
      {"short line across, then 26", lines + Filler(LeadGap + 5) + "\r\n\x1a",
       LeadLines, Filler(LeadGap + 5), "", true},
  };
  for (const Reader& r : Readers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ": " + c.what);
      TempFile f(c.bytes);
      TextInput in = Open(f);
      for (size_t i = 0; i < c.lead; ++i)
        ASSERT_EQ(Filler(98), r.read(in, 255));
      EXPECT_EQ(c.first, r.read(in, 255));
      EXPECT_EQ(c.second, r.read(in, 255));
      EXPECT_EQ(c.atEnd, AtFileEnd(in));
    }
  }
}

TEST(ReadBuffer, TokensAndTheirLineAdvanceAcrossTheBoundary) {
  // Blanks up to the boundary, then a token across it.
  {
    TempFile f(std::string(Fill - 2, ' ') + "1234\r\n" +
               std::string(Fill - 3, '\t') + "3.25\r\n");
    TextInput in = Open(f);
    EXPECT_EQ(1234, ReadIntegerField(in));
    EXPECT_EQ(3.25, ReadRealField(in));
    EXPECT_TRUE(AtFileEnd(in));
  }
  // A token, then the rest of its line up to a CR at the buffer's last
  // byte and an LF at the next one's first.
  {
    TempFile f("7" + std::string(Fill - 2, ' ') + "\r\n8\r\n");
    TextInput in = Open(f);
    EXPECT_EQ(7, ReadIntegerField(in));
    EXPECT_EQ("8", ReadWholeLine(in, 255));
    EXPECT_TRUE(AtFileEnd(in));
  }
}

TEST(ReadBuffer, FieldsAtTheBoundary) {
  // One numeric field read from bytes laid across the first refill, then
  // a whole-line read.
  auto blanks = [](size_t n) { return std::string(n, ' '); };
  auto zeros = [](size_t n) { return std::string(n, '0'); };
  struct Case {
    const char* what;
    std::string bytes;
    bool real;
    double value;
    uint64_t tokenAt;  // where the field's token starts
    bool empty;        // the field met the end of data
    std::string after;
    bool atEnd;
  } cases[] = {
      {"blanks | token", blanks(Fill - 2) + "1234\r\nnext", false, 1234,
       Fill - 2, false, "next", true},
      {"blanks across the boundary", std::string(Fill + 5, '\t') + "3.25\r\nn",
       true, 3.25, Fill + 5, false, "n", true},
      {"blanks up to the boundary", blanks(Fill) + "77\r\nnext", false, 77,
       Fill, false, "next", true},
      {"a token that ends at the boundary", blanks(Fill - 2) + "42\r\nnext",
       false, 42, Fill - 2, false, "next", true},
      {"a token that ends at the boundary, 26 next",
       blanks(Fill - 2) + "42\x1a\r\nnext", false, 42, Fill - 2, false, "",
       true},
      {"a 26 right after the boundary among blanks",
       blanks(Fill) + "\x1a" + "5\r\n", false, 0, Fill, true, "", true},
      {"a 26 in a token right after the boundary",
       blanks(Fill - 2) + "123\x1a" + "4\r\n", false, 123, Fill - 2, false, "",
       true},
      {"the kept 32 bytes end at the boundary, the tail comes after",
       blanks(Fill - 32) + zeros(30) + "12" + "999x\r\nnext", false, 12,
       Fill - 32, false, "next", true},
      {"the kept bytes and the dropped tail across the boundary",
       blanks(Fill - 10) + zeros(30) + "15" + "abc\r\nnext", false, 15,
       Fill - 10, false, "next", true},
      {"the 64 kept bytes of a real across the boundary",
       blanks(Fill - 20) + zeros(61) + "1.5" + "zzz\r\nnext", true, 1.5,
       Fill - 20, false, "next", true},
      {"a tail of zeros across the boundary up to a CR LF straddling it",
       "2.5" + zeros(Fill - 4) + "\r\nnext", true, 2.5, 0, false, "next", true},
      {"the end of the file at the boundary, after blanks", blanks(Fill), false,
       0, Fill, true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f(c.bytes);
    TextInput in = Open(f);
    if (c.real) {
      EXPECT_EQ(c.value, ReadRealField(in));
    } else {
      EXPECT_EQ(static_cast<int32_t>(c.value), ReadIntegerField(in));
    }
    EXPECT_EQ(c.tokenAt, in.tokenAt);
    EXPECT_EQ(c.empty, in.lastFieldEmpty);
    EXPECT_EQ(c.after, ReadWholeLine(in, 255));
    EXPECT_EQ(c.atEnd, AtFileEnd(in));
  }
}

TEST(ReadFieldDeathTest, ATokenAcrossTheBoundaryIsReadWhole) {
  // Its first bytes in one fill form a number, the whole kept part not.
  TempFile f(std::string(Fill - 2, ' ') + "12x\r\n");
  EXPECT_EXIT(
      {
        TextInput in = Open(f);
        ReadIntegerField(in);
        std::exit(0);
      },
      ::testing::ExitedWithCode(106), "");
}

TEST(ReadBuffer, ManyLinesOfAllKindsReadInOrder) {
  // A file of some hundred KiB with lines of every length up to 300 and
  // both line ends, read with capacities from 1 to 255 and checked against
  // the lines it was made of.
  std::mt19937 random(2);
  std::vector<std::string> lines;
  std::string bytes;
  while (bytes.size() < 5 * Fill) {
    size_t length = random() % 301;
    std::string line;
    for (size_t i = 0; i < length; ++i) {
      char c;
      do {
        c = static_cast<char>(random() % 256);
      } while (c == '\r' || c == '\x1a');
      line += c;
    }
    // After a lone CR an LF would join the line end: start with text then.
    bool loneCr = random() % 2 == 0;
    if (!bytes.empty() && bytes.back() == '\r' && !line.empty() &&
        line[0] == '\n')
      line[0] = 'L';
    lines.push_back(line);
    bytes += line + (loneCr ? "\r" : "\r\n");
  }
  if (bytes.back() == '\r') bytes += "\n";
  TempFile f(bytes);
  for (const Reader& r : Readers) {
    SCOPED_TRACE(r.name);
    TextInput in = Open(f);
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(i);
      size_t capacity = 1 + random() % 255;
      ASSERT_FALSE(AtFileEnd(in));
      ASSERT_EQ(lines[i].substr(0, capacity), r.read(in, capacity));
    }
    EXPECT_TRUE(AtFileEnd(in));
  }
}

TEST(ReadRecordLines, ReadsAsTwoWholeLineReads) {
  // Records of every short shape, with both line ends, a lone LF and a
  // line past 255 bytes among them; the records are shifted across the
  // first refill one byte at a time, so that each of their bytes meets the
  // buffer's end once.
  const std::string shapes[][2] = {
      {"2999", "Wilhelmina Szczepanski"},
      {"", ""},
      {"7", std::string(24, 'n')},
      {"12\n3", "x"},
      {std::string(300, 'p'), "after a long line"},
      {"-4", std::string(40, 'q')},
  };
  const char* const ends[] = {"\r\n", "\r"};
  std::vector<std::string> lines;
  std::string records;
  for (int k = 0; k < 24; ++k) {
    const std::string(&shape)[2] = shapes[k % 6];
    for (int j = 0; j < 2; ++j) {
      lines.push_back(shape[j].substr(0, 255));
      // After a lone CR an LF would join the line end.
      const char* end =
          shape[(j + 1) % 2].empty() || k % 3 == 0 ? "\r\n" : ends[k % 2];
      records += shape[j] + end;
    }
  }
  for (size_t lead = Fill - 80; lead <= Fill + 2; ++lead) {
    SCOPED_TRACE(lead);
    TempFile f(Filler(lead) + "\r\n" + records +
               "\x1a"
               "after the data");
    TextInput in = Open(f);
    ASSERT_EQ(Filler(255), ReadWholeLine(in, 255));
    RecordLines record;
    for (size_t i = 0; i < lines.size(); i += 2) {
      SCOPED_TRACE(i);
      ASSERT_FALSE(AtFileEnd(in));
      ReadRecordLines(in, &record);
      ASSERT_EQ(lines[i], record.first);
      ASSERT_EQ(lines[i + 1], record.second);
    }
    EXPECT_TRUE(AtFileEnd(in));
    ReadRecordLines(in, &record);  // at the end of data: two empty lines
    EXPECT_EQ("", record.first);
    EXPECT_EQ("", record.second);
  }
}

TEST(InputScan, TheSixteenByteScanMatchesThePlainLoops) {
  const InputScan scans[] = {InputScan::LineStop, InputScan::TokenStop,
                             InputScan::BlankStop};
  // The rules themselves, a byte at a time: both scans share the way
  // they step through a long run, which this does not.
  auto reference = [](InputScan scan, const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      bool stop = scan == InputScan::LineStop    ? c == 13 || c == 26
                  : scan == InputScan::TokenStop ? c <= 32
                                                 : c > 32 || c == 26;
      if (stop) return i;
    }
    return count;
  };
  auto expectSame = [&](const std::string& bytes, size_t from, size_t count) {
    for (InputScan scan : scans) {
      const char* at = bytes.data() + from;
      size_t expected = reference(scan, at, count);
      ASSERT_EQ(expected, ScanInputPortably(scan, at, count))
          << "plain loops: scan " << static_cast<int>(scan) << ", from " << from
          << ", count " << count;
      ASSERT_EQ(expected, ScanInputNarrowly(scan, at, count))
          << "16-byte steps: scan " << static_cast<int>(scan) << ", from "
          << from << ", count " << count;
      ASSERT_EQ(expected, ScanInput(scan, at, count))
          << "scan " << static_cast<int>(scan) << ", from " << from
          << ", count " << count;
    }
  };
  // Short runs of bytes around every edge of the three scans, at every
  // count and at four alignments; the 16 bytes past each count are
  // whatever follows, as in the buffer.
  const char edges[] = {0, 9, 10, 13, 25, 26, 27, 32, 33, 'x', '\x80', '\xff'};
  std::mt19937 random(3);
  for (int n = 0; n < 300; ++n) {
    std::string bytes(200, ' ');
    for (char& c : bytes) c = edges[random() % sizeof edges];
    for (size_t from : {size_t{0}, size_t{1}, size_t{15}, size_t{16}})
      for (size_t count = 0; from + count + 16 <= bytes.size(); ++count)
        expectSame(bytes, from, count);
    if (HasFatalFailure()) return;
  }
  // Runs long enough for several of the long steps, of text, of spaces
  // and of low bytes (which the steps compare byte for byte), with one
  // stop, or a byte that is none, at every place and at every alignment;
  // the count ends before the stop, just after it, or at the end.
  const size_t length = 900;
  for (char run : {'x', ' ', '\0', '\t'}) {
    for (char stop : {'\r', '\x1a', 'a', '!', ' ', '\n'}) {
      for (size_t at = 0; at + 16 < length; ++at) {
        std::string bytes(length, run);
        bytes[at] = stop;
        for (size_t from = 0; from < 16 && from <= at; ++from) {
          expectSame(bytes, from, at - from);
          expectSame(bytes, from, at - from + 1);
          expectSame(bytes, from, length - 16 - from);
        }
        if (HasFatalFailure()) return;
      }
    }
  }
}

namespace {

// What a field's read left behind: its value or the failure that ended
// the run, where its token started, whether it met the end of data, the
// reading position after it and the next line.
struct FieldOutcome {
  int status = 0;  // the exit status: 0, or the failure number
  double value = 0;
  uint64_t tokenAt = 0;
  bool empty = false;
  uint64_t after = 0;
  char next[32] = {};

  bool operator==(const FieldOutcome& o) const {
    return status == o.status &&
           std::memcmp(&value, &o.value, sizeof value) == 0 &&
           tokenAt == o.tokenAt && empty == o.empty && after == o.after &&
           std::memcmp(next, o.next, sizeof next) == 0;
  }
};

std::ostream& operator<<(std::ostream& os, const FieldOutcome& o) {
  return os << "status " << o.status << ", value " << o.value << ", token at "
            << o.tokenAt << (o.empty ? ", empty" : "") << ", after " << o.after
            << ", next \"" << o.next << "\"";
}

// Reads one field of the file after its first line in a child process,
// since a failure ends the process, and tells what it left.
template <typename Read>
FieldOutcome ReadFieldInChild(const TempFile& f, Read reader) {
  int channel[2];
  if (pipe(channel) != 0) std::abort();
  pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    close(channel[0]);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    TextInput in = Open(f);
    ReadWholeLine(in, 255);
    FieldOutcome o;
    std::memset(static_cast<void*>(&o), 0, sizeof o);  // the padding too
    o.value = reader(in);
    o.tokenAt = in.tokenAt;
    o.empty = in.lastFieldEmpty;
    o.after = InputOffset(in);
    std::string next = ReadWholeLine(in, sizeof o.next - 1);
    std::memcpy(o.next, next.data(), next.size());
    if (write(channel[1], &o, sizeof o) != sizeof o) _exit(99);
    _exit(0);
  }
  close(channel[1]);
  FieldOutcome o;
  ssize_t got = read(channel[0], &o, sizeof o);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  FieldOutcome failed;
  failed.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return got == sizeof o && failed.status == 0 ? o : failed;
}

// Holds the usual read of a field against the general read over fields
// of every given text, each ended in every given way, after a short line
// and then, for the first two endings, where its CR is the buffer's last
// byte, the next buffer's first, and where the token is split over the
// buffer's end.
template <typename Usual, typename General>
void ExpectFieldsReadAlike(const std::vector<std::string>& tokens,
                           const std::vector<std::string>& endings, Usual usual,
                           General general) {
  TempFile f;
  for (const std::string& token : tokens) {
    for (size_t e = 0; e < endings.size(); ++e) {
      // A long line after it, so that the usual read, which looks 64
      // bytes ahead, takes the field where it can.
      std::string field =
          token + endings[e] + "after\r\n" + std::string(80, 'p') + "\r\n";
      // After a short line, which fills the buffer first.
      std::vector<size_t> leads = {8};
      if (e < 2 && token.size() + 3 < Fill)
        leads.insert(leads.end(), {Fill - token.size() - 1, Fill - token.size(),
                                   Fill - token.size() / 2 - 1});
      for (size_t lead : leads) {
        SCOPED_TRACE("\"" + token + "\" ending " + std::to_string(e) + " at " +
                     std::to_string(lead));
        f.WriteAroundZeros("", lead - 2, "\r\n" + field);
        ASSERT_EQ(ReadFieldInChild(f, general), ReadFieldInChild(f, usual));
      }
    }
  }
}

// Digit counts 1 to 25 of some patterns, below and past 2^31.
std::vector<std::string> DigitRuns() {
  std::vector<std::string> runs;
  for (const char* pattern :
       {"2147483648214748364821474", "9999999999999999999999999",
        "1000000000000000000000000", "0000000000000000000000042"})
    for (size_t n = 1; n <= 25; ++n) runs.push_back(std::string(pattern, n));
  return runs;
}

const std::vector<std::string> FieldEndings = {
    "\r\n", "\r", "\r\x1a", "\x1a", " \r\n", "\t7\r\n", "\n\r\n", "x\r\n"};

}  // namespace

TEST(UsualField, AnIntegerReadsAsTheGeneralReadReadsIt) {
  std::vector<std::string> tokens = DigitRuns();
  for (const char* other :
       {"2147483647", "-2147483648", "-2147483649", "+5", "-0", "$7FFFFFFF",
        "$100000000", "12x", "", " 9", "1.5", "-"})
    tokens.push_back(other);
  ExpectFieldsReadAlike(
      tokens, FieldEndings, [](TextInput& in) { return ReadIntegerField(in); },
      [](TextInput& in) { return ReadIntegerFieldInFull(in, {}); });
}

TEST(UsualField, ARealReadsAsTheGeneralReadReadsIt) {
  std::vector<std::string> tokens;
  std::vector<std::string> runs = DigitRuns();
  runs.resize(50);  // two patterns of the four
  for (const std::string& run : runs) {
    tokens.push_back(run);
    tokens.push_back(run.substr(0, run.size() / 2) + "." +
                     run.substr(run.size() / 2));
  }
  for (const char* other :
       {"-15152.3575916398", "+0.5", "-.25", "1.5E3", "2e-2", "1e64", ".",
        "1.2.3", "12x", "", "-0.0", " 3.25"})
    tokens.push_back(other);
  // The game's own form and about it: 1 to 8 digits, then a point and 0
  // to 16 digits, up to 2^53 and past it.
  const std::string pattern = "90071992547409931234";
  for (size_t whole = 1; whole <= 8; ++whole)
    for (size_t fraction : {0, 1, 7, 8, 9, 10, 11, 15, 16}) {
      std::string digits = pattern.substr(8 - whole, whole + fraction);
      tokens.push_back(digits.substr(0, whole) + "." + digits.substr(whole));
      if (fraction == 0) tokens.push_back(digits);
      if (fraction == 10)
        tokens.push_back(std::string(whole, '0') + "." +
                         std::string(fraction, '0'));
    }
  for (const char* other :
       {"9007.199254740992", "9007.199254740993", "00000.0000000001", "0",
        "0000000", "1234567", "12345678", "15328.0", "15328.", "15328.5.5",
        "18446744.073709551621", "3689348.8147419103237"})
    tokens.push_back(other);
  // Tokens about the 64 bytes the read keeps.
  for (size_t n : {62, 63, 64, 65})
    tokens.push_back("1." + std::string(n - 2, '5'));
  ExpectFieldsReadAlike(
      tokens, FieldEndings, [](TextInput& in) { return ReadRealField(in); },
      [](TextInput& in) { return ReadRealFieldInFull(in, {}); });
}

TEST(ReadRecordLines, EveryRecordStartNearTheBufferEnd) {
  // A record that starts in the last 40 bytes of the buffer, with a name
  // of every length up to 34 and either line end, read as two whole-line
  // reads would read it, and the records after it too.
  TempFile f;
  const std::string after = "1234\r\nNext Winner\r\n7\rSeven\r\n";
  for (const char* end : {"\r\n", "\r"}) {
    for (size_t name = 0; name <= 34; ++name) {
      for (size_t start = Fill - 40; start < Fill; ++start) {
        SCOPED_TRACE("name of " + std::to_string(name) + ", " +
                     (end[1] ? "CR LF" : "CR") + ", at " +
                     std::to_string(start));
        std::string record =
            "2999" + std::string(end) + std::string(name, 'n') + end;
        f.WriteAroundZeros("", start - 2, "\r\n" + record + after);
        TextInput lines = Open(f);
        TextInput records = Open(f);
        ReadWholeLine(lines, 255);
        ReadWholeLine(records, 255);
        RecordLines read;
        ShortText text;
        while (!AtFileEnd(lines)) {
          ASSERT_FALSE(AtFileEnd(records));
          ReadRecordLines(records, &read);
          ASSERT_EQ(ReadWholeLineInto(lines, ShortCapacity, &text), read.first);
          ASSERT_EQ(ReadWholeLineInto(lines, ShortCapacity, &text),
                    read.second);
          ASSERT_EQ(InputOffset(lines), InputOffset(records));
        }
        ASSERT_TRUE(AtFileEnd(records));
      }
    }
  }
}
