// tests/as_nobody.h: parts of a test run as an unprivileged user, so that
// file modes bind them even where the suite runs as root (as it does in
// CI). As root the part drops to user and group 65534 ("nobody" and
// "nogroup"); as any other user it keeps that user, who is bound by file
// modes already. So one test means the same on both machines, and none
// needs to skip as root.
//
// A unit test runs its part as a function:
//
//   TempFile f("x\r\n");
//   GiveToNobody(f.name);  // nobody owns it as a developer owns theirs
//   chmod(f.name.c_str(), 0200);
//   ASSERT_TRUE(NobodyReaches(f.name));
//   EXPECT_EQ(5, RunAsNobody([&] {
//     OpenTextInput(f.name, FileKind::Config, AtInputRead);  // fails: ends
//     with _exit(5) return 0;
//   }));
//
// An end-to-end test runs korvel itself as nobody with the `asNobody`
// option of GameDir::Run (tests/e2e/game_dir.h), after GiveToNobody on the
// game directory so that the run may write its bulletins there:
//
//   GameDir dir;
//   ...write the game files...
//   GiveToNobody(dir.path());
//   ASSERT_TRUE(NobodyReaches(dir.path() + "/BVX07.DAT"));
//   RunOptions options;
//   options.asNobody = true;
//   RunResult r = dir.Run({Config}, options);
//
// Nobody must reach what the part works on: each directory on the way
// needs search permission for others (/tmp has it; mkdtemp makes mode
// 0700, which GiveToNobody or a chmod to 0711 opens). Assert NobodyReaches
// before expecting a failure, so that the test cannot pass because the
// directory was out of reach.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace korvel_test {

// The user and the group a part drops to as root.
constexpr uid_t NobodyUser = 65534;
constexpr gid_t NobodyGroup = 65534;

// The status RunAsNobody gives when the child could not drop its rights.
constexpr int DropFailed = 125;

// True when the tests run as root, so that the helpers change the user.
bool RunningAsRoot();

// For a process about to run code as nobody, such as a forked child: as
// root, drops the supplementary groups, then the group, then the user (real,
// effective and saved ids) to 65534, in this order because each step needs
// the rights the next one drops. Not root: does nothing. False when a step
// failed; the process must then end without running the code.
bool DropToNobody();

// Runs `body` in a forked child that first drops to nobody and then ends
// with _exit(body()). Gives the child's exit status (0..255), 128 + n when
// a signal n killed it, DropFailed when it could not drop its rights. The
// body may also end the child itself, as a failed run of korvel does with
// its failure number. GoogleTest assertions in the body do not reach the
// test: return a status and check it in the test instead.
int RunAsNobody(const std::function<int()>& body);

// How a part run by RunPart ended, and what it wrote on standard error.
struct PartEnd {
  int status = -1;  // as RunAsNobody gives it; -1: the child was not had
  std::string err;
};

// Runs `body` as RunAsNobody does, as nobody when `asNobody`, else as the
// test's own user, with its standard error kept: for a part that ends its
// process with a message, as korvel-publish's steps end the job.
PartEnd RunPart(const std::function<int()>& body, bool asNobody = false);

// True when nobody can lstat `path`: every directory on the way grants
// nobody search permission, whatever the mode of the file itself or where
// a link points.
bool NobodyReaches(const std::string& path);

// As root, gives a file, or a directory with everything below it, to user
// and group 65534; links are changed themselves, not what they point to.
// Then nobody owns them as a developer owns the files their tests make.
// Not root: does nothing. Files made later keep the user who makes them.
void GiveToNobody(const std::string& path);

}  // namespace korvel_test
