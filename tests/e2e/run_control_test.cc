// tests/e2e/run_control_test.cc: the command line, the failure path and
// the console, end to end on the built korvel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/expected_bulletin.h"
#include "tests/e2e/game_dir.h"

using namespace korvel_test;

namespace {

// The console of a run that failed with `number` after `before`.
void ExpectFailure(const RunResult& r, int number, const std::string& before) {
  EXPECT_EQ(number, r.status);
  ASSERT_GE(r.console.size(), before.size()) << r.console;
  EXPECT_EQ(before, r.console.substr(0, before.size()));
  char code[4];
  std::snprintf(code, sizeof code, "%03d", number);
  std::regex message(std::string("Runtime error ") + code +
                     " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  EXPECT_TRUE(std::regex_match(r.console.substr(before.size()), message))
      << r.console;
}

// A game directory of the usual kind: a configuration, one winner and a
// game that has not started.
void WriteGame(const GameDir& dir) {
  dir.Write("BVX01.CFG", ConfigFile("24", "100"));
  dir.Write("WINNERS.BVX", CrLfLines({"100", "Ada Quill"}));
  dir.Write("BVX01.DAT", CrLfLines({"0"}));
}

// A game in progress of three players.
std::string GameInProgress() {
  std::vector<std::string> lines = {"1", "3000.5"};
  const char* names[] = {"Ardent Fox", "Brisk Owl", "Calm Heron",
                         "NONE",       "NONE",      "NONE"};
  for (const char* name : names) {
    for (const char* line : {name, "x", "3000.75", "1", "0", "2"})
      lines.push_back(line);
  }
  lines.push_back("2");
  for (int j = 0; j < 42; ++j) {
    lines.push_back(std::to_string(1 + j % 5));
    lines.push_back(std::to_string(1 + j % 3));
  }
  return CrLfLines(lines);
}

using Files = std::vector<std::pair<std::string, std::string>>;

Files Without(Files files, const std::vector<std::string>& names) {
  Files kept;
  for (auto& f : files) {
    bool drop = false;
    for (const std::string& n : names) drop = drop || f.first == n;
    if (!drop) kept.push_back(std::move(f));
  }
  return kept;
}

// The names of files that are in `after` but not in `before`.
std::vector<std::string> NewFiles(const Files& before, const Files& after) {
  std::vector<std::string> names;
  for (const auto& f : after) {
    bool old = false;
    for (const auto& b : before) old = old || b.first == f.first;
    if (!old) names.push_back(f.first);
  }
  return names;
}

enum class Stdout { Closed, BrokenPipe };

// Runs korvel in `dir` with standard output closed, or a pipe whose
// reading end is already closed; SIGPIPE as the platform has it by
// default, so the run must ignore it itself. Gives the exit status.
int RunWithStdout(const GameDir& dir, const std::vector<std::string>& args,
                  Stdout mode) {
  int out[2] = {-1, -1};
  if (mode == Stdout::BrokenPipe) {
    if (pipe(out) != 0) return -1;
    close(out[0]);
  }
  pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (mode == Stdout::Closed) {
      close(STDOUT_FILENO);
    } else {
      dup2(out[1], STDOUT_FILENO);
      close(out[1]);
    }
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    std::string binary = KORVEL_BINARY;
    std::vector<std::string> copies(args);
    std::vector<char*> argv = {binary.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(121);
  }
  if (out[1] >= 0) close(out[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

TEST(RunFailure, TableOfFailuresBeforeAndAtTheBulletins) {
  struct Case {
    const char* what;
    std::function<void(const GameDir&)> setUp;
    std::vector<std::string> args;
    int number;
    std::string console;  // before the failure message
  } cases[] = {
      {"configuration missing",
       [](const GameDir& d) { d.Write("WINNERS.BVX", "100\r\nAda\r\n"); },
       {"BVX01.CFG"},
       2,
       ""},
      {"empty configuration name: an empty argument counts",
       [](const GameDir& d) { WriteGame(d); },
       {""},
       2,
       ""},
      {"configuration through a missing directory",
       [](const GameDir& d) { WriteGame(d); },
       {"nodir/BVX01.CFG"},
       3,
       ""},
      {"configuration through a file",
       [](const GameDir& d) { WriteGame(d); },
       {"WINNERS.BVX/BVX01.CFG"},
       3,
       ""},
      {"configuration name is a directory",
       [](const GameDir& d) {
         WriteGame(d);
         d.Write("cfgdir/inside", "x");
       },
       {"cfgdir"},
       5,
       ""},
      {"WINNERS.BVX missing",
       [](const GameDir& d) { d.Write("BVX01.CFG", ConfigFile("24", "100")); },
       {"BVX01.CFG"},
       2,
       ScanningWinners},
      {"WINNERS.BVX is a directory",
       [](const GameDir& d) {
         d.Write("BVX01.CFG", ConfigFile("24", "100"));
         d.Write("WINNERS.BVX/inside", "x");
       },
       {"BVX01.CFG"},
       5,
       ScanningWinners},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir dir;
    c.setUp(dir);
    // Bulletins of an earlier run stay as they are.
    dir.Write("KORVEL", "earlier plain bulletin\r\n");
    dir.Write("KORVELG", "earlier ANSI bulletin\r\n");
    Files before = dir.Snapshot();
    RunResult r = dir.Run(c.args);
    ExpectFailure(r, c.number, c.console);
    EXPECT_EQ(before, dir.Snapshot());
  }
}

TEST(RunFailure, UnreadableNumericFieldIs106) {
  GameDir dir;
  WriteGame(dir);
  dir.Write("BVX01.DAT", CrLfLines({"1", "42abc"}));  // the start time
  Files before = dir.Snapshot();
  RunResult r = dir.Run({"BVX01.CFG"});
  ExpectFailure(r, 106, ScanningWinners + GamesLines("KORVEL.", "KORVELG."));
  EXPECT_EQ(Without(before, {"KORVEL", "KORVELG"}),
            Without(dir.Snapshot(), {"KORVEL", "KORVELG"}));
}

TEST(RunFailure, TooManyOpenFiles) {
  // A run holds at most three files at a time beside the console: with
  // descriptors 0 to 5 it finishes, with fewer a create fails with 4.
  struct Case {
    int limit;
    int status;
    std::string plain;  // the plain bulletin afterwards
  } cases[] = {
      {4, 4, "earlier plain bulletin\r\n"},  // creating the plain bulletin
      // The ANSI bulletin; the plain one is open but not yet emptied.
      {5, 4, "earlier plain bulletin\r\n"},
      {6, 0, "<complete>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    GameDir dir;
    WriteGame(dir);
    dir.Write("BVX02.DAT", GameInProgress());
    dir.Write("KORVEL", "earlier plain bulletin\r\n");
    dir.Write("KORVELG", "earlier ANSI bulletin\r\n");
    RunOptions options;
    options.openFileLimit = c.limit;
    RunResult r = dir.Run({"BVX01.CFG"}, options);
    if (c.status == 0) {
      EXPECT_EQ(0, r.status);
      EXPECT_EQ(ScanningWinners + GamesLines("KORVEL.", "KORVELG."), r.console);
      EXPECT_NE(std::string::npos,
                dir.Read("KORVEL").find("[ Statistics for game number 02 ]"));
    } else {
      ExpectFailure(r, c.status, ScanningWinners);
      EXPECT_EQ(c.plain, dir.Read("KORVEL"));
      EXPECT_EQ("earlier ANSI bulletin\r\n", dir.Read("KORVELG"));
    }
  }
}

TEST(RunArguments, BulletinNamesFromTheArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string plainFile, ansiFile;
    std::string plainShown, ansiShown;
  } cases[] = {
      {{"BVX01.CFG"}, "KORVEL", "KORVELG", "KORVEL.", "KORVELG."},
      {{"BVX01.CFG", "PLAIN.TXT"},
       "PLAIN.TXT",
       "KORVELG",
       "PLAIN.TXT",
       "KORVELG."},
      {{"BVX01.CFG", "P", "A."}, "P", "A", "P", "A."},
      {{"BVX01.CFG", "P", "A", "EXTRA", "MORE"}, "P", "A", "P", "A"},
      {{"BVX01.CFG", "KORVEL.", "KORVELG.."},
       "KORVEL",
       "KORVELG.",
       "KORVEL.",
       "KORVELG.."},
      {{"BVX01.CFG", "sub/P.", "sub/A"}, "sub/P", "sub/A", "sub/P.", "sub/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    GameDir dir;
    WriteGame(dir);
    dir.Write("sub/keep", "");
    Files before = dir.Snapshot();
    RunResult r = dir.Run(c.args);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(ScanningWinners + GamesLines(c.plainShown, c.ansiShown),
              r.console);
    // Exactly the two bulletins are new; the plain one has no colour code.
    Files after = dir.Snapshot();
    std::vector<std::string> expected = {c.plainFile, c.ansiFile};
    std::vector<std::string> made = NewFiles(before, after);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, made);
    std::string plain = dir.Read(c.plainFile), ansi = dir.Read(c.ansiFile);
    EXPECT_NE(std::string::npos, plain.find("Brevaxis Ranker"));
    EXPECT_EQ(std::string::npos, plain.find('\x1b'));
    EXPECT_NE(std::string::npos, ansi.find('\x1b'));
    EXPECT_EQ(before, Without(after, {c.plainFile, c.ansiFile}));
  }
}

TEST(RunArguments, AnEmptyBulletinNameCountsAsAnArgument) {
  // "" is argument 2: the plain bulletin has an empty name, which names no
  // file, and the run ends there, before any bulletin is created.
  GameDir dir;
  WriteGame(dir);
  Files before = dir.Snapshot();
  RunResult r = dir.Run({"BVX01.CFG", "", "A"});
  ExpectFailure(r, 2, ScanningWinners);
  EXPECT_EQ(before, dir.Snapshot());
}

TEST(RunArguments, ALongArgumentKeepsItsFirst255Bytes) {
  // 78 bytes, a dot at 79, then 221 more: the file is named by the first
  // 79 characters without that final dot; the console shows the name as
  // held, and the joined "Writing" line keeps its first 255 bytes.
  std::string name = std::string(78, 'p') + "." + std::string(221, 'q');
  GameDir dir;
  WriteGame(dir);
  RunResult r = dir.Run({"BVX01.CFG", name});
  EXPECT_EQ(0, r.status);
  std::string writing = ("Writing  " + name).substr(0, 255);
  EXPECT_EQ(std::string(ScanningWinners) + "Scanning BVXxxx.DAT files.\n" +
                writing + "\n",
            r.console);
  EXPECT_TRUE(dir.Exists(std::string(78, 'p')));
  EXPECT_TRUE(dir.Exists("KORVELG"));
  EXPECT_FALSE(dir.Exists("KORVEL"));
}

TEST(RunConsole, LinesReachThePipeInOrderBeforeAFailure) {
  // The failure message comes after every console line written before it,
  // with nothing lost at the exit.
  GameDir dir;
  WriteGame(dir);
  dir.Write("BVX02.DAT", CrLfLines({"1", "1,5"}));
  RunResult r = dir.Run({"BVX01.CFG", "P.", "A."});
  ExpectFailure(r, 106, ScanningWinners + GamesLines("P.", "A."));
  // The block's first lines, finished before the failure, are in the
  // bulletins.
  EXPECT_NE(std::string::npos,
            dir.Read("P").find("[ Statistics for game number 02 ]"));
}

TEST(RunConsole, ClosedOrBrokenStdoutChangesNeitherStatusNorBulletins) {
  // The same runs with a console that works, for their bulletins.
  GameDir reference, referenceFailing;
  WriteGame(reference);
  WriteGame(referenceFailing);
  referenceFailing.Write("BVX02.DAT", CrLfLines({"1", "42abc"}));
  ASSERT_EQ(0, reference.Run({"BVX01.CFG"}).status);
  ASSERT_EQ(106, referenceFailing.Run({"BVX01.CFG"}).status);
  for (Stdout mode : {Stdout::Closed, Stdout::BrokenPipe}) {
    SCOPED_TRACE(mode == Stdout::Closed ? "closed" : "broken pipe");
    GameDir dir;
    WriteGame(dir);
    EXPECT_EQ(0, RunWithStdout(dir, {"BVX01.CFG"}, mode));
    // Console lines must not land in a file the run has open.
    EXPECT_EQ(reference.Read("KORVEL"), dir.Read("KORVEL"));
    EXPECT_EQ(reference.Read("KORVELG"), dir.Read("KORVELG"));

    GameDir failing;
    WriteGame(failing);
    failing.Write("BVX02.DAT", CrLfLines({"1", "42abc"}));
    EXPECT_EQ(106, RunWithStdout(failing, {"BVX01.CFG"}, mode));
    EXPECT_EQ(referenceFailing.Read("KORVEL"), failing.Read("KORVEL"));
    EXPECT_EQ(referenceFailing.Read("KORVELG"), failing.Read("KORVELG"));

    GameDir noWinners;
    noWinners.Write("BVX01.CFG", ConfigFile("24", "100"));
    EXPECT_EQ(2, RunWithStdout(noWinners, {"BVX01.CFG"}, mode));
  }
}

TEST(RunInputs, ARunLeavesEveryInputUnchanged) {
  GameDir dir;
  WriteGame(dir);
  dir.Write("BVX02.DAT", GameInProgress());
  dir.Write("BVX03.DAT", CrLfLines({"5"}));
  dir.Write("NOTES.TXT", "not an input\r\n");
  Files before = dir.Snapshot();
  RunResult r = dir.Run({"BVX01.CFG"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(ScanningWinners + GamesLines("KORVEL.", "KORVELG."), r.console);
  EXPECT_EQ(before, Without(dir.Snapshot(), {"KORVEL", "KORVELG"}));
}
