// publish/put_in_place.h: a finished temporary file made the published
// file, through its descriptor and its directory's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "publish/temp_files.h"

// Where a new file goes and what it is to look like.
struct Placement {
  const TempFile* file = nullptr;
  int dir = -1;          // the published name's directory
  std::string last;      // the published name there
  std::string name;      // as the job's lines name it (NameInLines)
  gid_t firstGroup = 0;  // DIR's group, for a first publish
  mode_t umask = 022;
  uid_t actingUid = 0;           // root, or the user that acts in DIR
  bool othersMayChange = false;  // another user may change `dir`
};

// Gives the new file the owner and group (as root) and the permission
// bits of the file it replaces (never setuid, setgid or sticky), for a
// first publish 0644 less the umask and DIR's group, and writes it to
// disk. Where another user may change the directory (othersMayChange,
// or a sticky directory that group or others may write), a file there of
// neither root's nor the acting user's is not followed: the new file is
// made as for a first publish, with a warning that names the old owner.
// Ends the job with 77 when the published name is now a link or no
// regular file, 74 when a change fails.
void PrepareInPlace(const Placement& p);

// renameat over the published name; ends the job with 74 on a failure.
void RenameInPlace(const Placement& p);

// Each file renamed in order, then one fsync of each directory: 74 when
// one fails, the new files being in place.
void RenameAllInPlace(const std::vector<Placement>& list);

// One fsync of the directory `dir` (an O_PATH descriptor is reopened).
// False when it fails.
bool SyncDirectory(int dir);
