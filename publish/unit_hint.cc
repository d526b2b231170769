// publish/unit_hint.cc
#include "publish/unit_hint.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// The unit the job runs in, the last part of its cgroup's path
// ("0::/system.slice/.../korvel-publish@set07.service").
std::string UnitName() {
  std::string text;
  int fd = open("/proc/self/cgroup", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    ssize_t n;
    // The size is tested before each append, so the text stops growing soon after 64 KiB. A failed
    // open or read leads to the placeholder below.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
      text.append(buffer, static_cast<size_t>(n));
    close(fd);
  }
  const std::string suffix = ".service";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t slash = text.rfind('/', end);
    // rfind may run back into an earlier line, hence slash >= start. The last part must be longer
    // than the suffix: in "0::/a.service" end is 13 and slash 3, so its 9 characters pass.
    if (slash != std::string::npos && slash >= start &&
        end - slash - 1 > suffix.size() &&
        text.compare(end - suffix.size(), suffix.size(), suffix) == 0)
      return text.substr(slash + 1, end - slash - 1);
    start = end + 1;
  }
  return "korvel-publish@SET.service";
}

}  // namespace

std::string ReadOnlyHint(int error, const std::string& dir) {
  // Otherwise empty, so that a caller can append the result as it is; the hint brings its own
  // leading space.
  if (error != EROFS || std::getenv("INVOCATION_ID") == nullptr) return "";
  return " (the unit's ProtectSystem= makes /usr, /boot and /etc "
         "read-only; to publish here, add ReadWritePaths=" +
         dir + " under [Service] in systemctl edit " + UnitName() + ")";
}
