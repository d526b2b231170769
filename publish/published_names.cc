// publish/published_names.cc
#include "publish/published_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "publish/job_end.h"
#include "publish/job_lock.h"
#include "publish/job_status.h"
#include "run/file_name.h"
#include "run/open_name.h"

namespace {

// Opens the directory that holds one published name and leaves it open in `out.dir`; later steps
// use that descriptor with `out.last` instead of walking the path again.
Output Resolved(int dir, const std::string& dirName, const std::string& given) {
  Output out;
  out.name = given;
  out.shown = NameInLines(dirName, given);
  NameWalk walk;
  out.dir = OpenParentAt(dir, WithoutFinalDot(given), &out.last, &walk);
  if (out.dir < 0) {
    // Comes before the errno tests, so that a link refused by the walk is reported as that and not
    // as a directory that failed to open.
    if (walk.refusal != LinkRefusal::None) RefusedLink(out.shown, walk.refusal);
    if (errno == EISDIR)
      EndJobWith(JobStatus::Usage, out.shown + ": is a directory");
    EndJobWith(
        JobStatus::CannotCreate,
        out.shown + ": its directory cannot be opened: " + strerror(errno));
  }
  out.othersMayChange = walk.othersMayChange;
  return out;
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
  // A link in the last part is identified as itself: a rename onto the name would replace the
  // link, not its target.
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
  // A Place keeps only numbers and text, so the descriptor need not outlive it.
  close(parent);
  return place;
}

// File identity catches two hard links to one file. Directory and last part catch names with no
// file yet: KORVEL and ./KORVEL are the same place before the first run.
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

}  // namespace

// The page is the last entry and is there only when one was asked for, so the size tells. The
// pointer leads into the vector and dies if that grows.
Output* PageOf(Outputs& outputs) {
  return outputs.size() > PageAt ? &outputs[PageAt] : nullptr;
}

const Output* PageOf(const Outputs& outputs) {
  return outputs.size() > PageAt ? &outputs[PageAt] : nullptr;
}

std::string NameInLines(const std::string& dirName, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return dirName + ": " + name;
}

// Every reason but OthersLink gets the second text, so callers rule out None first.
void RefusedLink(const std::string& name, LinkRefusal why) {
  EndJobWith(JobStatus::Refused,
             name + (why == LinkRefusal::OthersLink
                         ? ": leads through a symbolic link of another user, "
                           "which is not followed"
                         : ": leads through a symbolic link in a directory "
                           "another user may change, which is not followed"));
}

// The order is fixed, plain, ANSI, page, because other code picks entries by index.
Outputs ResolvePublishedNames(int dir, const std::string& dirName,
                              const std::string& plain, const std::string& ansi,
                              const std::string& page) {
  Outputs outputs;
  outputs.push_back(Resolved(dir, dirName, plain));
  outputs.push_back(Resolved(dir, dirName, ansi));
  if (!page.empty()) outputs.push_back(Resolved(dir, dirName, page));
  return outputs;
}

// Ends the job at the first clash, so a return means that the outputs differ from each other and
// from the inputs found.
void CheckPublishedNames(int dir, const std::string& config,
                         const Outputs& outputs) {
  Place dirPlace = PlaceOf(dir, ".");
  std::vector<Place> inputs;
  inputs.push_back(InputPlace(dir, config));
  inputs.push_back(InputPlace(dir, "WINNERS.BVX"));
  // An int, because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int n = 1; n <= 255; ++n) {
    Place game = InputPlace(dir, GameFileName(static_cast<uint8_t>(n)));
    // Absent game files can be left out: IsGameName refuses their names in DIR whether or not a
    // file is there.
    if (game.exists) inputs.push_back(game);
  }
  std::vector<Place> seen;
  for (const Output& out : outputs) {
    Place place = PlaceOf(out.dir, out.last);
    // Compared by device and inode, so a path that leads back to DIR by another spelling still
    // counts as in it.
    bool inDir = place.dirDevice == dirPlace.dirDevice &&
                 place.dirInode == dirPlace.dirInode;
    if (inDir && IsGameName(out.last))
      EndJobWith(JobStatus::Usage, out.shown + ": is a game file's name");
    if (inDir &&
        (EqualNoCase(out.last, "WINNERS.BVX") || out.last == JobLockName))
      EndJobWith(JobStatus::Usage, out.shown + ": names an input of the run");
    for (const Place& input : inputs)
      if (SamePlace(place, input))
        EndJobWith(JobStatus::Usage, out.shown + ": names an input of the run");
    // `seen` holds only the outputs before this one, so an output is not compared with itself.
    for (const Place& other : seen)
      if (SamePlace(place, other))
        EndJobWith(JobStatus::Usage, out.shown + ": named twice");
    seen.push_back(place);
  }
}

const Output* FirstOpenOutput(const Outputs& outputs) {
  for (const Output& out : outputs)
    if (out.othersMayChange) return &out;
  return nullptr;
}

void GiveSides(Outputs& outputs) {
  for (Output& out : outputs)
    out.side = out.othersMayChange ? Side::Acting : Side::Root;
}

// Gives pointers into `outputs`, not copies, so callers fill in the real entries and can get an
// index by subtracting outputs.data(). The vector must not grow meanwhile.
std::vector<Output*> OutputsOf(Outputs& outputs, Side side) {
  std::vector<Output*> of;
  for (Output& out : outputs)
    if (out.side == side) of.push_back(&out);
  return of;
}

std::string ExistingNames(const Outputs& outputs) {
  std::string names;
  for (const Output& out : outputs) {
    struct stat st;
    // Without following links, a dangling link counts as an existing name; any failure counts as
    // absent.
    if (fstatat(out.dir, out.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    names += (names.empty() ? "" : ", ") + out.name;
  }
  return names;
}

// With DIR /srv/bbs, p.html gives /srv/bbs, html/p.html gives /srv/bbs/html, and /var/p.html gives
// /var. /p.html needs its own case, as cutting at slash 0 would leave nothing. `dirName` may not
// be empty where back() is called.
std::string DirectoryText(const std::string& dirName, const Output& out) {
  size_t slash = out.name.rfind('/');
  if (slash == std::string::npos) return dirName;
  if (slash == 0) return "/";
  if (out.name[0] == '/') return out.name.substr(0, slash);
  return dirName + (dirName.back() == '/' ? "" : "/") +
         out.name.substr(0, slash);
}
