// publish/programs.h: the programs the job runs and aha's account, found
// first, as the user the job was started as.
#pragma once

#include <string>

#include "publish/acting_user.h"

// $KORVEL when set (made absolute, and given in *set for messages), else
// the korvel beside this program, else PATH's; "" when that is no
// executable file.
std::string FindKorvel(std::string* set);

// The first executable `program` on PATH (/usr/bin:/bin when it is not
// set), absolute; "" when none.
std::string OnPath(const std::string& program);

// The account that runs aha for root, made by the package.
extern const char PageAccount[];

// What the job runs.
struct Programs {
  std::string korvel;  // absolute
  std::string aha;     // absolute, with --html
  // aha's user when root makes the page acting for itself: PageAccount,
  // else nobody, when either is there as a user other than root.
  ActingUser pageUser;
  bool hasPageUser = false;
};

// Finds korvel, and aha and its user for a page (`page`). Ends the job
// with 69 when a program is missing.
Programs FindPrograms(bool page);
