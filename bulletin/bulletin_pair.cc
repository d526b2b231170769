// bulletin/bulletin_pair.cc
#include "bulletin/bulletin_pair.h"

#include <sys/stat.h>

#include <string>

#include "game/game_file.h"
#include "run/fail_run.h"
#include "run/file_name.h"
#include "run/short_text.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool NamesSameFile(const struct stat& target, const std::string& file) {
  struct stat st;
  return stat(file.c_str(), &st) == 0 && SameFile(target, st);
}

// Ends the run with 5 when the existing file `file` is one of the run's
// inputs or, when `other` is open, that bulletin.
void RefuseInput(const std::string& file, const RunNames& names,
                 const OutputFile* other) {
  struct stat target;
  if (stat(file.c_str(), &target) != 0) return;  // nothing there to lose
  bool input = NamesSameFile(target, FileNameOf(names.configName)) ||
               NamesSameFile(target, "WINNERS.BVX");
  for (int n = 1; n <= 255 && !input; ++n)
    input = NamesSameFile(target, GameFileName(static_cast<uint8_t>(n)));
  struct stat st;
  if (!input && other != nullptr && fstat(other->fd, &st) == 0)
    input = SameFile(target, st);
  if (input) FailRun(5, AtBulletinSameAsInput);
}

}  // namespace

void Create(BulletinPair& pair, const RunNames& names) {
  std::string plainFile = FileNameOf(names.plainName);
  RefuseInput(plainFile, names, nullptr);
  CreateOutput(pair.plain, plainFile);
  std::string ansiFile = FileNameOf(names.ansiName);
  RefuseInput(ansiFile, names, &pair.plain);
  CreateOutput(pair.ansi, ansiFile);
}

void Reopen(BulletinPair& pair, const RunNames& names) {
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
