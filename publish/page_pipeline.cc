// publish/page_pipeline.cc
#include "publish/page_pipeline.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "publish/child_lines.h"
#include "publish/child_process.h"
#include "publish/job_end.h"
#include "publish/job_signals.h"
#include "publish/job_status.h"
#include "publish/page_proof.h"
#include "publish/page_text.h"
#include "run/console.h"

namespace {

// The page's style. A PC text screen: light grey on black, sixteen
// colours, the bright eight for SGR 1, which makes text brighter, not
// heavier. aha --stylesheet names SGR 30 to 37
// dimgray, red, green, yellow, blue, purple, cyan and white, 1 bold and
// 40 to 47 bg-black to bg-white; the two-class selectors outrank the
// one-class ones, so "bold cyan" is bright cyan and "cyan" dark. The
// backgrounds stay dark, as on the screen.
//
// 79 columns of a monospace face are 47.6 em or less wide, so a size of a
// 49th of the width fits them to a phone's screen, up to 18px on a wide
// one; below 7px the block alone scrolls. The size follows the block's
// container where the browser can measure it (cqi), the screen's width
// otherwise.
constexpr char Style[] =
    R"(html{background:#000000;-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;padding:8px;background:#000000;color:#AAAAAA;container-type:inline-size}
pre{margin:0 auto;width:max-content;max-width:100%;overflow-x:auto;line-height:1.2;font-family:"DejaVu Sans Mono","Liberation Mono",Menlo,Consolas,monospace;font-size:clamp(7px,calc((100vw - 16px)/49),18px);font-size:clamp(7px,calc(100cqi/49),18px)}
.bold{font-weight:normal;color:#FFFFFF}
.dimgray{color:#000000}
.red{color:#AA0000}
.green{color:#00AA00}
.yellow{color:#AA5500}
.blue{color:#0000AA}
.purple{color:#AA00AA}
.cyan{color:#00AAAA}
.white{color:#AAAAAA}
.bold.dimgray{color:#555555}
.bold.red{color:#FF5555}
.bold.green{color:#55FF55}
.bold.yellow{color:#FFFF55}
.bold.blue{color:#5555FF}
.bold.purple{color:#FF55FF}
.bold.cyan{color:#55FFFF}
.bold.white{color:#FFFFFF}
.bg-black{background-color:#000000}
.bg-red{background-color:#AA0000}
.bg-green{background-color:#00AA00}
.bg-yellow{background-color:#AA5500}
.bg-blue{background-color:#0000AA}
.bg-purple{background-color:#AA00AA}
.bg-cyan{background-color:#00AAAA}
.bg-white{background-color:#AAAAAA}
)";

// The length of the UTF-8 sequence that starts at `at`, or 0 when the
// bytes there are no whole sequence of a Unicode scalar value: an
// overlong form (E0 below A0, F0 below 90), a surrogate (ED from A0) and a
// value past U+10FFFF (F4 from 90) are none.
size_t Utf8Length(std::string_view text, size_t at) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80   ? 1
                  : lead < 0xC2 ? 0
                  : lead < 0xE0 ? 2
                  : lead < 0xF0 ? 3
                  : lead < 0xF5 ? 4
                                : 0;
  if (length == 0 || text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  unsigned char second =
      length > 1 ? static_cast<unsigned char>(text[at + 1]) : 0x80;
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0;
  return length;
}

// `text` as the content of an HTML element.
std::string EscapedText(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    size_t length = Utf8Length(text, at);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (length == 0 || c < 0x20 || c == 0x7f) {
      out += "\xEF\xBF\xBD";
      length = 1;
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  return out;
}

[[noreturn]] void PageFails(const PagePipeline& pipeline,
                            const std::string& why) {
  EndJobWith(JobStatus::CannotPlace,
             pipeline.pageName + ": the page could not be made (" + why +
                 "); the published files are unchanged");
}

// aha's lines so far, then the failure's.
[[noreturn]] void FailsAfter(const PagePipeline& pipeline, ChildLines& said,
                             const std::string& why) {
  EndChildOutput(said);
  PassOnChildLines(said, Severity::Failure, false);
  PageFails(pipeline, why);
}

// Writes `bytes` to the page, counting them against --max-size.
void WritePage(const PagePipeline& pipeline, std::string_view bytes,
               uint64_t* written) {
  *written += bytes.size();
  if (*written > pipeline.maxSize)
    PageFails(pipeline, "the page is larger than --max-size");
  if (!WriteAllTo(pipeline.page, bytes))
    PageFails(pipeline, std::string("write: ") +
                            (errno != 0 ? strerror(errno) : "no space"));
}

}  // namespace

const char PageTail[] = "</pre>\n</body>\n</html>\n";

std::string PageHead(std::string_view title) {
  return std::string(
             "<!DOCTYPE html>\n"
             "<html lang=\"en\">\n"
             "<head>\n"
             "<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, "
             "initial-scale=1\">\n"
             "<title>") +
         EscapedText(title) + "</title>\n<style>\n" + Style +
         "</style>\n</head>\n<body>\n<pre>\n";
}

void MakePage(const PagePipeline& pipeline) {
  int in[2], out[2], err[2];
  if (!MakeChildPipe(in, 1) || !MakeChildPipe(out, 0) || !MakeChildPipe(err, 0))
    PageFails(pipeline, std::string("pipe: ") + strerror(errno));
  ChildPlan plan;
  plan.program = pipeline.aha;
  // Class names, not inline styles: the page's own style gives them the
  // screen's colours.
  plan.args = {"aha", "--stylesheet", "--no-header"};
  plan.in = in[0];
  plan.out = out[1];
  // aha may run as the game's account: it gets a pipe of its own for its
  // standard error, never the job's, which root's caller opened.
  plan.err = err[1];
  plan.fileSizeLimit = pipeline.maxSize;
  plan.user = pipeline.user;
  static ChildProcess aha;
  int error = 0;
  if (!StartChild(plan, &aha, &error))
    PageFails(pipeline, "cannot run " + pipeline.aha + ": " + strerror(error));
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int toAha = in[1];
  bool errOpen = true;
  ChildLines said;
  said.prefix = pipeline.pageName + ": aha: ";
  said.allDiagnostic = true;
  PageText filter;
  PageProof proof;
  std::string pending;  // filtered, not yet taken by aha
  size_t sent = 0;
  off_t readAt = 0;
  bool ansiDone = false;
  bool outOpen = true;
  uint64_t written = 0;
  WritePage(pipeline, PageHead(pipeline.title), &written);
  char buffer[65536];
  std::string got;
  auto ahaSaid = [&]() {
    got.clear();
    PipeRead r = ReadPipeRound(err[0], &got, 1 << 16);
    AddChildOutput(said, got);
    if (r == PipeRead::Ended || r == PipeRead::Failed) errOpen = false;
  };
  while (toAha >= 0 || outOpen) {
    if (toAha >= 0 && sent == pending.size()) {
      pending.clear();
      sent = 0;
      // A bulletin whose text filters to nothing is read here without a
      // poll: the signals and the deadline are looked at for each piece.
      CheckSignalsAndDeadline(pipeline.pageName + ": the page was not made");
      if (!ansiDone) {
        ssize_t n = pread(pipeline.ansi, buffer, sizeof buffer, readAt);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
          FailsAfter(pipeline, said, std::string("read: ") + strerror(errno));
        if (n == 0) {
          EndPageText(filter, &pending);
          ansiDone = true;
        } else {
          readAt += n;
          if (static_cast<uint64_t>(readAt) > pipeline.maxSize)
            FailsAfter(pipeline, said,
                       "the ANSI bulletin is larger than --max-size");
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
    struct pollfd p[3] = {{toAha, POLLOUT, 0},
                          {outOpen ? out[0] : -1, POLLIN, 0},
                          {errOpen ? err[0] : -1, POLLIN, 0}};
    Waited waited = WaitForJob(p, 3, WaitBounds());
    if (waited == Waited::Failed)
      FailsAfter(pipeline, said, std::string("poll: ") + strerror(errno));
    EndAsWaited(waited, pipeline.pageName + ": the page was not made");
    if (errOpen && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) ahaSaid();
    if (toAha >= 0 && (p[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(toAha, pending.data() + sent, pending.size() - sent);
      if (n < 0 && errno != EAGAIN && errno != EINTR)
        FailsAfter(pipeline, said,
                   errno == EPIPE
                       ? "aha stopped reading"
                       : std::string("write to aha: ") + strerror(errno));
      if (n > 0) {
        // What aha took is what its output must hold.
        AddHandedText(proof, std::string_view(pending.data() + sent,
                                              static_cast<size_t>(n)));
        sent += static_cast<size_t>(n);
      }
    }
    if (outOpen && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      got.clear();
      PipeRead rr = ReadPipeRound(out[0], &got, 1 << 18);
      if (rr == PipeRead::Failed)
        FailsAfter(pipeline, said,
                   std::string("read from aha: ") + strerror(errno));
      if (rr == PipeRead::Ended) outOpen = false;
      if (!got.empty()) {
        AddAhaOutput(proof, got);
        WritePage(pipeline, got, &written);
      }
    }
  }
  close(out[0]);
  // What aha said last, up to its end or the pipe's.
  while (errOpen) {
    struct pollfd p = {err[0], POLLIN, 0};
    Waited waited = WaitForJob(&p, 1, WaitBounds());
    if (waited == Waited::Failed) break;
    EndAsWaited(waited, pipeline.pageName + ": aha did not end");
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) ahaSaid();
  }
  close(err[0]);
  for (;;) {
    struct pollfd p = {aha.pidfd, POLLIN, 0};
    Waited waited = WaitForJob(&p, 1, WaitBounds());
    EndAsWaited(waited, pipeline.pageName + ": aha did not end");
    if (p.revents & POLLIN) break;
  }
  ReapChild(aha);
  if (!WIFEXITED(aha.status) || WEXITSTATUS(aha.status) != 0)
    FailsAfter(pipeline, said,
               WIFEXITED(aha.status)
                   ? "aha ended with " + std::to_string(WEXITSTATUS(aha.status))
                   : "aha was killed by signal " +
                         std::to_string(WTERMSIG(aha.status)));
  if (!PageProven(proof))
    FailsAfter(pipeline, said,
               "aha's output is not the bulletin's text, whole, in text and "
               "spans");
  EndChildOutput(said);
  PassOnChildLines(said, Severity::Warning, false);
  WritePage(pipeline, PageTail, &written);
}
