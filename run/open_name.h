// run/open_name.h: opening a file by name without following a link that
// someone other than the operator could have made or moved.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

// The link rule: a symlink met while resolving a name, in any part of it
// and through chains of links, is followed only when
//  - it belongs to the effective user or to root, and
//  - no other user may change the directory that holds it, nor any
//    directory that the walk entered by name on its way there, from the
//    walk's start (the current directory, a given directory, or "/") down.
// A link that another user planted, or a link of root's that another user
// could rename elsewhere and replace by a file of their own (in a game's
// directory that the game's account may write, often), therefore never
// leads korvel to a file of its operator's. A link that the operator made
// in a directory only the operator or root may change, to a BBS or web
// directory say, works as any link does.

// Why a walk refused a link.
enum class LinkRefusal : uint8_t {
  None,
  OthersLink,     // the link belongs to another user
  OpenDirectory,  // the link lies in (or below) a directory another user
                  // may change
};

// What a walk found on its way, beyond its result.
struct NameWalk {
  LinkRefusal refusal = LinkRefusal::None;  // set when a link was refused
  // True when some directory the walk held (its start, each directory it
  // entered, and its result when that is a directory) may be changed by a
  // user other than the effective one and root. For a walk as root: false
  // exactly when all of them are root's own.
  bool othersMayChange = false;
};

// True when a user other than `user` and root may change the directory
// that `dir` describes (from fstat): it belongs to another user, or it has
// write permission for group or others and is not sticky under
// /proc/sys/fs/protected_hardlinks = 1 (without that, anyone could
// hard-link a root link into a sticky directory). With an access ACL the
// group bits are the ACL's mask, so an ACL entry that lets another user
// write counts too.
bool OthersMayChange(const struct stat& dir, uid_t user);

// Opens `file` relative to the directory `start` (AT_FDCWD or a directory
// descriptor that the caller keeps) with the open(2) `flags` (mode 0666
// less the umask when it creates) by the link rule; O_CLOEXEC is always
// added. Gives the descriptor, or -1 with errno set; a refused link gives
// EACCES with walk->refusal set. `walk` may be null. With O_CREAT, an
// existing regular file or FIFO in a sticky directory that group or
// others may write is refused with EACCES, as the kernel refuses it under
// protected_regular and protected_fifos = 2, when it belongs neither to
// the effective user nor to the directory's owner: another user may have
// made it first, to keep what is written there as theirs.
int OpenNameAt(int start, const std::string& file, int flags, NameWalk* walk);

// OpenNameAt in the current directory; *refusal tells whether, and why, a
// link was refused.
int OpenName(const std::string& file, int flags,
             LinkRefusal* refusal = nullptr);

// Where a file is to be made or replaced: opens the directory that holds
// what `file` names (relative to `start`), O_PATH | O_DIRECTORY |
// O_CLOEXEC, and gives its last part in *last. A link at the last part
// that the rule follows is followed to its target, which is what a new
// file then replaces; a name whose last part is missing gives the
// directory and that part. Gives the descriptor, or -1 with errno set
// (EACCES with walk->refusal for a refused link, EISDIR for a last part
// that is "." or ".." or names a directory). `walk` may be null.
int OpenParentAt(int start, const std::string& file, std::string* last,
                 NameWalk* walk);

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
// *refusal set for a refused link).
int IdentityOfName(const std::string& file, FileIdentity* identity,
                   LinkRefusal* refusal = nullptr);
