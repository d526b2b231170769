// run/open_name.h: opening a file by name without following another
// user's links.
#pragma once

#include <sys/types.h>

#include <string>

// The link rule: a symlink met while resolving a name, in any part of it
// and through chains of links, is followed only when it belongs to the
// effective user or to root. A link that another user planted in a
// directory they may write (a game's directory, often) therefore never
// leads korvel to a file of its operator's, while a link that the
// operator made, to a BBS or web directory say, works as any link does.

// Opens `file` with the open(2) `flags` (mode 0666 less the umask when it
// creates) by the link rule. Gives the descriptor, or -1 with errno set;
// a link of another user gives EACCES with *planted set to true.
int OpenName(const std::string& file, int flags, bool* planted = nullptr);

// Which file a name leads to: links and other spellings of one file lead
// to the same.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The identity of the file that `file` leads to by the link rule, opened
// for nothing (a FIFO or device is not woken). Gives 0, or the errno of
// the failure (ENOENT when no file of that name exists; EACCES with
// *planted set for a link of another user).
int IdentityOfName(const std::string& file, FileIdentity* identity,
                   bool* planted = nullptr);

// The identity of an open descriptor; 0 or the errno of fstat.
int IdentityOfDescriptor(int fd, FileIdentity* identity);
