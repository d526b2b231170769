// publish/acting_user.h: the user that works in a game directory root may
// not work in, looked up before the switch and switched to in a child.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ActingUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // every group of the user, gid among them
};

// Looks up `user`, a name or else a number, in the passwd and group
// files. False with the reason in *why.
bool LookUpUser(const std::string& user, ActingUser* out, std::string* why);

// The same for a uid (a directory's owner).
bool LookUpUid(uid_t uid, ActingUser* out, std::string* why);

// Switches this process to the user for good: groups, gid, uid, each step
// checked and the result read back. False when anything differs.
bool BecomeUser(const ActingUser& user);
