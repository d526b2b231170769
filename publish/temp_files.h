// publish/temp_files.h: the temporary files beside the published names,
// each made by whoever puts it in place, and their bookkeeping.
#pragma once

#include <sys/types.h>

#include <string>

// A temporary file: its directory (held by the job), its name there and
// the descriptor it was made with.
struct TempFile {
  int dir = -1;
  std::string name;
  int fd = -1;
};

// Makes ".LAST.XXXXXX" in `dir`, read and write, 0600, never through a
// link and never a file that was there, and records it for removal.
// Gives false with errno set.
bool MakeTempFile(int dir, const std::string& last, TempFile* out);

// A file without a name in `dir` (O_TMPFILE | O_EXCL: nobody can link it
// to one), read and write, 0600; where the file system has no such files,
// MakeTempFile's named one. *unnamed tells which. False with errno set.
bool MakeUnnamedFile(int dir, const std::string& last, TempFile* out,
                     bool* unnamed);

// A temporary name that another process (the acting child) made in `dir`
// and reported: removed at the job's end unless kept.
void RecordTempName(int dir, const std::string& name);
void KeepTempName(int dir, const std::string& name);

// True when the name of `file` still leads to the file that was made: the
// same device and inode as its descriptor, a regular file with one link,
// owned by `owner`; for a file without a name, that it is a regular file
// of `owner`'s that still has no link. Another user who may write the directory
// could have put anything there meanwhile.
bool StillMadeFile(const TempFile& file, uid_t owner);

// Removes the file now and closes it.
void RemoveTempFile(TempFile& file);

// The file is in place: its name is no longer removed at the end.
void KeepTempFile(const TempFile& file);

// Removes every recorded file; the job's way out.
void RemoveAllTempFiles();

// In a forked child: the files recorded so far are the parent's to remove.
void ForgetAllTempFiles();
