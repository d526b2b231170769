// publish/acting_user.cc
#include "publish/acting_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "run/number_text.h"

namespace {

bool FromEntry(const struct passwd* pw, ActingUser* out, std::string* why) {
  out->name = pw->pw_name;
  out->uid = pw->pw_uid;
  out->gid = pw->pw_gid;
  int count = 16;
  for (;;) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    int n = count;
    if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) >= 0) {
      groups.resize(static_cast<size_t>(n));
      out->groups = groups;
      return true;
    }
    if (n <= count || n > 65536) {
      *why = "the groups of " + out->name + " cannot be read";
      return false;
    }
    count = n;
  }
}

}  // namespace

bool LookUpUser(const std::string& user, ActingUser* out, std::string* why) {
  const struct passwd* pw = getpwnam(user.c_str());
  // Any uid but (uid_t)-1, which the set*id calls take for "unchanged".
  uint64_t id = 0;
  if (pw == nullptr && ParseDigits(user, static_cast<uid_t>(-1) - 1u, &id))
    pw = getpwuid(static_cast<uid_t>(id));
  if (pw == nullptr) {
    *why = "the user " + user + " has no passwd entry";
    return false;
  }
  return FromEntry(pw, out, why);
}

bool LookUpUid(uid_t uid, ActingUser* out, std::string* why) {
  const struct passwd* pw = getpwuid(uid);
  if (pw == nullptr) {
    *why = "the uid " + std::to_string(uid) + " has no passwd entry";
    return false;
  }
  return FromEntry(pw, out, why);
}

bool BecomeUser(const ActingUser& user) {
  // The groups were looked up while still root; initgroups would read the
  // group file again here.
  if (setgroups(user.groups.size(), user.groups.data()) != 0) return false;
  if (setresgid(user.gid, user.gid, user.gid) != 0) return false;
  if (setresuid(user.uid, user.uid, user.uid) != 0) return false;
  uid_t ru, eu, su;
  gid_t rg, eg, sg;
  if (getresuid(&ru, &eu, &su) != 0 || getresgid(&rg, &eg, &sg) != 0)
    return false;
  if (ru != user.uid || eu != user.uid || su != user.uid) return false;
  if (rg != user.gid || eg != user.gid || sg != user.gid) return false;
  // The groups as the kernel now has them, as a set, must be the user's.
  std::vector<gid_t> now(user.groups.size() + 1);
  int count = getgroups(static_cast<int>(now.size()), now.data());
  if (count < 0) return false;
  now.resize(static_cast<size_t>(count));
  std::vector<gid_t> wanted = user.groups;
  for (std::vector<gid_t>* set : {&now, &wanted}) {
    std::sort(set->begin(), set->end());
    set->erase(std::unique(set->begin(), set->end()), set->end());
  }
  if (now != wanted) return false;
  // No way back: a process that could become root again is not switched.
  if (setresuid(0, 0, 0) == 0) return false;
  // The child holds descriptors that root opened; the user's other
  // processes may not trace it or read them through /proc.
  return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}
