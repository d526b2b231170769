// publish/publish_sequence.cc
#include "publish/publish_sequence.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "publish/acting_child.h"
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
#include "publish/programs.h"
#include "publish/publish_options.h"
#include "publish/published_names.h"
#include "publish/put_in_place.h"
#include "publish/root_copy.h"
#include "publish/temp_files.h"
#include "publish/unit_hint.h"
#include "run/console.h"
#include "run/open_name.h"

namespace {

struct Job {
  PublishOptions options;
  Programs programs;
  int dir = -1;  // DIR, O_PATH
  struct stat dirStat = {};
  bool dirOthersMayChange = false;
  Outputs outputs;
  std::string config;  // as korvel gets it
  std::string title;
  mode_t umask = 022;
  // A child acting as `user` works in DIR, beside the root parent.
  bool childActs = false;
  ActingUser user;
};

const std::string& DirName(const Job& job) { return job.options.dir; }

std::string ActingName(const Job& job) {
  if (job.childActs) return job.user.name;
  const struct passwd* pw = getpwuid(geteuid());
  return pw != nullptr ? pw->pw_name : "uid " + std::to_string(geteuid());
}

int OpenGameDirectory(const std::string& name, struct stat* st,
                      bool* othersMayChange) {
  NameWalk walk;
  int dir = OpenNameAt(AT_FDCWD, name, O_PATH | O_DIRECTORY, &walk);
  if (dir < 0) {
    if (walk.refusal != LinkRefusal::None) RefusedLink(name, walk.refusal);
    EndJobWith(
        JobStatus::Usage,
        name + ": " + (errno == ENOTDIR ? "not a directory" : strerror(errno)));
  }
  if (fstat(dir, st) != 0)
    EndJobWith(JobStatus::Usage, name + ": not a directory");
  *othersMayChange = walk.othersMayChange;
  return dir;
}

// "Brevaxis BVX07" for BVX07.CFG.
std::string TitleOf(const std::string& config) {
  size_t slash = config.rfind('/');
  std::string title = config.substr(slash == std::string::npos ? 0 : slash + 1);
  size_t dot = title.rfind('.');
  if (dot != std::string::npos) title.erase(dot);
  return "Brevaxis " + title;
}

// Who acts: root acts as itself only where every directory is its own;
// otherwise a child acting as one user other than root works in DIR.
// Gives true for the child, with its user in *user.
bool ChooseWhoActs(const std::string& dirName, const std::string& given,
                   uid_t dirOwner, bool dirOthersMayChange,
                   const Outputs& outputs, ActingUser* user) {
  std::string why;
  if (geteuid() != 0) {
    if (!given.empty()) {
      ActingUser named;
      if (!LookUpUser(given, &named, &why)) EndJobWith(JobStatus::Refused, why);
      if (named.uid != geteuid())
        EndJobWith(JobStatus::Refused,
                   "--user " + given + ": only root may act as another user");
    }
    return false;
  }
  // A --user that names no one is refused even where root needs no one
  // to act for it, so that a misspelt crontab line shows the first night.
  if (!given.empty()) {
    if (!LookUpUser(given, user, &why)) EndJobWith(JobStatus::Refused, why);
    if (user->uid == 0)
      EndJobWith(
          JobStatus::Refused,
          "--user " + given + ": the user that works in DIR may not be root");
  }
  const Output* open = FirstOpenOutput(outputs);
  if (!dirOthersMayChange && open == nullptr) return false;
  // Without --user: DIR's owner, when that is not root.
  if (given.empty() && dirOwner != 0) {
    if (!LookUpUid(dirOwner, user, &why))
      EndJobWith(JobStatus::Refused, dirName + ": its owner: " + why);
  } else if (given.empty()) {
    const std::string& where = dirOthersMayChange ? dirName : open->shown;
    EndJobWith(JobStatus::Refused,
               where +
                   ": another user may change this directory and root "
                   "will not work in it; give --user USER, the user "
                   "that is to publish there");
  }
  return true;
}

[[noreturn]] void CannotMakeTemp(const std::string& dirName,
                                 const Output& out) {
  int error = errno;
  EndJobWith(JobStatus::CannotCreate,
             DirectoryText(dirName, out) +
                 ": cannot make a temporary file for " + out.name +
                 " here: " + ErrorText(error) +
                 ReadOnlyHint(error, DirectoryText(dirName, out)));
}

// Temporary files for the side's outputs. The acting child reports each
// name to the root parent over `sock`, which removes them should the
// child be killed.
void MakeTempFiles(const std::string& dirName, Outputs& outputs, int sock) {
  for (Output* out : OutputsOf(outputs, Side::Acting)) {
    if (!MakeTempFile(out->dir, out->last, &out->temp))
      CannotMakeTemp(dirName, *out);
    if (sock >= 0 &&
        !ReportTempName(sock, static_cast<char>(out - outputs.data()),
                        out->temp.name))
      EndJobWith(JobStatus::Software, dirName + ": the root parent is gone");
  }
}

// The root parent's: korvel opens /dev/fd/N as the acting user, so its
// files belong to that user, and have no name where the file system
// allows: no name of the user's stands in root's directory. The page is
// root's own.
void MakeRootTempFiles(const std::string& dirName, Outputs& outputs,
                       const ActingUser& user) {
  const Output* page = PageOf(outputs);
  for (Output* out : OutputsOf(outputs, Side::Root)) {
    bool made = out == page ? MakeTempFile(out->dir, out->last, &out->temp)
                            : MakeUnnamedFile(out->dir, out->last, &out->temp,
                                              &out->unnamed);
    if (!made) CannotMakeTemp(dirName, *out);
    if (out != page && fchown(out->temp.fd, user.uid, user.gid) != 0)
      EndJobWith(JobStatus::CannotCreate,
                 out->shown + ": cannot give the temporary file to " +
                     user.name + ": " + strerror(errno));
  }
}

// Runs korvel on the two bulletins' files and passes its warnings on;
// gives whether it warned.
bool RunKorvelFor(const Job& job) {
  const Output& plain = job.outputs[PlainAt];
  const Output& ansi = job.outputs[AnsiAt];
  KorvelRun run;
  run.korvel = job.programs.korvel;
  run.config = job.config;
  run.workDir = job.dir;
  run.plain = plain.temp.fd;
  run.ansi = ansi.temp.fd;
  run.plainName = plain.name;
  run.ansiName = ansi.name;
  run.maxSize = job.options.maxSize;
  run.dirName = DirName(job);
  run.kept = ExistingNames(job.outputs);
  ChildLines lines = RunKorvel(run);
  bool warned = AnyDiagnostic(lines);
  std::string noGame = NoGameCause(lines);
  PassOnChildLines(lines, Severity::Warning, true);
  // Game files that are there but were not read would give bulletins of
  // the rankings alone over last night's.
  if (!noGame.empty())
    EndJobWith(JobStatus::Warned,
               DirName(job) + ": korvel, as " + ActingName(job) +
                   ", read none of the game files there (" + noGame +
                   "); the published files are unchanged");
  if (warned && job.options.strict)
    EndJobWith(JobStatus::Warned,
               DirName(job) +
                   ": korvel warned and --strict is given; the published "
                   "files are unchanged");
  return warned;
}

// Check before use: korvel and aha wrote through descriptors; the names
// must still be the files that were made, or another file would be
// published.
void CheckBeforeUse(const Output& out, uid_t owner) {
  if (StillMadeFile(out.temp, owner)) return;
  if (out.unnamed)
    EndJobWith(JobStatus::Refused,
               out.shown +
                   ": the file korvel wrote for it was given a name or "
                   "another owner during the run; nothing is published");
  EndJobWith(JobStatus::Refused,
             out.shown + ": its temporary file " + out.temp.name +
                 " was replaced during the run; nothing is published");
}

// Check before use on root's side: korvel wrote root's bulletins as the
// acting user (`user`), who may still hold them open; root publishes
// copies of its own.
void CheckAndCopyForRoot(Outputs& outputs, uid_t user, uint64_t maxSize) {
  const Output* page = PageOf(outputs);
  for (Output* out : OutputsOf(outputs, Side::Root)) {
    if (out == page) continue;
    CheckBeforeUse(*out, user);
    if (!MakeTempFile(out->dir, out->last, &out->copy))
      EndJobWith(
          JobStatus::CannotCreate,
          out->shown + ": cannot make a temporary file: " + strerror(errno));
    CopyForRoot(out->temp.fd, out->copy.fd, maxSize, out->shown);
    RemoveTempFile(out->temp);
  }
}

// The page from the new ANSI bulletin read through `ansi`.
void MakeThePage(const Job& job, int ansi, const Output& page) {
  PagePipeline pipeline;
  pipeline.aha = job.programs.aha;
  pipeline.title = job.title;
  pipeline.ansi = ansi;
  pipeline.page = page.temp.fd;
  pipeline.maxSize = job.options.maxSize;
  pipeline.pageName = page.shown;
  if (geteuid() == 0) {
    if (job.childActs) {
      pipeline.user = &job.user;
    } else if (job.programs.hasPageUser) {
      pipeline.user = &job.programs.pageUser;
    } else {
      EndJobWith(JobStatus::Unavailable, page.shown +
                                             ": aha does not run as root, and "
                                             "neither the account " +
                                             PageAccount +
                                             " nor nobody is there to run it");
    }
  }
  MakePage(pipeline);
  CheckBeforeUse(page, geteuid());
}

// The side's files, ready to be put in place, in publishing order: the
// root parent publishes its copies of korvel's files.
std::vector<Placement> PrepareToPutInPlace(const Job& job, Side side) {
  const Output* page = PageOf(job.outputs);
  std::vector<Placement> list;
  for (const Output& out : job.outputs) {
    if (out.side != side) continue;
    Placement p;
    p.file = side == Side::Root && &out != page ? &out.copy : &out.temp;
    p.dir = out.dir;
    p.last = out.last;
    p.name = out.shown;
    p.firstGroup = job.dirStat.st_gid;
    p.umask = job.umask;
    p.actingUid = job.childActs ? job.user.uid : geteuid();
    p.othersMayChange = out.othersMayChange;
    PrepareInPlace(p);
    list.push_back(p);
  }
  return list;
}

// --check: the whole run is done, nothing is published.
[[noreturn]] void EndChecked(const std::string& dirName, bool warned) {
  if (!warned) EndJob(0);
  EndJobWith(JobStatus::Warned,
             dirName + ": korvel warned; with --check nothing is published");
}

// The job in DIR, as the acting user: the whole of it, or with `sock` the
// part that the root parent leaves to the acting child.
[[noreturn]] void RunInDir(Job& job, int sock) {
  // In a DIR of root's own the root parent holds the lock.
  if (sock < 0 || job.dirOthersMayChange)
    TakeJobLock(job.dir, DirName(job), job.options.noWait, ActingName(job),
                sock >= 0 || geteuid() == 0);
  MakeTempFiles(DirName(job), job.outputs, sock);
  bool warned = RunKorvelFor(job);
  const Output& ansi = job.outputs[AnsiAt];
  const Output* page = PageOf(job.outputs);
  for (const Output* out : OutputsOf(job.outputs, Side::Acting))
    if (out != page) CheckBeforeUse(*out, geteuid());
  // A page of this side's own is made from the ANSI bulletin that korvel
  // wrote for this side, or for the parent: both are the acting user's.
  if (page != nullptr && page->side == Side::Acting)
    MakeThePage(job, ansi.temp.fd, *page);
  if (sock < 0) {
    if (job.options.check) EndChecked(DirName(job), warned);
    std::vector<Placement> list = PrepareToPutInPlace(job, Side::Acting);
    if (int n = TakeJobSignal()) EndBySignal(n);
    RenameAllInPlace(list);
    if (int n = TakeJobSignal()) EndBySignal(n, true);
    _exit(0);
  }
  std::vector<Placement> list;
  if (!job.options.check) list = PrepareToPutInPlace(job, Side::Acting);
  bool parentReads =
      page != nullptr && page->side == Side::Root && ansi.side == Side::Acting;
  if (!SendReady(sock, warned, parentReads ? ansi.temp.fd : -1))
    EndJobWith(JobStatus::Software, DirName(job) + ": the root parent is gone");
  // Without a go the root parent has ended, and said why.
  if (!WaitForGo(sock)) EndJob(JobStatus::Software);
  // From here the renames finish whatever comes.
  RenameAllInPlace(list);
  // The lock is held until the parent has put its own files in place.
  SendDoneAndWait(sock);
  _exit(0);
}

// Starts the child that acts as the user in DIR; the child never returns.
void StartActingChild(Job& job, int sock, int parentEnd, ChildProcess* acting) {
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0)
    EndJobWith(JobStatus::Software, std::string("fork: ") + strerror(errno));
  if (pid == 0) {
    close(parentEnd);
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
    RunInDir(job, sock);
  }
  close(sock);
  WatchActingChild(pid, acting);
}

// Root's part beside the acting child: the files of root's own
// directories.
[[noreturn]] void RunAsRootParent(Job& job) {
  // The acting user may not make the lock in a DIR of root's own; root
  // holds it there, across the child's whole run.
  if (!job.dirOthersMayChange)
    TakeJobLock(job.dir, DirName(job), job.options.noWait, "root", true);
  MakeRootTempFiles(DirName(job), job.outputs, job.user);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    EndJobWith(JobStatus::Software,
               std::string("socketpair: ") + strerror(errno));
  static ChildProcess acting;
  StartActingChild(job, pair[1], pair[0], &acting);
  int sock = pair[0];
  Ready ready = WaitForReady(sock, job.outputs, ActingGraceMs);
  if (ready.result == NoteResult::TimedOut)
    ActingChildTimedOut(DirName(job), acting);
  if (ready.result != NoteResult::Got) EndAsActingChild(DirName(job), acting);
  CheckAndCopyForRoot(job.outputs, job.user.uid, job.options.maxSize);
  const Output* page = PageOf(job.outputs);
  if (page != nullptr && page->side == Side::Root) {
    const Output& ansi = job.outputs[AnsiAt];
    int from = ansi.side == Side::Root ? ansi.copy.fd : ready.ansiFd;
    if (from < 0)
      EndJobWith(JobStatus::Software,
                 "the new ANSI bulletin was not handed over");
    MakeThePage(job, from, *page);
  }
  if (job.options.check) EndChecked(DirName(job), ready.warned);
  std::vector<Placement> list = PrepareToPutInPlace(job, Side::Root);
  if (int n = TakeJobSignal()) EndBySignal(n);
  if (!SendGo(sock)) EndAsActingChild(DirName(job), acting);
  // From here the renames finish whatever comes; this side's lie in other
  // directories than the child's, so neither waits for the other.
  RenameAllInPlace(list);
  bool done = WaitForDone(sock);
  close(sock);
  LetActingChildGo(acting);
  if (done) KeepReportedNames(ready);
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
  const PublishOptions& options = job.options;
  StartJobClock(options.timeoutSeconds);
  job.umask = umask(0);
  umask(job.umask);
  // Everything the job runs is found first, as the user it was started
  // as.
  job.programs = FindPrograms(!options.page.empty());

  // The published names.
  job.dir =
      OpenGameDirectory(options.dir, &job.dirStat, &job.dirOthersMayChange);
  job.outputs = ResolvePublishedNames(job.dir, DirName(job), options.plain,
                                      options.ansi, options.page);
  CheckPublishedNames(job.dir, options.config, job.outputs);
  // korvel would take a name that starts with '-' for an option.
  job.config =
      options.config[0] == '-' ? "./" + options.config : options.config;
  job.title = TitleOf(options.config);

  // Who acts.
  job.childActs = ChooseWhoActs(DirName(job), options.user, job.dirStat.st_uid,
                                job.dirOthersMayChange, job.outputs, &job.user);
  if (job.childActs) {
    GiveSides(job.outputs);
    RunAsRootParent(job);
  }
  RunInDir(job, -1);
}
