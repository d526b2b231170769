// tests/e2e/allocation_test.cc: the space that the bulletins hold ahead of
// their writes, end to end. However a run ends, no bulletin keeps space
// past its end; and on a nearly full file system or under a file-size
// limit a run fails at the same point, with the same bytes, as a run whose
// every fallocate is refused (by a seccomp filter), which writes as if no
// space were ever held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/e2e/game_dir.h"
#include "tests/e2e/game_file_builder.h"
#include "tests/temp_files.h"

using namespace korvel_test;

namespace {

const char Config[] = "BVX01.CFG";

// The configuration, the winners and games 01 and 07; game 07 fails with
// 106 on its sets line when `failingGame` holds.
void WriteInputs(const GameDir& dir, int winners, bool failingGame = false) {
  dir.Write(Config, ConfigFile("24", "100"));
  dir.Write("WINNERS.BVX", ManyWinners(winners));
  GameLines game;
  game.player(1).name = "First";
  game.player(2).name = "Second";
  game.Hold(1, 1, 20);
  game.Hold(2, 21, 42);
  dir.Write("BVX01.DAT", game.Bytes());
  if (failingGame) game.sets = "x";
  dir.Write("BVX07.DAT", game.Bytes());
}

// Bytes of the blocks that a file holds beyond those its size needs.
long long HeldPastEnd(const std::string& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return -1;
  long long needed = (st.st_size + 4095) / 4096 * 4096;
  return static_cast<long long>(st.st_blocks) * 512 - needed;
}

// With 100,000 winners the bulletins pass 4 and 8 MiB and hold 2 to 3 MiB
// ahead of their ends; a file system's own blocks for a file stay far
// below 1 MiB.
constexpr long long Slack = 1 << 20;

// ---------------------------------------------------------------------
// A finished run, a run that fails in its games phase and a run broken
// from the keyboard (while it opens game 07, with space held) each leave
// both bulletins without space past their ends.

TEST(BulletinSpace, NothingIsHeldPastTheEndsOnceARunIsOver) {
  struct Case {
    const char* what;
    bool failingGame;
    bool breakAtGame07;
    int status;
  } cases[] = {
      {"finished", false, false, 0},
      {"failed", true, false, 106},
      {"broken", false, true, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir dir;
    WriteInputs(dir, 100000, c.failingGame);
    RunResult r;
    if (c.breakAtGame07) {
      SKIP_UNLESS_RUNS_CAN_BE_HELD();  // the last case
      RunOptions options;
      options.holdAtOpenOf = "BVX07.DAT";
      StartedRun run = dir.Start({Config}, options);
      ASSERT_TRUE(run.held);
      // The rankings are written out and the games go on: space is held
      // now, unless this file system holds none ahead.
      long long held = HeldPastEnd(dir.path() + "/KORVEL");
      if (held < 2 * Slack) {
        ReleaseHeld(run);
        Finish(run);
        GTEST_SKIP() << "the file system under " << dir.path()
                     << " holds no space ahead (" << held << " bytes)";
      }
      kill(run.pid, SIGINT);
      ReleaseHeld(run);
      r = Finish(run);
    } else {
      r = dir.Run({Config});
    }
    EXPECT_EQ(c.status, r.status) << r.console << r.errors;
    for (const char* bulletin : {"KORVEL", "KORVELG"}) {
      long long held = HeldPastEnd(dir.path() + "/" + bulletin);
      EXPECT_LE(0, held) << bulletin;
      EXPECT_GT(Slack, held) << bulletin;
    }
  }
}

// ---------------------------------------------------------------------
// The audit architecture of this build's system calls; the filter below
// lets a call of any other through.
#if defined(__x86_64__)
constexpr uint32_t ThisAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t ThisAuditArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
constexpr uint32_t ThisAuditArch = AUDIT_ARCH_ARM;
#elif defined(__i386__)
constexpr uint32_t ThisAuditArch = AUDIT_ARCH_I386;
#else
#error "the seccomp filter needs this target's AUDIT_ARCH_ constant"
#endif

// Makes every fallocate of this process and its children fail with
// EOPNOTSUPP, as on a file system without it.
bool RefuseFallocate() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// What a run gave: its status, console and bulletins.
struct Outcome {
  int status = -1;
  std::string console;
  std::string errors;
  std::string plain;
  std::string ansi;
};

// Runs korvel in `dir` with its bulletins in `bulletins`, under a
// file-size limit when `fileSizeLimit` is above 0.
Outcome RunWritingTo(const GameDir& dir, const std::string& bulletins,
                     bool refuseFallocate, rlim_t fileSizeLimit) {
  std::string plain = bulletins + "/KORVEL";
  std::string ansi = bulletins + "/KORVELG";
  std::string console = dir.path() + "/console.txt";
  std::string errors = dir.path() + "/errors.txt";
  pid_t child = fork();
  if (child == 0) {
    int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(dir.path().c_str()) != 0 ||
        dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(120);
    rlimit limit = {fileSizeLimit, fileSizeLimit};
    if (fileSizeLimit > 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
    if (refuseFallocate && !RefuseFallocate()) _exit(122);
    execl(KORVEL_BINARY, "korvel", Config, plain.c_str(), ansi.c_str(),
          static_cast<char*>(nullptr));
    _exit(123);
  }
  Outcome o;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
    o.status = WEXITSTATUS(status);
  o.console = FileContents(console);
  o.errors = FileContents(errors);
  o.plain = FileContents(plain);
  o.ansi = FileContents(ansi);
  unlink(console.c_str());
  unlink(errors.c_str());
  return o;
}

// ---------------------------------------------------------------------
// Bulletins of about 33 and 66 MB on file systems too small for them, and
// under file-size limits: each run is compared with one on a fresh file
// system of the same kind whose fallocate is refused. Where the space
// runs short depends on how the two bulletins' pieces meet, so several
// sizes are tried.

TEST(BulletinSpace, AFullFileSystemOrASizeLimitFailsAsWithoutHeldSpace) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (UnderQemuUser())
    GTEST_SKIP() << "qemu-user takes no seccomp filter, and the runs whose "
                    "fallocate is refused need one";
  struct Case {
    const char* type;
    int megabytes;
    rlim_t fileSizeLimit;
  } cases[] = {
      {"ext4", 20, 0},       {"ext4", 35, 0},        {"ext4", 50, 0},
      {"ext4", 90, 0},       {"tmpfs", 6, 0},        {"tmpfs", 45, 0},
      {"ext4", 90, 5000000}, {"tmpfs", 90, 5000000},
  };
  GameDir dir;
  WriteInputs(dir, 700000);
  // Both runs of a case write to the same names, as the console shows
  // them.
  TempDir mountPoint;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " of " + std::to_string(c.megabytes) +
                 " MB, file-size limit " + std::to_string(c.fileSizeLimit));
    Outcome held, refused;
    {
      SmallFileSystem fs(c.type, c.megabytes, mountPoint.path);
      if (!fs.mounted) GTEST_SKIP() << "no " << c.type << " mount";
      held = RunWritingTo(dir, mountPoint.path, false, c.fileSizeLimit);
    }
    {
      SmallFileSystem fs(c.type, c.megabytes, mountPoint.path);
      ASSERT_TRUE(fs.mounted);
      refused = RunWritingTo(dir, mountPoint.path, true, c.fileSizeLimit);
    }
    EXPECT_EQ(101, refused.status) << refused.console << refused.errors;
    EXPECT_EQ(refused.status, held.status);
    EXPECT_EQ(refused.console, held.console);
    EXPECT_EQ(refused.errors, held.errors);
    EXPECT_EQ(refused.plain.size(), held.plain.size());
    EXPECT_EQ(refused.ansi.size(), held.ansi.size());
    EXPECT_TRUE(refused.plain == held.plain);
    EXPECT_TRUE(refused.ansi == held.ansi);
  }
}

}  // namespace
