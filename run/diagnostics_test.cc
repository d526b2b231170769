// run/diagnostics_test.cc
#include "run/diagnostics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "run/console.h"
#include "run/line_input.h"
#include "tests/temp_files.h"

using namespace korvel_test;

namespace {

// Standard error while it lives goes to a file; Text() gives what came.
struct ErrorsCaught {
  // Declared first, so it is destroyed last: the destructor body has put standard error back by
  // the time the file object goes.
  TempFile file;
  // Taken by the member initializer, before the constructor body redirects descriptor 2. Taken
  // later, it would be a copy of the file and the real standard error would be lost.
  int saved = dup(STDERR_FILENO);
  ErrorsCaught() {
    // There is no O_CREAT, so the file must already exist under this name.
    int fd = open(file.name.c_str(), O_WRONLY | O_TRUNC);
    dup2(fd, STDERR_FILENO);
    // Descriptor 2 now refers to the open file by itself, so closing the first number leaves the
    // redirection in place.
    close(fd);
  }
  // Covers a test that leaves its scope without calling Text().
  ~ErrorsCaught() { Restore(); }
  void Restore() {
    // Lets Restore run twice, once from Text() and again from the destructor, without closing a
    // descriptor that is no longer its own.
    if (saved < 0) return;
    dup2(saved, STDERR_FILENO);
    close(saved);
    saved = -1;
  }
  // Ends the catching: what is written afterwards goes to the real standard error. No flush is
  // needed, since DiagnosticLine uses write() directly.
  std::string Text() {
    Restore();
    return file.Read();
  }
};

TEST(FileProblem, SaysTheStepTheFileTheCauseAndAHint) {
  // `error` and `number` are set by hand in each row, so the wording is tested apart from the
  // mapping in run/fail_run.cc. The reasons are strerror's English texts, so the test depends on
  // the platform and its locale.
  struct Case {
    FileStep step;
    FileKind kind;
    const char* name;
    int error;
    // Four rows share number 2 and fix the order of the tests in Hint: winners file, option-like
    // name, then the general "removed" hint for a bulletin and a game file.
    int number;
    const char* line;
  } cases[] = {
      {FileStep::Open, FileKind::Winners, "WINNERS.BVX", ENOENT, 2,
       "cannot open the winners file WINNERS.BVX: No such file or directory "
       "(korvel runs in the game's directory, where WINNERS.BVX is)"},
      {FileStep::Open, FileKind::Config, "-q", ENOENT, 2,
       "cannot open the configuration file -q: No such file or directory "
       "(korvel takes no other options than -h, --help, -V and --version; a "
       "configuration file of that name is given as ./-q)"},
      {FileStep::Reopen, FileKind::Bulletin, "KORVEL.", ENOENT, 2,
       "cannot reopen the bulletin KORVEL.: No such file or directory (it "
       "was removed while korvel ran)"},
      {FileStep::Open, FileKind::Game, "BVX07.DAT", ENOENT, 2,
       "cannot open the game file BVX07.DAT: No such file or directory (it "
       "was removed while korvel ran)"},
      {FileStep::Reopen, FileKind::Bulletin, "P", EACCES, 5,
       "cannot reopen the bulletin P: Permission denied (choose another "
       "bulletin name, or a directory korvel may write in)"},
      {FileStep::Cut, FileKind::Bulletin, "P", EIO, 161,
       "cannot cut the bulletin P at its byte 26: Input/output error (a "
       "device failure)"},
      {FileStep::Write, FileKind::Bulletin, "/dev/full", ENOSPC, 101,
       "cannot write the bulletin /dev/full: No space left on device (the "
       "disk is full, or the file is at its size limit)"},
      {FileStep::Close, FileKind::Bulletin, "A", EBADF, 160,
       "cannot close the bulletin A: Bad file descriptor (a device "
       "failure)"},
      {FileStep::Read, FileKind::Game, "BVX07.DAT", EIO, 161,
       "cannot read the game file BVX07.DAT: Input/output error (a device "
       "failure)"},
      {FileStep::Read, FileKind::Config, "C", EINVAL, 162,
       "cannot read the configuration file C: Invalid argument (a device "
       "failure)"},
      {FileStep::Test, FileKind::Game, "BVX09.DAT", EIO, 162,
       "cannot close the game file BVX09.DAT after testing it: Input/output "
       "error (a device failure)"},
  };
  for (const Case& c : cases) {
    // The rows share one EXPECT line, so the trace is what names the failing row.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.line, FileProblem(c.step, c.kind, c.name, c.error, c.number));
  }
}

TEST(FieldProblems, PlaceQuoteAndCut) {
  EXPECT_EQ("BVX03.DAT line 2 (start time): \"hello\" is not a number",
            NotANumberProblem("BVX03.DAT", 2, {"start time", 0}, "hello"));
  // A line of 0 is not known (a pipe): it is left out.
  EXPECT_EQ("P (owner of territory 42): \"x\" is not a number",
            NotANumberProblem("P", 0, {"owner of territory", 42}, "x"));
  // The two sides of the limit: 40 bytes stay whole, the 41st brings the dots.
  EXPECT_EQ("\"" + std::string(40, 'a') + "\"", Quoted(std::string(40, 'a')));
  EXPECT_EQ("\"" + std::string(40, 'a') + "\"...",
            Quoted(std::string(41, 'a')));
}

TEST(FieldProblems, PointsPerRankThatReadAs0) {
  // Common to the expected lines, whichever cause comes before it, and added to each row in the
  // loop.
  const std::string hint = ": a rank needs a number of points other than 0";
  // A file that ends before line 29 says so in the same line.
  struct Case {
    int lines;
    // "0" and "-$0" are both numbers equal to 0, "65536" becomes 0 when cut to 16 bits, and "1e2"
    // does not count as an integer.
    const char* text;
    std::string line;
  } cases[] = {
      {0, "",
       "C is empty: line 6 (minimum hours between turns) and line 29 "
       "(points per rank) are missing and read as 0"},
      {5, "",
       "C ends after line 5: line 6 (minimum hours between turns) and line "
       "29 (points per rank) are missing and read as 0"},
      {6, "",
       "C ends after line 6: line 29 (points per rank) is missing and reads "
       "as 0"},
      {28, "",
       "C ends after line 28: line 29 (points per rank) is missing and reads "
       "as 0"},
      {29, "",
       "C line 29 (points per rank) holds no value in its first "
       "column, so it reads as 0"},
      {32, "0", "C line 29 (points per rank) reads as 0"},
      {32, "-$0", "C line 29 (points per rank) reads as 0"},
      {32, "65536",
       "C line 29 (points per rank): \"65536\" keeps only its "
       "low 16 bits, 0"},
      {32, "1e2",
       "C line 29 (points per rank): \"1e2\" is not a number, "
       "so it reads as 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.line + hint, ZeroPointsPerRankProblem("C", c.lines, c.text));
  }
}

TEST(LineAt, CountsCrAndCrLfButNoLoneLf) {
  // Lines: 1 "a", 2 "b" (lone CR), 3 "c\nd" (a lone LF ends nothing),
  // then byte 26.
  const std::string bytes = "a\r\nb\rc\nd\r\n\x1a";
  TempFile f(bytes);
  TextInput in = OpenTextInput(f.name, FileKind::Config, AtConfigOpen);
  struct Case {
    // Offsets count from 0: "a" is 0, "b" 3, "c" 5, "d" 7 and byte 26 is 10. Offset 11 is the end
    // of the file.
    uint64_t offset;
    int32_t line;
    int32_t linesBefore;
  } cases[] = {{0, 1, 0}, {1, 1, 1},  {3, 2, 1}, {5, 3, 2},
               {7, 3, 3}, {10, 4, 3}, {11, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(c.line, LineAt(in, c.offset));
    EXPECT_EQ(c.linesBefore, LinesBefore(in, c.offset));
  }
  // Past a read buffer's worth of bytes the count goes on.
  TempFile big(std::string(70000, '\r') + "x");
  TextInput bigIn = OpenTextInput(big.name, FileKind::Config, AtConfigOpen);
  EXPECT_EQ(70001, LineAt(bigIn, 70000));
}

TEST(LineAt, UnknownForAPipe) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // The three bytes fit in the pipe's buffer, so this write does not wait for a reader.
  ASSERT_EQ(3, write(fds[1], "a\rb", 3));
  // With the write end closed, a read past the "b" meets the end of input instead of waiting for
  // more.
  close(fds[1]);
  struct stat st;
  ASSERT_EQ(0, fstat(fds[0], &st));
  TextInput in =
      AdoptTextInput(fds[0], st, "pipe", FileKind::Config, AtConfigOpen);
  EXPECT_EQ("a", ReadWholeLine(in, 255));
  EXPECT_EQ(0, LineAt(in, 2));
}

TEST(DiagnosticLine, EscapesControlAndHighBytes) {
  ErrorsCaught errors;
  // Tries both edges of the printable range: 31 and 127 are escaped, space (32) and "~" (126) are
  // not. The closing backslash and "x" are plain text and pass unchanged. The length 10 counts the
  // bytes after the compiler has read the escapes.
  DiagnosticLine(std::string("a\x01\x1f \x7f~\x80\xff\\x", 10));
  EXPECT_EQ("korvel: a\\x01\\x1F \\x7F~\\x80\\xFF\\x\n", errors.Text());
}

TEST(LfOnlyWarning, OnceForTheFirstBlock) {
  struct Case {
    // The last row fills its first 64 KiB with "x", so its line feeds come just after them.
    std::string bytes;
    bool warned;
  } cases[] = {
      {"24\nx\n", true},
      {"24\r\nx\n", false},  // one CR: its line ends are CR LF
      {"24", false},
      {"", false},
      // The first block holds no LF; a later one does not count.
      {std::string(64 * 1024, 'x') + "\n\n", false},
  };
  for (const Case& c : cases) {
    // Cut to 8 bytes so that the 64 KiB row does not fill the trace.
    SCOPED_TRACE(c.bytes.substr(0, 8));
    TempFile f(c.bytes);
    // Must be in place before the input is opened, so that a warning is caught whether it comes at
    // the open or at a read.
    ErrorsCaught errors;
    TextInput in = OpenTextInput(f.name, FileKind::Config, AtConfigOpen);
    // Reads more often than the short inputs have lines, so a warning repeated on later reads
    // would show up as a second line.
    for (int n = 0; n < 4; ++n) ReadWholeLine(in, 255);
    // LfOnlyWarning gives the bare text; the program name and the line feed are what
    // DiagnosticLine puts around it.
    std::string expected =
        c.warned ? "korvel: " + LfOnlyWarning(f.name) + "\n" : "";
    EXPECT_EQ(expected, errors.Text());
  }
}

TEST(PassedOverWarning, SaysWhy) {
  // NotWritable and TestFailed both go on to the shared ending that adds the platform's reason, so
  // a nonzero code must show up after the last colon.
  EXPECT_EQ(
      "BVX02.DAT is passed over: it may not be opened for reading and "
      "writing, as a game file must: Read-only file system",
      PassedOverWarning("BVX02.DAT", PassedOver::NotWritable, EROFS));
  EXPECT_EQ(
      "BVX02.DAT is passed over: testing it failed: Too many levels of "
      "symbolic links",
      PassedOverWarning("BVX02.DAT", PassedOver::TestFailed, ELOOP));
}

}  // namespace
