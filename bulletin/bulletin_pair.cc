// bulletin/bulletin_pair.cc
#include "bulletin/bulletin_pair.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "run/diagnostics.h"
#include "run/fail_run.h"
#include "run/file_name.h"
#include "run/open_name.h"
#include "run/short_text.h"

namespace {

// Ends the run when an identity could not be had: a check that cannot be
// made refuses, it does not let the file through.
void RequireIdentity(int error, const std::string& file, FailSite site) {
  if (error != 0)
    FailRun(OpenFailureNumber(error, file.c_str()), site,
            "cannot tell which file " + file + " is: " + std::strerror(error));
}

// The identity of what `file` leads to, into `identity`; false when
// nothing is there, or when it lies behind a link that the link rule
// refuses (such a file is never read, so it is no input).
bool InputIdentity(const std::string& file, FileIdentity* identity) {
  LinkRefusal refusal = LinkRefusal::None;
  int error = IdentityOfName(file, identity, &refusal);
  if (error == ENOENT || refusal != LinkRefusal::None) return false;
  RequireIdentity(error, file, AtInputIdentity);
  return true;
}

// The same for a game data file: a name that cannot be resolved (a link
// loop, a name too long, a directory on the way that may not be searched)
// is no game file, as the games phase passes it over.
bool GameIdentity(const std::string& file, FileIdentity* identity) {
  LinkRefusal refusal = LinkRefusal::None;
  int error = IdentityOfName(file, identity, &refusal);
  switch (error) {
    case 0:
      return true;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EACCES:
      return false;
  }
  RequireIdentity(error, file, AtInputIdentity);
  return true;
}

// The inputs of the run that exist and that it names itself: the
// configuration file and WINNERS.BVX.
std::vector<FileIdentity> NamedInputs(const RunNames& names) {
  std::vector<FileIdentity> inputs;
  FileIdentity identity;
  if (InputIdentity(FileNameOf(names.configName), &identity))
    inputs.push_back(identity);
  if (InputIdentity("WINNERS.BVX", &identity)) inputs.push_back(identity);
  return inputs;
}

// Adds every game data file that exists, whether or not FileExists
// accepts it; only the names that the listing holds are looked at. A file
// that the bulletins' opens made (`made`, for a name that led to nothing
// before) was no game of the run when it began, and is left out.
void AddGameInputs(const GameListing& listing,
                   const std::vector<FileIdentity>& made,
                   std::vector<FileIdentity>* inputs) {
  FileIdentity identity;
  for (int n = 1; n <= 255; ++n) {
    uint8_t number = static_cast<uint8_t>(n);
    if (!MayHoldGame(listing, number)) continue;
    if (!GameIdentity(GameFileName(number), &identity)) continue;
    bool ours = false;
    for (const FileIdentity& file : made) ours = ours || file == identity;
    if (!ours) inputs->push_back(identity);
  }
}

bool IsInput(const FileIdentity& file,
             const std::vector<FileIdentity>& inputs) {
  for (const FileIdentity& input : inputs)
    if (input == file) return true;
  return false;
}

// True when the last part of `file` is BVX01.DAT to BVX255.DAT, spelled as
// the games phase spells it, and its directory is the current one: a
// bulletin of that name would be read back as a game by a later run.
bool IsGameFileHere(const std::string& file, const FileIdentity& here) {
  size_t slash = file.rfind('/');
  std::string_view last(file);
  if (slash != std::string::npos) last.remove_prefix(slash + 1);
  if (ParseGameName(last).kind != GameNameKind::Exact) return false;
  if (slash == std::string::npos) return true;
  std::string dir = slash == 0 ? "/" : file.substr(0, slash);
  FileIdentity there;
  LinkRefusal refusal = LinkRefusal::None;
  int error = IdentityOfName(dir, &there, &refusal);
  if (error == ENOENT || error == ENOTDIR) return false;  // the open fails
  if (refusal != LinkRefusal::None) return false;  // so does the open, with 5
  RequireIdentity(error, dir, AtBulletinSameAsInput);
  return there == here;
}

// Ends the run with 5 when `file` lies behind a link that the link rule
// refuses, is a game data file's name here, or leads to an input: before
// anything is opened for writing. True when `file` leads to nothing yet.
bool RefuseInput(const std::string& file, const std::string& shown,
                 const std::vector<FileIdentity>& inputs,
                 const FileIdentity& here) {
  FileIdentity target;
  LinkRefusal refusal = LinkRefusal::None;
  int error = IdentityOfName(file, &target, &refusal);
  if (refusal != LinkRefusal::None)
    FailRun(5, AtBulletinLink,
            RefusedLinkProblem(FileKind::Bulletin, shown, refusal));
  if (IsGameFileHere(file, here))
    FailRun(5, AtBulletinSameAsInput, BulletinGameNameProblem(shown));
  if (error == 0 && IsInput(target, inputs))
    FailRun(5, AtBulletinSameAsInput, BulletinClashProblem(shown));
  if (error == ENOENT || error == ENOTDIR) return true;
  RequireIdentity(error, file, AtBulletinCreate);
  return false;
}

void Lock(OutputFile& member, const std::string& shown) {
  if (!LockOutput(member, AtBulletinLocked))
    FailRun(5, AtBulletinLocked, BulletinLockedProblem(shown));
}

// Ends the run with 5 when `file` no longer leads to the file `member`
// has open, or with 2 (3) when it leads nowhere.
void RequireSameFile(const OutputFile& member, const std::string& file,
                     const std::string& shown) {
  FileIdentity now;
  LinkRefusal refusal = LinkRefusal::None;
  int error = IdentityOfName(file, &now, &refusal);
  // A refused link in the name now leads it elsewhere too.
  if (refusal != LinkRefusal::None)
    FailRun(5, AtBulletinSwapped, BulletinSwappedProblem(shown));
  if (error != 0) {
    int number = OpenFailureNumber(error, file.c_str());
    FailRun(number, AtBulletinReopen,
            FileProblem(FileStep::Reopen, FileKind::Bulletin, shown, error,
                        number));
  }
  if (!(now == member.identity))
    FailRun(5, AtBulletinSwapped, BulletinSwappedProblem(shown));
}

}  // namespace

void Create(BulletinPair& pair, const RunNames& names) {
  pair.plain.name = names.plainName;
  pair.ansi.name = names.ansiName;
  ReserveOutput(pair.plain);
  ReserveOutput(pair.ansi);
  std::vector<FileIdentity> inputs = NamedInputs(names);
  FileIdentity here;
  RequireIdentity(IdentityOfName(".", &here), ".", AtInputIdentity);
  std::string plainFile = FileNameOf(names.plainName);
  std::string ansiFile = FileNameOf(names.ansiName);
  bool plainNew = RefuseInput(plainFile, names.plainName, inputs, here);
  bool ansiNew = RefuseInput(ansiFile, names.ansiName, inputs, here);
  OpenOutput(pair.plain, plainFile, AtBulletinCreate);
  OpenOutput(pair.ansi, ansiFile, AtBulletinCreate);
  const FileIdentity& plain = pair.plain.identity;
  const FileIdentity& ansi = pair.ansi.identity;
  // Listed once both bulletins are there, so that the games phase and the
  // look-alike warning see a bulletin that this run made in the directory,
  // as a listing at the end would.
  pair.games = ListGameFiles();
  std::vector<FileIdentity> made;
  if (plainNew) made.push_back(plain);
  if (ansiNew) made.push_back(ansi);
  AddGameInputs(pair.games, made, &inputs);
  // What was opened is checked against every input, and again against
  // the run's own, for a name that changed meanwhile.
  if (IsInput(plain, inputs))
    FailRun(5, AtBulletinSameAsInput, BulletinClashProblem(names.plainName));
  if (plain == ansi || IsInput(ansi, inputs))
    FailRun(5, AtBulletinSameAsInput, BulletinClashProblem(names.ansiName));
  Lock(pair.plain, names.plainName);
  Lock(pair.ansi, names.ansiName);
  EmptyOutput(pair.plain, AtBulletinCreate);
  EmptyOutput(pair.ansi, AtBulletinCreate);
}

void WriteOut(BulletinPair& pair) {
  FlushOutput(pair.plain);
  FlushOutput(pair.ansi);
}

void Reopen(BulletinPair& pair, const RunNames& names) {
  RequireSameFile(pair.plain, FileNameOf(names.plainName), names.plainName);
  RequireSameFile(pair.ansi, FileNameOf(names.ansiName), names.ansiName);
  ContinueOutput(pair.plain);
  ContinueOutput(pair.ansi);
}

void Close(BulletinPair& pair) {
  CloseOutput(pair.plain);
  CloseOutput(pair.ansi);
}

void WriteLine(BulletinPair& pair, std::string_view plainText,
               std::string_view ansiText) {
  EndLine(pair.plain, plainText);
  EndLine(pair.ansi, ansiText);
}

void WriteBlank(BulletinPair& pair) { WriteLine(pair, "", ""); }

// Every text handed to a member is a short string: its first 255 bytes.
void WritePiece(OutputFile& member, std::string_view text) {
  WriteOutput(member, KeepShort(text));
}

void EndLine(OutputFile& member, std::string_view text) {
  std::string_view kept = KeepShort(text);
  // A line that fits in the buffer with its line end goes in at once;
  // one that reaches the buffer's end goes piece by piece, as always.
  if (kept.size() + 2 <= OutputBufferSize - member.used) {
    char* at = member.buffer.get() + member.used;
    CopyBytes(at, kept.data(), kept.size());
    std::memcpy(at + kept.size(), "\r\n", 2);
    member.used += kept.size() + 2;
    return;
  }
  WriteOutput(member, kept);
  WriteOutput(member, "\r\n");
}
