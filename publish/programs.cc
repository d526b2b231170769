// publish/programs.cc
#include "publish/programs.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "publish/acting_user.h"
#include "publish/job_end.h"
#include "publish/job_status.h"

// Turns program names into absolute names of executable files and picks the account for aha.
// FindPrograms drives the rest: aha and its user first, if a page is wanted, then korvel. The
// searches report failure as an empty string, and only FindPrograms ends the job over it.
const char PageAccount[] = "korvel";

namespace {

bool IsExecutable(const std::string& name) {
  struct stat st;
  // A directory can pass the X_OK test as well, so the file must also be a regular one.
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(name.c_str(), X_OK) == 0;
}

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

std::string Absolute(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  return WorkingDirectory() + "/" + name;
}

}  // namespace

std::string OnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t at = 0;
  for (;;) {
    size_t colon = list.find(':', at);
    // At the last entry colon is npos; the count is then larger than what is left, and substr
    // stops at the end of the list.
    std::string entry = list.substr(at, colon - at);
    // An empty entry, as between the colons of /usr/bin::/bin, stands for the working directory.
    if (entry.empty()) entry = ".";
    std::string candidate = Absolute(entry + "/" + program);
    if (IsExecutable(candidate)) return candidate;
    if (colon == std::string::npos) return "";
    at = colon + 1;
  }
}

std::string FindKorvel(std::string* set) {
  const char* given = getenv("KORVEL");
  if (given != nullptr && *given != '\0') {
    *set = Absolute(given);
    // A KORVEL that names no executable ends the search here, so a mistyped setting does not
    // quietly run another korvel.
    return IsExecutable(*set) ? *set : "";
  }
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    // readlink writes no ending NUL, so the length has to come from n.
    std::string beside(self, static_cast<size_t>(n));
    // Keeps the directory with its slash: /opt/a/job becomes /opt/a/korvel.
    beside = beside.substr(0, beside.rfind('/') + 1) + "korvel";
    if (IsExecutable(beside)) return beside;
  }
  return OnPath("korvel");
}

Programs FindPrograms(bool page) {
  Programs programs;
  if (page) {
    programs.aha = OnPath("aha");
    if (programs.aha.empty())
      EndJobWith(JobStatus::Unavailable,
                 "--html needs aha (apt-get install aha)");
    // aha never runs as root: where root makes the page acting for
    // itself, it runs as the package's own account.
    std::string why;
    ActingUser& user = programs.pageUser;
    // Without root the lookups are skipped and pageUser stays unset, so hasPageUser must be read
    // first.
    programs.hasPageUser = geteuid() == 0 &&
                           (LookUpUser(PageAccount, &user, &why) ||
                            LookUpUser("nobody", &user, &why)) &&
                           user.uid != 0;
  }
  std::string set;
  programs.korvel = FindKorvel(&set);
  // A filled set means that KORVEL was given, which tells a wrong setting from a korvel found
  // nowhere.
  if (programs.korvel.empty() && !set.empty())
    EndJobWith(JobStatus::Unavailable, "korvel not found: KORVEL names " + set +
                                           ", which is no executable file");
  if (programs.korvel.empty())
    EndJobWith(JobStatus::Unavailable,
               "korvel not found (set KORVEL or put it on PATH)");
  return programs;
}
