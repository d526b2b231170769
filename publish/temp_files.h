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

// True when the name of `file` still leads to the file that was made: the
// same device and inode as its descriptor, a regular file with one link,
// owned by `owner`. Another user who may write the directory could have
// put anything there meanwhile.
bool StillMadeFile(const TempFile& file, uid_t owner);

// Removes the file now and closes it.
void RemoveTempFile(TempFile& file);

// The file is in place: its name is no longer removed at the end.
void KeepTempFile(const TempFile& file);

// Removes every recorded file; the job's way out.
void RemoveAllTempFiles();

// In a forked child: the files recorded so far are the parent's to remove.
void ForgetAllTempFiles();
