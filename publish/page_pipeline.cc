// publish/page_pipeline.cc
#include "publish/page_pipeline.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "publish/child_process.h"
#include "publish/job_end.h"
#include "publish/page_text.h"

namespace {

// What aha writes last; a page without it was cut short.
constexpr char ClosingTags[] = "</body>\n</html>\n";

[[noreturn]] void PageFails(const PagePipeline& pipeline,
                            const std::string& why) {
  EndJobWith(74, pipeline.pageName + ": the page could not be made (" + why +
                     "); the published files are unchanged");
}

}  // namespace

void MakePage(const PagePipeline& pipeline) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0 ||
      pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0)
    PageFails(pipeline, std::string("pipe: ") + strerror(errno));
  // Our end of aha's input does not block: a full pipe is waited for in
  // poll, with the signals and the deadline.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  ChildPlan plan;
  plan.program = pipeline.aha;
  plan.args = {"aha", "--black", "--title", pipeline.title};
  plan.in = in[0];
  plan.out = out[1];
  // aha may run as the game's account: it gets a pipe of its own for its
  // standard error, never the job's, which root's caller opened.
  plan.err = err[1];
  plan.fileSizeLimit = pipeline.maxSize;
  static ChildProcess aha;
  int error = 0;
  if (!StartChild(plan, &aha, &error))
    PageFails(pipeline, "cannot run " + pipeline.aha + ": " + strerror(error));
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int toAha = in[1];
  bool errOpen = true;
  bool ahaSaid = false;
  PageText filter;
  std::string pending;  // filtered, not yet taken by aha
  size_t sent = 0;
  off_t readAt = 0;
  bool ansiDone = false;
  bool outOpen = true;
  uint64_t written = 0;
  std::string tail;  // the page's last bytes
  char buffer[65536];
  while (toAha >= 0 || outOpen) {
    if (toAha >= 0 && sent == pending.size()) {
      pending.clear();
      sent = 0;
      // A bulletin whose text filters to nothing is read here without a
      // poll: the signals and the deadline are looked at for each piece.
      if (int n = TakeJobSignal()) EndJob(128 + n);
      MillisecondsBefore(1, pipeline.pageName + ": the page was not made");
      if (!ansiDone) {
        ssize_t n = pread(pipeline.ansi, buffer, sizeof buffer, readAt);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) PageFails(pipeline, std::string("read: ") + strerror(errno));
        if (n == 0) {
          EndPageText(filter, &pending);
          ansiDone = true;
        } else {
          readAt += n;
          if (static_cast<uint64_t>(readAt) > pipeline.maxSize)
            PageFails(pipeline, "the ANSI bulletin is larger than --max-size");
          AddPageText(filter, std::string_view(buffer, static_cast<size_t>(n)),
                      &pending);
        }
      }
      if (ansiDone && pending.empty()) {
        close(toAha);
        toAha = -1;
      }
      continue;
    }
    struct pollfd p[4] = {{JobSignalFd(), POLLIN, 0},
                          {toAha, POLLOUT, 0},
                          {outOpen ? out[0] : -1, POLLIN, 0},
                          {errOpen ? err[0] : -1, POLLIN, 0}};
    int wait = MillisecondsBefore(
        60000, pipeline.pageName + ": the page was not made");
    int r = poll(p, 4, wait);
    if (r < 0 && errno != EINTR)
      PageFails(pipeline, std::string("poll: ") + strerror(errno));
    if (int n = TakeJobSignal()) EndJob(128 + n);
    if (errOpen && (p[3].revents & (POLLIN | POLLHUP | POLLERR)))
      errOpen = DrainPipe(err[0], nullptr, true, &ahaSaid);
    if (toAha >= 0 && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(toAha, pending.data() + sent, pending.size() - sent);
      if (n < 0 && errno != EAGAIN && errno != EINTR)
        PageFails(pipeline, errno == EPIPE ? "aha stopped reading"
                                           : std::string("write to aha: ") +
                                                 strerror(errno));
      if (n > 0) sent += static_cast<size_t>(n);
    }
    if (outOpen && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n < 0 && errno != EAGAIN && errno != EINTR)
        PageFails(pipeline, std::string("read from aha: ") + strerror(errno));
      if (n == 0) outOpen = false;
      if (n > 0) {
        size_t size = static_cast<size_t>(n);
        written += size;
        if (written > pipeline.maxSize)
          PageFails(pipeline, "the page is larger than --max-size");
        for (size_t done = 0; done < size;) {
          ssize_t w = write(pipeline.page, buffer + done, size - done);
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0)
            PageFails(pipeline, std::string("write: ") +
                                    (w < 0 ? strerror(errno) : "no space"));
          done += static_cast<size_t>(w);
        }
        tail.append(buffer, size);
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
      }
    }
  }
  close(out[0]);
  // What aha said last, up to its end or the pipe's.
  while (errOpen) {
    struct pollfd p[2] = {{JobSignalFd(), POLLIN, 0}, {err[0], POLLIN, 0}};
    int wait =
        MillisecondsBefore(60000, pipeline.pageName + ": aha did not end");
    if (poll(p, 2, wait) < 0 && errno != EINTR) break;
    if (int n = TakeJobSignal()) EndJob(128 + n);
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR))
      errOpen = DrainPipe(err[0], nullptr, true, &ahaSaid);
  }
  close(err[0]);
  for (;;) {
    int wait =
        MillisecondsBefore(60000, pipeline.pageName + ": aha did not end");
    struct pollfd p[2] = {{JobSignalFd(), POLLIN, 0}, {aha.pidfd, POLLIN, 0}};
    poll(p, 2, wait);
    if (int n = TakeJobSignal()) EndJob(128 + n);
    if (p[1].revents & POLLIN) break;
  }
  ReapChild(aha);
  if (!WIFEXITED(aha.status) || WEXITSTATUS(aha.status) != 0)
    PageFails(pipeline,
              WIFEXITED(aha.status)
                  ? "aha ended with " + std::to_string(WEXITSTATUS(aha.status))
                  : "aha was killed by signal " +
                        std::to_string(WTERMSIG(aha.status)));
  size_t closing = sizeof ClosingTags - 1;
  if (tail.size() < closing ||
      tail.compare(tail.size() - closing, closing, ClosingTags) != 0)
    PageFails(pipeline, "aha's output ends without its closing tags");
}
