// run/file_name.h: how a name given to korvel names a file.
#pragma once

#include <sys/stat.h>

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/diagnostics.h"

// A file is opened, created or tested by the first 79 characters of its
// name; a name that then ends in a dot has an empty extension and names
// the file without that one final dot ("KORVEL." is the file KORVEL).
std::string FileNameOf(const std::string& name);

// The name without its one final dot, of any length: FileNameOf's rule
// for korvel-publish, which hands names of any length to korvel as
// descriptors.
std::string WithoutFinalDot(std::string name);

// True when `name` names an existing file that may be opened for reading
// and writing. Nothing is created, truncated, read or changed. A
// directory, device or FIFO, a read-only file or medium, a file whose mode
// lets nobody write (root may open such a file for writing) and a file
// behind a link that the link rule refuses (another user's, or one in a
// directory another user may change: run/open_name.h) count as absent.
bool FileExists(const std::string& name);

// What FileExists found, and for a name that is there but counts as
// absent, why it was passed over.
enum class FileState : uint8_t {
  Absent,    // no such name
  Accepted,  // FileExists gives true
  PassedOver,
};

struct FileCheck {
  FileState state = FileState::Absent;
  PassedOver why = PassedOver::TestFailed;  // for PassedOver
  // The error code of the failed open or fstat, EISDIR for a directory; 0
  // otherwise.
  int error = 0;
  // OpenCheckedFile's file when Accepted, the caller's to close, and what
  // its one fstat gave; -1 otherwise.
  int fd = -1;
  struct stat st = {};
};

// FileExists with its reason: the same open, test and close.
FileCheck CheckFile(const std::string& name);

// The same open and test, keeping an accepted file open: the games phase
// reads it through that descriptor, so a file swapped after the test is
// never read.
FileCheck OpenCheckedFile(const std::string& name);

// "01".."09" for 1 to 9, then the plain number; formed once in a run.
const std::string& GameNumberText(uint8_t n);

// "BVX" + GameNumberText(n) + ".DAT", in the current directory; formed
// once in a run.
const std::string& GameFileName(uint8_t n);

// True when `text` is `capitals` (in capitals) in any case of the letters
// A to Z: a file system that folds case takes one for the other.
bool EqualNoCase(std::string_view text, std::string_view capitals);

// How a name stands to the names of the game files: the one reading of
// "BVXnn.DAT", for the bulletins' check, the listing and the look-alike
// warning. `number` is the game number (1 to 255) for Exact, Case and
// Digits, 0 otherwise. Nothing is formed.
struct ParsedGameName {
  GameNameKind kind = GameNameKind::None;
  uint8_t number = 0;
};
ParsedGameName ParseGameName(std::string_view name);

// The game files' names that one listing of the current directory holds.
struct GameListing {
  // False when the directory was not listed: every name is probed then.
  bool listed = false;
  // The game numbers whose file name an entry spells, in any case: a
  // file system that ignores case opens BVX01.DAT as bvx01.dat.
  std::bitset<256> held;
  // The entries that look like a game's name without being one exactly
  // (Case, Digits, Number), in the listing's order.
  std::vector<std::string> lookAlikes;
};

// True for a file system that lists every name it opens (statfs's
// f_type), so that a name its listing lacks is not there: ext2/3/4, xfs,
// btrfs, tmpfs, f2fs and overlay. A network or user-space file system may
// open a name it does not list. The type as any system gives it: a
// 32-bit system's comes as a negative int for the magic numbers past 2^31.
bool ListsEveryName(int64_t type);

// Lists the current directory once (getdents64), on a file system known
// to list every name it opens: ext2/3/4, xfs, btrfs, tmpfs, f2fs and
// overlay. Elsewhere, or when the directory cannot be listed, it gives a
// listing of nothing listed, silently.
GameListing ListGameFiles();

// False only when the listing shows that game n's file is not there.
inline bool MayHoldGame(const GameListing& listing, uint8_t n) {
  return !listing.listed || listing.held[n];
}
