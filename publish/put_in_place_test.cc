// publish/put_in_place_test.cc
#include "publish/put_in_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "publish/temp_files.h"
#include "tests/as_nobody.h"
#include "tests/temp_files.h"

namespace {

using korvel_test::FileContents;
using korvel_test::PartEnd;
using korvel_test::RunningAsRoot;
using korvel_test::RunPart;
using korvel_test::TempDir;

// A new file for `last` in the directory, written, with its placement.
struct NewFile {
  // Leaves `file` open on the written bytes and `place` pointing at it, so a NewFile must outlive
  // each copy of its placement. A failed setup aborts, since ASSERT_ macros cannot be used in a
  // constructor.
  NewFile(const TempDir& d, const std::string& last, const std::string& bytes)
      : dir(open(d.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (!MakeTempFile(dir, last, &file)) std::abort();
    if (write(file.fd, bytes.data(), bytes.size()) !=
        static_cast<ssize_t>(bytes.size()))
      std::abort();
    place.file = &file;
    place.dir = dir;
    place.last = last;
    place.name = last;
    place.firstGroup = getegid();
    // Not Placement's default 022, so that a first publish shows the umask at work: 0644 & ~027 is
    // 0640, where 022 would leave 0644.
    place.umask = 027;
    place.actingUid = geteuid();
  }
  ~NewFile() {
    // Needs `dir` still open to unlink by name. After RenameInPlace the temporary name is gone, so
    // the unlink finds nothing, the published file stays and only the descriptor is closed.
    RemoveTempFile(file);
    close(dir);
  }
  int dir;
  ::TempFile file;
  Placement place;
};

struct stat StatOf(const std::string& path) {
  struct stat st = {};
  lstat(path.c_str(), &st);
  return st;
}

// The replaced file's permission bits, never setuid, setgid or sticky;
// its owner and group when root publishes.
TEST(PrepareInPlace, KeepsTheModeWithoutSpecialBits) {
  struct Case {
    // PrepareInPlace keeps old & 0777, so 06777 gives 0777. 0604 stays 0604: the umask 027, which
    // would make it 0600, is not applied to a replaced file's bits.
    mode_t old, published;
  } cases[] = {{04755, 0755}, {02755, 0755}, {01755, 0755}, {06777, 0777},
               {0640, 0640},  {0604, 0604},  {0600, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old);
    TempDir d;
    std::string old = d.File("KORVEL", "old\r\n");
    // The owner first: a change of owner clears setuid and setgid.
    if (RunningAsRoot()) {
      ASSERT_EQ(0, chown(old.c_str(), 65534, 65534));
    }
    ASSERT_EQ(0, chmod(old.c_str(), c.old));
    NewFile f(d, "KORVEL", "new\r\n");
    PrepareInPlace(f.place);
    RenameInPlace(f.place);
    struct stat st = StatOf(old);
    // The mask 07777 takes in setuid, setgid and sticky, so one that survived would fail here.
    EXPECT_EQ(c.published, st.st_mode & 07777);
    if (RunningAsRoot()) {
      EXPECT_EQ(65534u, st.st_uid);
      EXPECT_EQ(65534u, st.st_gid);
    }
    EXPECT_EQ("new\r\n", FileContents(old));
    EXPECT_NE(0, access((d.path + "/" + f.file.name).c_str(), F_OK));
  }
}

// A first publish: 0644 less the umask, DIR's group.
TEST(PrepareInPlace, FirstPublish) {
  TempDir d;
  NewFile f(d, "KORVEL", "new\r\n");
  // Only root may give a file to any group. For others NewFile's own group stands, and
  // PrepareInPlace lets a failed fchown pass.
  if (RunningAsRoot()) f.place.firstGroup = 65534;
  PrepareInPlace(f.place);
  RenameInPlace(f.place);
  struct stat st = StatOf(d.path + "/KORVEL");
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(f.place.firstGroup, st.st_gid);
}

// A name that became a link or no regular file during the run: 77, and
// nothing is published.
TEST(PrepareInPlace, RefusesANameThatChanged) {
  struct Case {
    const char* kind;
    const char* line;
  } cases[] = {
      {"symbolic link",
       "korvel-publish: KORVEL became a symbolic link during the run; nothing "
       "is published\n"},
      {"directory",
       "korvel-publish: KORVEL is no regular file; nothing is published\n"},
      {"FIFO",
       "korvel-publish: KORVEL is no regular file; nothing is published\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir d;
    std::string name = d.path + "/KORVEL";
    std::string kind = c.kind;
    if (kind == "symbolic link") {
      ASSERT_EQ(0, symlink(d.File("target", "old").c_str(), name.c_str()));
    } else if (kind == "directory") {
      ASSERT_EQ(0, mkdir(name.c_str(), 0755));
    } else {
      ASSERT_EQ(0, mkfifo(name.c_str(), 0644));
    }
    // EndJobWith ends the process, so the refusal runs in a child, whose status and error output
    // are compared below.
    PartEnd end = RunPart([&] {
      NewFile f(d, "KORVEL", "new\r\n");
      PrepareInPlace(f.place);
      return 0;
    });
    EXPECT_EQ(77, end.status);
    EXPECT_EQ(c.line, end.err);
    // The link's target keeps its bytes, so nothing was written through the link; the other kinds
    // make no target.
    EXPECT_EQ(FileContents(d.path + "/target"),
              kind == "symbolic link" ? "old" : "<missing>");
  }
}

// Every file renamed, then each directory made durable once.
TEST(RenameAllInPlace, PutsEachInPlace) {
  TempDir d, other;
  NewFile plain(d, "KORVEL", "plain\r\n");
  NewFile ansi(d, "KORVELG", "ansi\r\n");
  NewFile page(other, "set07.html", "<html>");
  // Three descriptors but two directories: plain and ansi each opened d, and RenameAllInPlace
  // tells by device and inode that they are one.
  std::vector<Placement> list = {plain.place, ansi.place, page.place};
  // All are prepared before the first rename, so that a refusal here would leave every published
  // name as it was.
  for (const Placement& p : list) PrepareInPlace(p);
  RenameAllInPlace(list);
  EXPECT_EQ("plain\r\n", FileContents(d.path + "/KORVEL"));
  EXPECT_EQ("ansi\r\n", FileContents(d.path + "/KORVELG"));
  EXPECT_EQ("<html>", FileContents(other.path + "/set07.html"));
}

}  // namespace
