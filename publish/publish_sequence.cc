// publish/publish_sequence.cc
#include "publish/publish_sequence.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "publish/acting_notes.h"
#include "publish/acting_user.h"
#include "publish/child_lines.h"
#include "publish/child_process.h"
#include "publish/job_end.h"
#include "publish/job_lock.h"
#include "publish/job_signals.h"
#include "publish/job_status.h"
#include "publish/korvel_run.h"
#include "publish/page_pipeline.h"
#include "publish/publish_options.h"
#include "publish/put_in_place.h"
#include "publish/temp_files.h"
#include "run/console.h"
#include "run/file_name.h"
#include "run/open_name.h"

namespace {

// A published file: where it goes and what is made for it.
struct Output {
  std::string name;              // as the operator gave it
  int dir = -1;                  // the directory that holds it, O_PATH
  std::string last;              // its name there
  bool othersMayChange = false;  // a directory on its way is not root's own
  // Made and put in place by the root parent while the acting child works
  // in DIR.
  bool rootSide = false;
  bool unnamed = false;  // temp has no name (O_TMPFILE)
  TempFile temp;         // what korvel or aha wrote
  TempFile copy;  // the root parent's copy of what korvel wrote as the user
};

struct Job {
  PublishOptions options;
  std::string korvel, aha;
  int dir = -1;  // DIR, O_PATH
  struct stat dirStat = {};
  bool dirOthersMayChange = false;
  Output plain, ansi, page;
  bool hasPage = false;
  std::string config;  // as korvel gets it
  std::string title;
  mode_t umask = 022;
  // Root works through a child that acts as `user`.
  bool split = false;
  ActingUser user;
  // aha's user when root makes the page acting for itself: the package's
  // system account, else nobody.
  ActingUser pageUser;
  bool hasPageUser = false;
};

// The account that runs aha for root, made by the package.
constexpr char PageAccount[] = "korvel";

const std::string& DirName(const Job& job) { return job.options.dir; }

bool IsExecutable(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(name.c_str(), X_OK) == 0;
}

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

std::string Absolute(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  return WorkingDirectory() + "/" + name;
}

// The first executable `program` on PATH, absolute; "" when none.
std::string OnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t at = 0;
  for (;;) {
    size_t colon = list.find(':', at);
    std::string entry = list.substr(at, colon - at);
    if (entry.empty()) entry = ".";
    std::string candidate = Absolute(entry + "/" + program);
    if (IsExecutable(candidate)) return candidate;
    if (colon == std::string::npos) return "";
    at = colon + 1;
  }
}

// $KORVEL when set, else the korvel beside this program, else PATH's.
std::string FindKorvel() {
  const char* set = getenv("KORVEL");
  if (set != nullptr && *set != '\0') {
    std::string korvel = Absolute(set);
    return IsExecutable(korvel) ? korvel : "";
  }
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string beside(self, static_cast<size_t>(n));
    beside = beside.substr(0, beside.rfind('/') + 1) + "korvel";
    if (IsExecutable(beside)) return beside;
  }
  return OnPath("korvel");
}

[[noreturn]] void RefusedLink(const std::string& name, LinkRefusal why) {
  EndJobWith(JobStatus::Refused,
             name + (why == LinkRefusal::OthersLink
                         ? ": leads through a symbolic link of another user, "
                           "which is not followed"
                         : ": leads through a symbolic link in a directory "
                           "another user may change, which is not followed"));
}

void ResolveOutput(int dir, const std::string& given, Output* out) {
  out->name = given;
  NameWalk walk;
  out->dir = OpenParentAt(dir, WithoutFinalDot(given), &out->last, &walk);
  if (out->dir < 0) {
    if (walk.refusal != LinkRefusal::None) RefusedLink(given, walk.refusal);
    if (errno == EISDIR)
      EndJobWith(JobStatus::Usage, given + ": is a directory");
    EndJobWith(JobStatus::CannotCreate,
               given + ": its directory cannot be opened: " + strerror(errno));
  }
  out->othersMayChange = walk.othersMayChange;
}

// Where a name leads: its directory and last part, and the file when
// there is one.
struct Place {
  dev_t dirDevice = 0;
  ino_t dirInode = 0;
  std::string last;
  bool exists = false;
  FileIdentity file;
};

Place PlaceOf(int dir, const std::string& last) {
  Place place;
  struct stat st;
  if (fstat(dir, &st) == 0) {
    place.dirDevice = st.st_dev;
    place.dirInode = st.st_ino;
  }
  place.last = last;
  if (fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    place.exists = true;
    place.file = {st.st_dev, st.st_ino};
  }
  return place;
}

// Where an input of the run leads: behind a link that the rule follows,
// its target, which a bulletin must not replace either. A name that does
// not resolve is taken as it stands.
Place InputPlace(int dir, const std::string& name) {
  std::string last;
  int parent = OpenParentAt(dir, name, &last, nullptr);
  if (parent < 0) return PlaceOf(dir, name);
  Place place = PlaceOf(parent, last);
  close(parent);
  return place;
}

bool SamePlace(const Place& a, const Place& b) {
  if (a.exists && b.exists && a.file == b.file) return true;
  return a.dirDevice == b.dirDevice && a.dirInode == b.dirInode &&
         a.last == b.last;
}

// BVX01.DAT .. BVX255.DAT, in any case: a file system that folds case
// would give korvel the same file.
bool IsGameName(const std::string& last) {
  GameNameKind kind = ParseGameName(last).kind;
  return kind == GameNameKind::Exact || kind == GameNameKind::Case;
}

// Step 1: no published name may be an input of the run, a game file's
// name, the lock or another published name.
void CheckNames(Job& job) {
  std::vector<Output*> outputs = {&job.plain, &job.ansi};
  if (job.hasPage) outputs.push_back(&job.page);
  Place dirPlace = PlaceOf(job.dir, ".");
  std::vector<Place> inputs;
  inputs.push_back(InputPlace(job.dir, job.options.config));
  inputs.push_back(InputPlace(job.dir, "WINNERS.BVX"));
  for (int n = 1; n <= 255; ++n) {
    Place game = InputPlace(job.dir, GameFileName(static_cast<uint8_t>(n)));
    if (game.exists) inputs.push_back(game);
  }
  std::vector<Place> seen;
  for (Output* out : outputs) {
    Place place = PlaceOf(out->dir, out->last);
    bool inDir = place.dirDevice == dirPlace.dirDevice &&
                 place.dirInode == dirPlace.dirInode;
    if (inDir && IsGameName(out->last))
      EndJobWith(JobStatus::Usage, out->name + ": is a game file's name");
    if (inDir &&
        (EqualNoCase(out->last, "WINNERS.BVX") || out->last == JobLockName))
      EndJobWith(JobStatus::Usage, out->name + ": names an input of the run");
    for (const Place& input : inputs)
      if (SamePlace(place, input))
        EndJobWith(JobStatus::Usage, out->name + ": names an input of the run");
    for (const Place& other : seen)
      if (SamePlace(place, other))
        EndJobWith(JobStatus::Usage, out->name + ": named twice");
    seen.push_back(place);
  }
}

// Who does what: root acts as itself only where every directory is its
// own; otherwise a child acting as one user other than root works in DIR.
void ChooseActor(Job& job) {
  std::string why;
  if (geteuid() != 0) {
    if (!job.options.user.empty()) {
      ActingUser named;
      if (!LookUpUser(job.options.user, &named, &why))
        EndJobWith(JobStatus::Refused, why);
      if (named.uid != geteuid())
        EndJobWith(JobStatus::Refused,
                   "--user " + job.options.user +
                       ": only root may act as another user");
    }
    return;
  }
  // A --user that names no one is refused even where root needs no one
  // to act for it, so that a misspelt crontab line shows the first night.
  if (!job.options.user.empty()) {
    if (!LookUpUser(job.options.user, &job.user, &why))
      EndJobWith(JobStatus::Refused, why);
    if (job.user.uid == 0)
      EndJobWith(JobStatus::Refused,
                 "--user " + job.options.user +
                     ": the user that works in DIR may not be root");
  }
  const Output* open = nullptr;
  for (const Output* out : {&job.plain, &job.ansi, &job.page})
    if ((out != &job.page || job.hasPage) && out->othersMayChange &&
        open == nullptr)
      open = out;
  if (!job.dirOthersMayChange && open == nullptr) return;
  // Without --user: DIR's owner, when that is not root.
  if (job.options.user.empty() && job.dirStat.st_uid != 0) {
    if (!LookUpUid(job.dirStat.st_uid, &job.user, &why))
      EndJobWith(JobStatus::Refused, DirName(job) + ": its owner: " + why);
  } else if (job.options.user.empty()) {
    const std::string& where =
        job.dirOthersMayChange ? DirName(job) : open->name;
    EndJobWith(JobStatus::Refused,
               where +
                   ": another user may change this directory and root "
                   "will not work in it; give --user USER, the user "
                   "that is to publish there");
  }
  job.split = true;
  job.plain.rootSide = !job.plain.othersMayChange;
  job.ansi.rootSide = !job.ansi.othersMayChange;
  job.page.rootSide = job.hasPage && !job.page.othersMayChange;
}

// The directory a published name's temporary file goes to, for messages.
std::string DirectoryText(const Job& job, const Output& out) {
  size_t slash = out.name.rfind('/');
  if (slash == std::string::npos) return DirName(job);
  return slash == 0 ? "/" : out.name.substr(0, slash);
}

void ReportTemp(int sock, const Job& job, const Output& out);

[[noreturn]] void CannotMakeTemp(const Job& job, const Output& out) {
  int error = errno;
  EndJobWith(JobStatus::CannotCreate,
             DirectoryText(job, out) + ": cannot make a temporary file for " +
                 out.name + " here: " + ErrorText(error));
}

void MakeTemp(const Job& job, Output& out, int sock) {
  if (!MakeTempFile(out.dir, out.last, &out.temp)) CannotMakeTemp(job, out);
  // The root parent removes it should this child be killed.
  if (sock >= 0) ReportTemp(sock, job, out);
}

// For the root parent: a file for korvel that belongs to the acting user,
// since korvel opens /dev/fd/N as that user. It has no name where the
// file system allows: no name of the user's stands in root's directory.
void MakeTempForUser(const Job& job, Output& out) {
  if (!MakeUnnamedFile(out.dir, out.last, &out.temp, &out.unnamed))
    CannotMakeTemp(job, out);
  if (fchown(out.temp.fd, job.user.uid, job.user.gid) != 0)
    EndJobWith(JobStatus::CannotCreate,
               out.name + ": cannot give the temporary file to " +
                   job.user.name + ": " + strerror(errno));
}

// The published names that are there now.
std::string ExistingNames(const Job& job) {
  std::string names;
  for (const Output* out : {&job.plain, &job.ansi, &job.page}) {
    if (out == &job.page && !job.hasPage) continue;
    struct stat st;
    if (fstatat(out->dir, out->last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    names += (names.empty() ? "" : ", ") + out->name;
  }
  return names;
}

std::string ActingName(const Job& job) {
  if (job.split) return job.user.name;
  const struct passwd* pw = getpwuid(geteuid());
  return pw != nullptr ? pw->pw_name : "uid " + std::to_string(geteuid());
}

void RunKorvelFor(const Job& job, bool* warned) {
  KorvelRun run;
  run.korvel = job.korvel;
  run.config = job.config;
  run.workDir = job.dir;
  run.plain = job.plain.temp.fd;
  run.ansi = job.ansi.temp.fd;
  run.plainName = job.plain.name;
  run.ansiName = job.ansi.name;
  run.maxSize = job.options.maxSize;
  run.dirName = DirName(job);
  run.kept = ExistingNames(job);
  ChildLines lines = RunKorvel(run);
  *warned = AnyDiagnostic(lines);
  std::string noGame = NoGameCause(lines);
  PassOnChildLines(lines, Severity::Warning, true);
  // Game files that are there but were not read would give bulletins of
  // the rankings alone over last night's.
  if (!noGame.empty())
    EndJobWith(JobStatus::Warned,
               DirName(job) + ": korvel, as " + ActingName(job) +
                   ", read none of the game files there (" + noGame +
                   "); the published files are unchanged");
  if (*warned && job.options.strict)
    EndJobWith(JobStatus::Warned,
               DirName(job) +
                   ": korvel warned and --strict is given; the published "
                   "files are unchanged");
}

// Step 6: korvel wrote through descriptors; the names must still be the
// files that were made, or another file would be published.
void CheckMade(const Output& out, uid_t owner) {
  if (StillMadeFile(out.temp, owner)) return;
  if (out.unnamed)
    EndJobWith(JobStatus::Refused,
               out.name +
                   ": the file korvel wrote for it was given a name or "
                   "another owner during the run; nothing is published");
  EndJobWith(JobStatus::Refused,
             out.name + ": its temporary file " + out.temp.name +
                 " was replaced during the run; nothing is published");
}

void MakePageFrom(const Job& job, int ansi) {
  PagePipeline pipeline;
  pipeline.aha = job.aha;
  pipeline.title = job.title;
  pipeline.ansi = ansi;
  pipeline.page = job.page.temp.fd;
  pipeline.maxSize = job.options.maxSize;
  pipeline.pageName = job.page.name;
  if (geteuid() == 0) {
    if (job.split) {
      pipeline.user = &job.user;
    } else if (job.hasPageUser) {
      pipeline.user = &job.pageUser;
    } else {
      EndJobWith(JobStatus::Unavailable, job.page.name +
                                             ": aha does not run as root, and "
                                             "neither the account " +
                                             PageAccount +
                                             " nor nobody is there to run it");
    }
  }
  MakePage(pipeline);
  CheckMade(job.page, geteuid());
}

Placement PlacementOf(const Job& job, const Output& out, const TempFile& file) {
  Placement p;
  p.file = &file;
  p.dir = out.dir;
  p.last = out.last;
  p.name = out.name;
  p.firstGroup = job.dirStat.st_gid;
  p.umask = job.umask;
  p.actingUid = job.split ? job.user.uid : geteuid();
  p.othersMayChange = out.othersMayChange;
  return p;
}

// The files this process puts in place, in publishing order.
std::vector<Placement> OwnPlacements(const Job& job, bool rootParent) {
  std::vector<Placement> list;
  for (const Output* out : {&job.plain, &job.ansi, &job.page}) {
    if (out == &job.page && !job.hasPage) continue;
    if (job.split && out->rootSide != rootParent) continue;
    bool copied = rootParent && out != &job.page;
    list.push_back(PlacementOf(job, *out, copied ? out->copy : out->temp));
  }
  return list;
}

// Step 8 after the preparation: the renames, then each directory once.
void RenameAll(const std::vector<Placement>& list) {
  for (const Placement& p : list) RenameInPlace(p);
  std::vector<FileIdentity> synced;
  for (const Placement& p : list) {
    struct stat st;
    if (fstat(p.dir, &st) != 0) continue;
    FileIdentity id{st.st_dev, st.st_ino};
    bool done = false;
    for (const FileIdentity& s : synced) done = done || s == id;
    if (done) continue;
    synced.push_back(id);
    if (!SyncDirectory(p.dir))
      EndJobWith(JobStatus::CannotPlace,
                 p.name +
                     ": the new files are in place but not known to be "
                     "on disk: fsync of its directory: " +
                     strerror(errno));
  }
}

Output* OutputNumbered(Job& job, int number) {
  switch (number) {
    case 0:
      return &job.plain;
    case 1:
      return &job.ansi;
    case 2:
      return job.hasPage ? &job.page : nullptr;
  }
  return nullptr;
}

void ReportTemp(int sock, const Job& job, const Output& out) {
  char number = &out == &job.plain ? 0 : &out == &job.ansi ? 1 : 2;
  if (!SendNote(sock, 'T', number, -1, out.temp.name))
    EndJobWith(JobStatus::Software, DirName(job) + ": the root parent is gone");
}

// --check: the whole run is done, nothing is published.
[[noreturn]] void EndChecked(const Job& job, bool warned) {
  if (!warned) EndJob(0);
  EndJobWith(
      JobStatus::Warned,
      DirName(job) + ": korvel warned; with --check nothing is published");
}

// The job in DIR, as the acting user: the whole of it, or with `sock` the
// part that the root parent leaves to the acting child.
[[noreturn]] void RunInDir(Job& job, int sock) {
  // In a DIR of root's own the root parent holds the lock.
  if (sock < 0 || job.dirOthersMayChange)
    TakeJobLock(job.dir, DirName(job), job.options.noWait, ActingName(job));
  for (Output* out : {&job.plain, &job.ansi, &job.page})
    if ((out != &job.page || job.hasPage) && !out->rootSide)
      MakeTemp(job, *out, sock);
  bool warned = false;
  RunKorvelFor(job, &warned);
  if (!job.plain.rootSide) CheckMade(job.plain, geteuid());
  if (!job.ansi.rootSide) CheckMade(job.ansi, geteuid());
  // A page of this side's own is made from the ANSI bulletin that korvel
  // wrote for this side, or for the parent: both are the acting user's.
  if (job.hasPage && !job.page.rootSide) MakePageFrom(job, job.ansi.temp.fd);
  std::vector<Placement> list = OwnPlacements(job, false);
  if (sock < 0) {
    if (job.options.check) EndChecked(job, warned);
    for (const Placement& p : list) PrepareInPlace(p);
    if (int n = TakeJobSignal()) EndBySignal(n);
    RenameAll(list);
    if (int n = TakeJobSignal()) EndBySignal(n, true);
    _exit(0);
  }
  if (!job.options.check)
    for (const Placement& p : list) PrepareInPlace(p);
  bool parentReads = job.page.rootSide && !job.ansi.rootSide;
  if (!SendNote(sock, 'R', warned ? 1 : 0, parentReads ? job.ansi.temp.fd : -1))
    EndJobWith(JobStatus::Software, DirName(job) + ": the root parent is gone");
  Note note;
  // Without a 'G' the root parent has ended, and said why.
  WaitBounds forGo;
  forGo.deadline = false;
  if (ReceiveNote(sock, &note, nullptr, forGo) != NoteResult::Got ||
      note.kind != 'G')
    EndJob(JobStatus::Software);
  // From here the renames finish whatever comes.
  RenameAll(list);
  SendNote(sock, 'D', 0, -1);
  // The lock is held until the parent has put its own files in place.
  WaitBounds forEnd;
  forEnd.signals = false;
  forEnd.deadline = false;
  ReceiveNote(sock, &note, nullptr, forEnd);
  _exit(0);
}

// The root parent's copy of a file korvel wrote as the acting user, who
// may still hold it open: the copy is never handed on.
void CopyForRoot(const Job& job, Output& out) {
  CheckMade(out, job.user.uid);
  if (!MakeTempFile(out.dir, out.last, &out.copy))
    EndJobWith(JobStatus::CannotCreate,
               out.name + ": cannot make a temporary file: " + strerror(errno));
  uint64_t total = 0;
  off_t from = 0;
  bool plainCopy = false;
  char buffer[65536];
  for (;;) {
    // The user may keep the file growing: the signals and the deadline
    // are looked at for each piece.
    CheckSignalsAndDeadline(out.name + ": the new file was not copied");
    ssize_t n;
    if (!plainCopy) {
      n = copy_file_range(out.temp.fd, &from, out.copy.fd, nullptr, 1 << 20, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                    errno == EOPNOTSUPP)) {
        plainCopy = true;
        continue;
      }
    } else {
      n = pread(out.temp.fd, buffer, sizeof buffer, from);
      if (n > 0) {
        ssize_t w = pwrite(out.copy.fd, buffer, static_cast<size_t>(n),
                           static_cast<off_t>(total));
        if (w != n) n = -1;
        if (n > 0) from += n;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      EndJobWith(JobStatus::CannotPlace,
                 out.name + ": cannot copy the new file: " + strerror(errno) +
                     "; the published files are unchanged");
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > job.options.maxSize)
      EndJobWith(JobStatus::CannotPlace,
                 out.name +
                     ": the new file grew past --max-size; the published "
                     "files are unchanged");
  }
  RemoveTempFile(out.temp);
}

// The acting child ends by itself once the parent lets go of it. It runs
// as the user, who may stop it: one that does not end soon is killed,
// never waited for.
void EndActing(ChildProcess& acting) {
  if (!ChildEnded(acting, 5000)) {
    SignalChild(acting, SIGKILL);
    ChildEnded(acting, 5000);
  }
  ReapChild(acting);
}

// The acting child's status as the job's, once it has ended early. A
// child that ended with its own line has said why; one that a signal
// ended did not, and one killed could not.
[[noreturn]] void EndAsActing(Job& job, ChildProcess& acting) {
  EndActing(acting);
  int status = acting.status;
  std::string part = DirName(job) + ": the user's part of the run ";
  if (WIFSIGNALED(status))
    EndJobWith(JobStatus::Software, part + "was killed by " +
                                        SignalText(WTERMSIG(status)) +
                                        "; the published files are unchanged");
  int code = WEXITSTATUS(status);
  if (int signal = SignalOfStatus(code))
    EndJobWith(code, part + "ended by " + SignalText(signal) +
                         "; the published files are unchanged");
  if (code == 0)
    EndJobWith(JobStatus::Software,
               part +
                   "ended before its files were ready; the published "
                   "files are unchanged");
  EndJob(code);
}

// The deadline passed and the acting child did not end with it (the user
// may stop it): it is killed, and what it made is removed by name.
[[noreturn]] void ActingTimedOut(Job& job, ChildProcess& acting) {
  SignalChild(acting, SIGKILL);
  ChildEnded(acting, 2000);
  ReapChild(acting);
  EndJobWith(JobStatus::Deadline,
             DirName(job) +
                 ": the user's part of the run did not end "
                 "within " +
                 TimeoutText() + "; the published files are unchanged");
}

// Root's part beside the acting child: the files of root's own
// directories.
[[noreturn]] void RunAsRootParent(Job& job) {
  // The acting user may not make the lock in a DIR of root's own; root
  // holds it there, across the child's whole run.
  if (!job.dirOthersMayChange)
    TakeJobLock(job.dir, DirName(job), job.options.noWait, "root");
  for (Output* out : {&job.plain, &job.ansi})
    if (out->rootSide) MakeTempForUser(job, *out);
  if (job.page.rootSide) MakeTemp(job, job.page, -1);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    EndJobWith(JobStatus::Software,
               std::string("socketpair: ") + strerror(errno));
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0)
    EndJobWith(JobStatus::Software, std::string("fork: ") + strerror(errno));
  if (pid == 0) {
    close(pair[0]);
    ForgetAllTempFiles();
    QuietSignalEnds();
    if (!BecomeUser(job.user))
      EndJobWith(JobStatus::Software,
                 "cannot act as " + job.user.name + ": " + strerror(errno));
    // The change of user cleared the parent-death signal.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != parent)
      EndJobWith(
          JobStatus::Software,
          "the job ended while its child began to act as " + job.user.name);
    SetActingUserName(job.user.name);
    RunInDir(job, pair[1]);
  }
  close(pair[1]);
  // On a signal the child gives its korvel 5 s before SIGKILL and then
  // removes its files; this grace covers that, and the job still ends
  // within 10 s.
  static ChildProcess acting;
  acting.graceMs = 7000;
  if (!WatchChild(pid, &acting)) {
    // Not reaped yet, so the pid is still this child's.
    kill(pid, SIGKILL);
    EndJobWith(JobStatus::Software,
               std::string("pidfd_open: ") + strerror(errno));
  }
  int sock = pair[0];
  // The child keeps the deadline and ends 124 by itself, after up to 5 s
  // for its korvel; past that it is killed.
  constexpr int ActingGraceMs = 7000;
  Note note;
  int ansiFd = -1;
  std::vector<std::pair<int, std::string>> reported;
  for (;;) {
    WaitBounds forNote;
    forNote.graceMs = ActingGraceMs;
    NoteResult r = ReceiveNote(sock, &note, &ansiFd, forNote);
    if (r == NoteResult::TimedOut) ActingTimedOut(job, acting);
    if (r == NoteResult::Ended) EndAsActing(job, acting);
    if (note.kind == 'R') break;
    if (note.kind != 'T') EndAsActing(job, acting);
    // A temporary name of the child's, removed by name (unlinkat never
    // follows a link) should the child not finish.
    const Output* out = OutputNumbered(job, note.value);
    if (out != nullptr && !out->rootSide &&
        note.text.compare(0, out->last.size() + 2, "." + out->last + ".") ==
            0 &&
        note.text.find('/') == std::string::npos) {
      RecordTempName(out->dir, note.text);
      reported.emplace_back(out->dir, note.text);
    }
    if (ansiFd >= 0) close(ansiFd);
    ansiFd = -1;
  }
  bool warned = note.value != 0;
  for (Output* out : {&job.plain, &job.ansi})
    if (out->rootSide) CopyForRoot(job, *out);
  if (job.page.rootSide) {
    int from = job.ansi.rootSide ? job.ansi.copy.fd : ansiFd;
    if (from < 0)
      EndJobWith(JobStatus::Software,
                 "the new ANSI bulletin was not handed over");
    MakePageFrom(job, from);
  }
  if (job.options.check) EndChecked(job, warned);
  std::vector<Placement> list = OwnPlacements(job, true);
  for (const Placement& p : list) PrepareInPlace(p);
  if (int n = TakeJobSignal()) EndBySignal(n);
  if (!SendNote(sock, 'G', 0, -1)) EndAsActing(job, acting);
  // From here the renames finish whatever comes; this side's lie in other
  // directories than the child's, so neither waits for the other.
  RenameAll(list);
  WaitBounds forDone;
  forDone.signals = false;
  forDone.deadline = false;
  forDone.ms = 10000;
  bool done = ReceiveNote(sock, &note, nullptr, forDone) == NoteResult::Got &&
              note.kind == 'D';
  close(sock);
  EndActing(acting);
  if (done)
    for (const auto& r : reported) KeepTempName(r.first, r.second);
  // A child that ended with a status of its own has said why.
  if (!done && WIFEXITED(acting.status) && WEXITSTATUS(acting.status) != 0)
    EndJob(WEXITSTATUS(acting.status));
  if (!done)
    EndJobWith(JobStatus::CannotPlace,
               DirName(job) +
                   ": the user's part did not finish putting "
                   "its files in place");
  if (int n = TakeJobSignal()) EndBySignal(n, true);
  _exit(0);
}

void WriteOut(const std::string& text) { WriteAllTo(STDOUT_FILENO, text); }

}  // namespace

int RunPublish(int argc, char** argv) {
  HoldStandardDescriptors();
  // What the caller left open (cron's, a shell's) reaches neither korvel
  // nor aha, which may run as another user.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  Job job;
  std::string why;
  switch (ParsePublishOptions(argc, argv, &job.options, &why)) {
    case OptionsAction::Help:
      WriteOut(std::string(PublishUsage) + "\n\n" + PublishHelp);
      return 0;
    case OptionsAction::Version:
      WriteOut("korvel-publish " KORVEL_VERSION "\n");
      return 0;
    case OptionsAction::Bad:
      JobMessage(why);
      JobMessage(PublishUsage);
      return JobStatus::Usage;
    case OptionsAction::Run:
      break;
  }
  StartJobClock(job.options.timeoutSeconds);
  job.umask = umask(0);
  umask(job.umask);
  job.hasPage = !job.options.page.empty();

  // Everything the job needs later is found now, as the user it was
  // started as.
  if (job.hasPage) {
    job.aha = OnPath("aha");
    if (job.aha.empty())
      EndJobWith(JobStatus::Unavailable,
                 "--html needs aha (apt-get install aha)");
  }
  // aha never runs as root: where root makes the page acting for itself,
  // it runs as the package's own account.
  if (job.hasPage && geteuid() == 0) {
    job.hasPageUser = LookUpUser(PageAccount, &job.pageUser, &why) ||
                      LookUpUser("nobody", &job.pageUser, &why);
    if (job.hasPageUser && job.pageUser.uid == 0) job.hasPageUser = false;
  }
  job.korvel = FindKorvel();
  if (job.korvel.empty())
    EndJobWith(JobStatus::Unavailable,
               "korvel not found (set KORVEL or put it on PATH)");

  NameWalk walk;
  job.dir = OpenNameAt(AT_FDCWD, job.options.dir, O_PATH | O_DIRECTORY, &walk);
  if (job.dir < 0) {
    if (walk.refusal != LinkRefusal::None)
      RefusedLink(job.options.dir, walk.refusal);
    EndJobWith(JobStatus::Usage,
               DirName(job) + ": " +
                   (errno == ENOTDIR ? "not a directory" : strerror(errno)));
  }
  if (fstat(job.dir, &job.dirStat) != 0)
    EndJobWith(JobStatus::Usage, DirName(job) + ": not a directory");
  job.dirOthersMayChange = walk.othersMayChange;
  ResolveOutput(job.dir, job.options.plain, &job.plain);
  ResolveOutput(job.dir, job.options.ansi, &job.ansi);
  if (job.hasPage) ResolveOutput(job.dir, job.options.page, &job.page);
  CheckNames(job);

  // korvel would take a name that starts with '-' for an option.
  job.config = job.options.config[0] == '-' ? "./" + job.options.config
                                            : job.options.config;
  std::string title = job.options.config.substr(
      job.options.config.rfind('/') == std::string::npos
          ? 0
          : job.options.config.rfind('/') + 1);
  size_t dot = title.rfind('.');
  if (dot != std::string::npos) title.erase(dot);
  job.title = "Brevaxis " + title;

  ChooseActor(job);
  if (job.split) RunAsRootParent(job);
  RunInDir(job, -1);
}
