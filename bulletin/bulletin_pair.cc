// bulletin/bulletin_pair.cc
#include "bulletin/bulletin_pair.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "run/diagnostics.h"
#include "run/fail_run.h"
#include "run/file_name.h"
#include "run/short_text.h"

namespace {

// Which file a name leads to: links and other spellings lead to the same.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};

bool IdentityOf(const std::string& file, FileIdentity* identity) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return false;
  *identity = {st.st_dev, st.st_ino};
  return true;
}

// The run's inputs that exist: the configuration file, WINNERS.BVX and
// every game data file, whether or not FileExists accepts it.
std::vector<FileIdentity> InputFiles(const RunNames& names) {
  std::vector<FileIdentity> inputs;
  FileIdentity identity;
  if (IdentityOf(FileNameOf(names.configName), &identity))
    inputs.push_back(identity);
  if (IdentityOf("WINNERS.BVX", &identity)) inputs.push_back(identity);
  for (int n = 1; n <= 255; ++n) {
    if (IdentityOf(GameFileName(static_cast<uint8_t>(n)), &identity))
      inputs.push_back(identity);
  }
  return inputs;
}

// Ends the run with 5 when `file` exists and is one of `kept`, before
// anything of it is touched. `name` is the bulletin as given.
void RefuseKept(const std::string& file, const std::string& name,
                const std::vector<FileIdentity>& kept) {
  FileIdentity target;
  if (!IdentityOf(file, &target)) return;  // nothing there to lose
  for (const FileIdentity& k : kept) {
    if (k.device == target.device && k.inode == target.inode)
      FailRun(5, AtBulletinSameAsInput, BulletinClashProblem(name));
  }
}

}  // namespace

void Create(BulletinPair& pair, const RunNames& names) {
  std::vector<FileIdentity> kept = InputFiles(names);
  std::string plainFile = FileNameOf(names.plainName);
  pair.plain.name = names.plainName;
  pair.ansi.name = names.ansiName;
  RefuseKept(plainFile, names.plainName, kept);
  CreateOutput(pair.plain, plainFile);
  // The ANSI bulletin must not empty the plain one either.
  struct stat plain;
  if (fstat(pair.plain.fd, &plain) == 0)
    kept.push_back({plain.st_dev, plain.st_ino});
  std::string ansiFile = FileNameOf(names.ansiName);
  RefuseKept(ansiFile, names.ansiName, kept);
  CreateOutput(pair.ansi, ansiFile);
}

void Reopen(BulletinPair& pair, const RunNames& names) {
  pair.plain.name = names.plainName;
  pair.ansi.name = names.ansiName;
  ReopenOutput(pair.plain, FileNameOf(names.plainName));
  ReopenOutput(pair.ansi, FileNameOf(names.ansiName));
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
  WriteOutput(member, KeepShort(text));
  WriteOutput(member, "\r\n");
}
