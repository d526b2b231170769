// publish/root_copy.cc
#include "publish/root_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "publish/job_end.h"
#include "publish/job_status.h"

// Copies piece by piece until a read gives nothing, first inside the kernel with copy_file_range
// and, once that is declined for these files, with pread and pwrite for the rest. `at` and `total`
// advance together, so the switch resumes at the byte where the last piece ended. The bound is
// checked after each piece, so `to` may already hold more than maxSize bytes when the job ends:
// 7001 bytes against 7000 are copied, then refused.
void CopyForRoot(int from, int to, uint64_t maxSize, const std::string& name) {
  uint64_t total = 0;
  off_t at = 0;
  bool plainCopy = false;
  char buffer[65536];
  for (;;) {
    // The user may keep the file growing.
    CheckSignalsAndDeadline(name + ": the new file was not copied");
    ssize_t n;
    if (!plainCopy) {
      n = copy_file_range(from, &at, to, nullptr, 1 << 20, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                    errno == EOPNOTSUPP)) {
        plainCopy = true;
        continue;
      }
    } else {
      n = pread(from, buffer, sizeof buffer, at);
      if (n > 0) {
        ssize_t w = pwrite(to, buffer, static_cast<size_t>(n),
                           static_cast<off_t>(total));
        if (w != n) n = -1;
        if (n > 0) at += n;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      EndJobWith(JobStatus::CannotPlace,
                 name + ": cannot copy the new file: " + strerror(errno) +
                     "; the published files are unchanged");
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > maxSize)
      EndJobWith(JobStatus::CannotPlace,
                 name +
                     ": the new file grew past --max-size; the published "
                     "files are unchanged");
  }
}
